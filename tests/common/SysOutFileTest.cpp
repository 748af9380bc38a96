/*
 * Tests the file side of CSysOut. It covers how a writer derives its directory, log name and path
 * from an executable path, and which levels each mode lets into the file. It also covers the title
 * lines and banners around a run, what happens to the previous log (backup or time-stamped
 * rename), cleanup of old logs, and failures of the directory or of writing. Each SysOutFile test
 * gets its own writer named from abc.exe in the test's directory, with stderr captured so the
 * debugger copy of each entry stays out of the test output. Files are read back and compared byte
 * for byte, so the expected strings fix the exact banner, prefix and time formats.
 */
#include "common/SysOut.h"

#include "tests/common/SysOutTestKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// The opening banner has two spaces before the quoted name and an empty line after it; the closing
// banner in WholeFileWithTitlesAndBanners has one space. Tests use it as an exact prefix of a
// fresh log.
const char* const START_BANNER = "*** Logovaci soubor programu  \"abc.exe\"; start 7.3.2005 v 9:05:03 ***\n\n";

// A writer of its own, named as if it were /tmp/.../abc.exe, at 7.3.2005 9:05:03.
class SysOutFile : public SysOutTempDir {
protected:
    void SetUp() override {
        SysOutTempDir::SetUp();
        m_pWriter = std::make_unique<CSysOut>(FALSE, FALSE, TRUE);
        // Naming must succeed before any test starts logging; NamesFromTheExecutable shows that a
        // failed name leaves the writer disabled for good.
        ASSERT_TRUE(m_pWriter->InitLogFileNameFrom(WPath("abc.exe")));
        CaptureStderr();  // the debugger output of the entries
    }
    void TearDown() override {
        // The writer is destroyed while the capture is still running, so any output from closing
        // its file is captured too.
        m_pWriter.reset();
        GetCapturedStderr();
        SysOutTempDir::TearDown();
    }
    CSysOut& Writer() { return *m_pWriter; }

    std::unique_ptr<CSysOut> m_pWriter;
};

// The base name is the file name without its last extension, cut to at most nine characters.
// MeasurementTool.exe gives MeasurementTool, cut to Measureme, and b.c.exe drops only .exe. The
// cut counts characters, not UTF-8 bytes, so Žluťoučký keeps nine letters. The log directory
// starts equal to the program's directory.
TEST_F(SysOutFile, NamesFromTheExecutable) {
    struct Case {
        std::string szExe, szDir, szExeName, szBase;
    } aCases[] = {
        {"/opt/x/abc.exe", "/opt/x", "abc.exe", "abc"},
        {"/opt/x/MeasurementTool.exe", "/opt/x", "MeasurementTool.exe", "Measureme"},
        {"/usr/bin/tavelin", "/usr/bin", "tavelin", "tavelin"},
        {"/a.d/b.c.exe", "/a.d", "b.c.exe", "b.c"},
        {"/noext", "/", "noext", "noext"},
        {"/x/Žluťoučký-kůň", "/x", "Žluťoučký-kůň", "Žluťoučký"},
    };
    for (const Case& c : aCases) {
        CSysOut x(FALSE, FALSE, TRUE);
        ASSERT_TRUE(x.InitLogFileNameFrom(W(c.szExe))) << c.szExe;
        EXPECT_EQ(U8(x.m_szAppDir), c.szDir);
        EXPECT_EQ(U8(x.m_szLogDir), c.szDir);
        EXPECT_EQ(U8(x.m_szExeName), c.szExeName);
        EXPECT_EQ(U8(x.m_szBaseName), c.szBase);
        // A root directory contributes an empty part, so /noext gives /noext.log rather than
        // //noext.log.
        EXPECT_EQ(U8(x.m_szLogPath), (c.szDir == "/" ? "" : c.szDir) + "/" + c.szBase + ".log");
        EXPECT_FALSE(x.m_bDisabled);
    }
    // Rejected: a relative path, a path ending in a separator with no file name, and a directory
    // of 3000 characters. Each leaves the writer disabled with an empty log path.
    for (const std::string& szBad :
         {std::string("relative/abc"), std::string("/dir/"), "/" + std::string(3000, 'd') + "/a"}) {
        CSysOut x(FALSE, FALSE, TRUE);
        EXPECT_FALSE(x.InitLogFileNameFrom(W(szBad)));
        EXPECT_TRUE(x.m_bDisabled);
        EXPECT_EQ(x.m_szLogPath[0], 0);
        EXPECT_FALSE(x.WriteText(u"nic", LOG_FORCE));  // the file output can never open
    }
}

// GetAppExePath fills whichever outputs are non-null: the directory, the full path, or the
// directory joined with a given file name. With all of them null it still succeeds. The expected
// values come from /proc/self/exe.
TEST_F(SysOutFile, PathsOfThisProgram) {
    WCHAR szDir[SYSOUT_PATH_SIZE], szPath[SYSOUT_PATH_SIZE], szIni[SYSOUT_PATH_SIZE];
    ASSERT_TRUE(GetAppExePath(szDir, szPath, nullptr));
    ASSERT_TRUE(GetAppExePath(szIni, nullptr, u"x.ini"));
    EXPECT_TRUE(GetAppExePath(nullptr, nullptr, nullptr));
    std::filesystem::path xExe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(U8(szPath), xExe.string());
    EXPECT_EQ(U8(szDir), xExe.parent_path().string());
    EXPECT_EQ(U8(szIni), xExe.parent_path().string() + "/x.ini");

    // The global writer was named at its construction.
    EXPECT_EQ(U8(GetSysOutExeName()), xExe.filename().string());
    EXPECT_EQ(U8(GetSysOutAppDir()), xExe.parent_path().string());
    EXPECT_EQ(U8(g_SysOut.m_szBaseName), xExe.filename().string().substr(0, 9));
    // The global writer is named but its file output is off until StartLogging.
    EXPECT_FALSE(g_SysOut.m_bEnabled);

    WCHAR szArg[SYSOUT_PATH_SIZE];
    // Argument 0 resolves to an absolute path ending in this program's name, and indexes out of
    // range on either side fail.
    ASSERT_TRUE(GetCmdLineArgPath(0, szArg));
    EXPECT_EQ(szArg[0], u'/');
    EXPECT_EQ(std::filesystem::path(U8(szArg)).filename(), xExe.filename());
    EXPECT_FALSE(GetCmdLineArgPath(100000, szArg));
    EXPECT_FALSE(GetCmdLineArgPath(-1, szArg));
}

// Mode 1 lets levels 1, 2, 3 and 5 into the file, mode 2 only 4 and 5, and mode 3 every level
// including the unknown 9. WriteText returns TRUE for the entries a mode keeps out too.
TEST_F(SysOutFile, LevelsThatReachTheFileInEachMode) {
    struct Case {
        int nMode;
        const char* szLevelsInFile;  // digits of the levels written
    } aCases[] = {{1, "1235"}, {3, "0123459"}, {2, "45"}};
    for (const Case& c : aCases) {
        // With TRUE the previous pass's log is moved aside, so every pass's file begins with the
        // banner.
        Writer().StartLogging(TRUE, c.nMode, CString());
        for (int nLevel : {0, 1, 2, 3, 4, 5, 9}) {
            CString szText;
            szText.Format(u"uroven %i\n", nLevel);
            EXPECT_TRUE(Writer().WriteText(szText, nLevel));
        }
        std::string szFile = Get("abc.log");
        EXPECT_EQ(szFile.rfind(START_BANNER, 0), 0u) << szFile;
        for (int nLevel : {0, 1, 2, 3, 4, 5, 9}) {
            // A level is expected in the file exactly when its digit appears in the case's string.
            bool bWant = std::string(c.szLevelsInFile).find(static_cast<char>('0' + nLevel)) != std::string::npos;
            EXPECT_EQ(szFile.find("uroven " + std::to_string(nLevel) + "\n") != std::string::npos, bWant)
                << "mode " << c.nMode << " level " << nLevel;
        }
        EXPECT_TRUE(Writer().StopLogging(CString()));
        EXPECT_FALSE(Writer().IsOpen());
    }
    // A negative mode keeps the previous one (here DALI only).
    Writer().StartLogging(FALSE, -1, CString());
    Writer().WriteText(u"normalni\n", LOG_NORMAL);
    Writer().WriteText(u"dali\n", LOG_DALI);
    std::string szFile = Get("abc.log");
    EXPECT_EQ(szFile.find("normalni"), std::string::npos);
    // Only DALI entries carry the date as well as the time in their prefix.
    EXPECT_NE(szFile.find("[DALI][07.03.05 9:05:03] dali\n"), std::string::npos);
}

TEST_F(SysOutFile, WholeFileWithTitlesAndBanners) {
    // The title passed to StartLogging is written as a Force entry before the opening banner. The
    // title passed to StopLogging goes before the closing banner.
    Writer().StartLogging(TRUE, 3, u"Zacatek\n");
    EXPECT_TRUE(Writer().WriteText(u"Žluťoučký kůň 😀\n", LOG_NORMAL));
    // Flushed after each entry: complete while the file is still open.
    EXPECT_EQ(Get("abc.log"), std::string("[Force][9:05:03] Zacatek\n") + START_BANNER +
                                  "[9:05:03] \xC5\xBD"
                                  "lu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xF0\x9F\x98\x80\n");
    // From 7.3. 9:05:03 to 8.3. 10:06:04 is one day, one hour, one minute and one second, so the
    // closing banner shows 1:01:01:01.
    SetFakeLocalTime(2005, 3, 8, 10, 6, 4);
    EXPECT_TRUE(Writer().StopLogging(u"Konec\n"));
    std::string szFile = Get("abc.log");
    EXPECT_NE(szFile.substr(0, 3), "\xEF\xBB\xBF");
    const std::string szEnd =
        "[Force][10:06:04] Konec\n"
        "\n*** Logovaci soubor programu \"abc.exe\"; konec 8.3.2005 v 10:06:04 (celkovy cas spusteni (d:hh:mm:ss): "
        "1:01:01:01) ***\n";
    ASSERT_GE(szFile.size(), szEnd.size());
    EXPECT_EQ(szFile.substr(szFile.size() - szEnd.size()), szEnd);
}

// Mode 0 and the out-of-range mode 7 both leave file output off. Entries still return TRUE,
// StopLogging returns FALSE as for a writer never started, and EntryCount stays at zero.
TEST_F(SysOutFile, OffModesAndStoppingANeverStartedWriter) {
    EXPECT_FALSE(Writer().StopLogging(u"Konec"));
    for (int nMode : {0, 7}) {
        Writer().StartLogging(TRUE, nMode, u"Titulek");
        EXPECT_FALSE(Writer().m_bEnabled);
        EXPECT_TRUE(Writer().WriteText(u"chyba\n", LOG_ERR));
        EXPECT_FALSE(Writer().StopLogging(CString()));
    }
    EXPECT_EQ(EntryCount(), 0u);
}

// Starting with TRUE overwrites the old backup: the previous log becomes abc.bak and the new log
// holds only the banner.
TEST_F(SysOutFile, PreviousLogBecomesTheBackup) {
    Put("abc.log", "predchozi\n");
    Put("abc.bak", "starsi\n");
    Writer().StartLogging(TRUE, 3, CString());
    EXPECT_EQ(Get("abc.bak"), "predchozi\n");
    EXPECT_EQ(Get("abc.log"), START_BANNER);
}

// With time-stamped renaming, the previous log is renamed with the start time as YYMMDD-HHMMSS, so
// 7.3.2005 9:05:03 gives 050307-090503. When that name is taken, a two-digit counter is appended
// and the first free one is used, here 02, leaving the existing 01 untouched.
TEST_F(SysOutFile, TimeStampedNamesCountUpOnCollision) {
    Writer().m_bTimeStampRename = TRUE;
    Put("abc.log", "predchozi\n");
    Writer().StartLogging(TRUE, 3, CString());
    EXPECT_EQ(Get("abc-050307-090503.log"), "predchozi\n");
    Writer().StopLogging(CString());

    Put("abc-050307-090503-01.log", "obsazeno\n");
    Writer().StartLogging(TRUE, 3, CString());
    EXPECT_EQ(Get("abc-050307-090503-01.log"), "obsazeno\n");
    EXPECT_NE(Get("abc-050307-090503-02.log").find(START_BANNER), std::string::npos);
    EXPECT_EQ(Get("abc.log"), START_BANNER);
}

// With the plain stamped name and counters 01 to 99 all taken, the old log cannot be renamed. The
// new run then appends to it after its old content instead of starting a fresh file.
TEST_F(SysOutFile, PreviousLogThatCannotMoveIsKept) {
    // Every time-stamped name taken.
    Writer().m_bTimeStampRename = TRUE;
    Put("abc-050307-090503.log", "");
    for (int n = 1; n <= 99; n++) {
        char szName[64];
        snprintf(szName, sizeof szName, "abc-050307-090503-%02d.log", n);
        Put(szName, "");
    }
    Put("abc.log", "predchozi\n");
    Writer().StartLogging(TRUE, 3, CString());
    Writer().WriteText(u"novy\n", LOG_ERR);
    EXPECT_EQ(Get("abc.log"), std::string("predchozi\n") + START_BANNER + "[Error][9:05:03] novy\n");
    Writer().StopLogging(CString());

    // The old backup cannot be deleted (here a directory in its place): the log stays, and
    // the file output goes on.
    Writer().m_bTimeStampRename = FALSE;
    Put("abc.log", "predchozi\n");
    std::filesystem::create_directory(PathOf("abc.bak"));
    Put("abc.bak/x", "");
    Writer().StartLogging(TRUE, 3, CString());
    EXPECT_TRUE(Writer().WriteText(u"novy\n", LOG_ERR));
    EXPECT_EQ(Get("abc.log"), std::string("predchozi\n") + START_BANNER + "[Error][9:05:03] novy\n");
    EXPECT_FALSE(Writer().m_bDisabled);
}

// Deleted are only names made of the base name, alone or followed by a six-digit date, a six-digit
// time and an optional two-digit counter. The backup and lookalikes such as a one-digit counter or
// shorter stamps stay. The undeletable directory is not counted, so the result is 3.
TEST_F(SysOutFile, CleanUpDeletesOnlyThisProgramsLogs) {
    const char* aszOwn[] = {"abc.log", "abc-050307-090503.log", "abc-991231-235959-42.log"};
    const char* aszOthers[] = {"other.log", "abcd.log", "abc.bak",           "abc-x.log",
                               "abc.log.1", "xabc.log", "abc-0503-0905.log", "abc-050307-090503-1.log"};
    for (const char* sz : aszOwn) Put(sz, "x");
    for (const char* sz : aszOthers) Put(sz, "x");
    std::filesystem::create_directory(PathOf("abc-050307-090504.log"));  // cannot be deleted
    EXPECT_EQ(Writer().RemoveOldSysOutFile(), 3);
    for (const char* sz : aszOwn) EXPECT_FALSE(Exists(sz)) << sz;
    for (const char* sz : aszOthers) EXPECT_TRUE(Exists(sz)) << sz;
    EXPECT_FALSE(Writer().m_bDisabled);  // the failed deletion leaves the file output usable
    Writer().StartLogging(FALSE, 3, CString());
    EXPECT_TRUE(Writer().IsOpen());

    // Nothing is deleted while the log is open.
    Put("abc-050307-090503.log", "x");
    EXPECT_EQ(Writer().RemoveOldSysOutFile(), 0);
    EXPECT_TRUE(Exists("abc-050307-090503.log"));
}

TEST_F(SysOutFile, FileFailures) {
    // The directory is missing: the entry still reaches the debugger output, the call fails,
    // and the file output stays failed.
    ASSERT_TRUE(Writer().SetLogDir(WPath("missing")));
    Writer().StartLogging(FALSE, 3, CString());
    EXPECT_TRUE(Writer().m_bDisabled);
    EXPECT_FALSE(Writer().WriteText(u"chyba\n", LOG_ERR));
    std::filesystem::create_directory(PathOf("missing"));
    EXPECT_FALSE(Writer().WriteText(u"chyba\n", LOG_ERR));
    EXPECT_FALSE(Exists("missing/abc.log"));
    EXPECT_NE(GetCapturedStderr().find("[Error][9:05:03] chyba\n"), std::string::npos);
    CaptureStderr();

    // A write that fails: FALSE for that entry, the file stays open.
    CSysOut xFull(FALSE, FALSE, TRUE);
    // The path is set to /dev/full, where opening succeeds but every write fails for lack of
    // space. Ten characters are copied so the terminator is included.
    std::u16string_view(u"/dev/full\0", 10).copy(xFull.m_szLogPath, 10);
    xFull.StartLogging(FALSE, 3, CString());
    EXPECT_TRUE(xFull.IsOpen());
    // The banner write failed as well, so the flag stays FALSE.
    EXPECT_FALSE(xFull.m_bBannerWritten);
    EXPECT_FALSE(xFull.WriteText(u"plno\n", LOG_ERR));
    EXPECT_TRUE(xFull.IsOpen());
    EXPECT_TRUE(xFull.StopLogging(CString()));
}

// DeleteLogFiles closes the open log and removes both abc.log and abc.bak, returning 2.
// LogFileExists reports the size through its optional second argument.
TEST_F(SysOutFile, DeleteLogFilesAndExistence) {
    Put("abc.bak", "12345");
    Writer().StartLogging(FALSE, 3, CString());
    ULONGLONG nSize = 0;
    EXPECT_TRUE(CSysOut::LogFileExists(WPath("abc.bak"), &nSize));
    EXPECT_EQ(nSize, 5u);
    EXPECT_FALSE(CSysOut::LogFileExists(WPath("nic.log")));
    EXPECT_EQ(Writer().DeleteLogFiles(), 2);
    EXPECT_FALSE(Writer().IsOpen());
    EXPECT_EQ(EntryCount(), 0u);
}

}  // namespace
