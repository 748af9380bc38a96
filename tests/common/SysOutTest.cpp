/*
 * Tests the global writer g_SysOut and the logging functions built on it. It covers the prefix of
 * each level at a fixed time, the line ending of each function, text that is never read as a
 * format, forced entries, whole entries under many threads, and logging while the process exits.
 * The GlobalSysOut fixture points g_SysOut at the test's directory. Afterwards it stops logging
 * and points the writer back at the program's directory, so a test can start logging without
 * leaving it on. Output is checked on captured stderr, which holds the debugger copy, and in the
 * log file.
 */
#include "common/SysOut.h"

#include "tests/common/SysOutTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <set>
#include <thread>
#include <vector>

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// The global writer, pointed at the test's directory and put back afterwards.
class GlobalSysOut : public SysOutTempDir {
protected:
    void SetUp() override {
        SysOutTempDir::SetUp();
        ASSERT_TRUE(g_SysOut.SetLogDir(W(m_szDir)));
        // The global writer's log name in the test directory, built from its base name.
        m_szLog = U8(g_SysOut.m_szBaseName) + ".log";
    }
    void TearDown() override {
        // Any log a test opened is closed before the directory changes back.
        g_SysOut.StopLogging(CString());
        g_SysOut.SetLogDir(g_SysOut.m_szAppDir);
        SysOutTempDir::TearDown();
    }
    std::string m_szLog;
};

// Unknown levels, above or below the known ones, map to [Unknown]. The hour has no leading zero,
// and only DALI adds the date as DD.MM.YY.
TEST(SysOutPrefix, EveryLevelAtAControlledTime) {
    SetFakeLocalTime(2005, 3, 7, 9, 5, 3);
    struct Case {
        int nLevel;
        const char* szWant;
    } aCases[] = {
        {LOG_NORMAL, "[9:05:03] "},
        {LOG_WARN, "[Warning][9:05:03] "},
        {LOG_IMPORT, "[Important][9:05:03] "},
        {LOG_ERR, "[Error][9:05:03] "},
        {LOG_DALI, "[DALI][07.03.05 9:05:03] "},
        {LOG_FORCE, "[Force][9:05:03] "},
        {9, "[Unknown][9:05:03] "},
        {-1, "[Unknown][9:05:03] "},
    };
    {
        CSysOut xWriter(FALSE, FALSE, TRUE);
        for (const Case& c : aCases) {
            EXPECT_EQ(U8(CSysOut::FormatPrefix(c.nLevel, FakeNow())), c.szWant);
            if (c.nLevel == LOG_FORCE) continue;  // would open the file beside the test program
            CaptureStderr();
            EXPECT_TRUE(xWriter.WriteText(u"zprava\n", c.nLevel));
            EXPECT_EQ(GetCapturedStderr(), std::string(c.szWant) + "zprava\n");
        }
        // Entries at these levels with file output off never open the file.
        EXPECT_FALSE(xWriter.IsOpen());
    }
    // Puts the real clock back after the fake local time.
    SetTimeSource(nullptr);
}

// Functions with Ln in their name add a line feed and the others do not, so the unterminated
// entries run together on one line. Arguments are formatted printf-style, and %s takes either a
// CString or a wide literal.
TEST_F(GlobalSysOut, EveryLoggingFunctionWithItsPrefixAndLineEnd) {
    SetFakeLocalTime(2005, 3, 7, 14, 7, 9);
    CaptureStderr();
    EXPECT_TRUE(WriteLnErrToLog(u"x=%i", 5));
    EXPECT_TRUE(WriteToLog(u"a"));
    EXPECT_TRUE(WriteLnToLog(u"b %s", CString(u"kůň")));
    EXPECT_TRUE(WriteWarnToLog(u"w"));
    EXPECT_TRUE(WriteLnWarnToLog(u"%i", 1));
    EXPECT_TRUE(WriteImportToLog(u"i"));
    EXPECT_TRUE(WriteLnImportToLog(u"%s", u"2"));
    EXPECT_TRUE(WriteErrToLog(u"e"));
    EXPECT_TRUE(WriteDaliToLog(u"d"));
    EXPECT_TRUE(WriteLnDaliToLog(u"%02X", 10));
    EXPECT_EQ(GetCapturedStderr(),
              "[Error][14:07:09] x=5\n"
              "[14:07:09] a[14:07:09] b kůň\n"
              "[Warning][14:07:09] w[Warning][14:07:09] 1\n"
              "[Important][14:07:09] i[Important][14:07:09] 2\n"
              "[Error][14:07:09] e"
              "[DALI][07.03.05 14:07:09] d[DALI][07.03.05 14:07:09] 0A\n");
    EXPECT_EQ(EntryCount(), 0u);  // the file output is off: nothing touched
}

// A lone argument or a %s argument appears verbatim with every percent sign, on stderr and in the
// file alike.
TEST_F(GlobalSysOut, OutsideTextIsNeverAFormat) {
    SetFakeLocalTime(2005, 3, 7, 9, 5, 3);
    ASSERT_TRUE(g_SysOut.SetLogDir(W(m_szDir)));
    g_SysOut.StartLogging(FALSE, 3, CString());
    CString szReply(u"odpoved 100% %s %n %d %%");
    CaptureStderr();
    EXPECT_TRUE(WriteLnErrToLog(szReply));
    EXPECT_TRUE(WriteLnToLog(u"%s|%s", szReply, CString(u"50%")));
    EXPECT_EQ(GetCapturedStderr(),
              "[Error][9:05:03] odpoved 100% %s %n %d %%\n"
              "[9:05:03] odpoved 100% %s %n %d %%|50%\n");
    std::string szFile = Get(m_szLog);
    EXPECT_NE(szFile.find("[Error][9:05:03] odpoved 100% %s %n %d %%\n"), std::string::npos) << szFile;
    EXPECT_NE(szFile.find("[9:05:03] odpoved 100% %s %n %d %%|50%\n"), std::string::npos) << szFile;
}

// A forced entry reaches the file even with file output off, replacing the previous run's content.
// Afterwards m_bEnabled and both mode flags are as before, so the next normal entry reaches only
// stderr.
TEST_F(GlobalSysOut, ForcedEntryReachesTheFileAndLeavesTheFlags) {
    SetFakeLocalTime(2005, 3, 7, 9, 5, 3);
    Put(m_szLog, "predchozi beh\n");
    g_SysOut.m_bWarnErrOnly = TRUE;
    EXPECT_TRUE(WriteLnForceToLog(u"vynuceno %i", 1));
    EXPECT_EQ(Get(m_szLog), "[Force][9:05:03] vynuceno 1\n");
    EXPECT_FALSE(g_SysOut.m_bEnabled);
    EXPECT_TRUE(g_SysOut.m_bWarnErrOnly);
    EXPECT_FALSE(g_SysOut.m_bDaliOnly);
    EXPECT_TRUE(WriteLnToLog(u"jen ladici vystup"));  // the file output is still off
    EXPECT_EQ(Get(m_szLog), "[Force][9:05:03] vynuceno 1\n");
    g_SysOut.m_bWarnErrOnly = FALSE;
}

// Splits a file into lines, each with its line feed.
std::vector<std::string> Lines(const std::string& sz) {
    std::vector<std::string> aLines;
    size_t nStart = 0;
    while (nStart < sz.size()) {
        size_t nEnd = sz.find('\n', nStart);
        // A last line without a line feed is kept as it is, and an empty string gives no lines.
        nEnd = nEnd == std::string::npos ? sz.size() : nEnd + 1;
        aLines.push_back(sz.substr(nStart, nEnd - nStart));
        nStart = nEnd;
    }
    return aLines;
}

// Eight threads write 60 entries each, alternating warning and normal levels, with a long
// multi-byte payload so that any interleaving would show. Every line on stderr and in the file
// must be one whole entry, must carry the warning prefix exactly for even entry numbers, and must
// appear once, giving 480 distinct thread/entry pairs.
TEST_F(GlobalSysOut, ThreadsLogWholeEntries) {
    // The real clock runs here; the pattern accepts any time.
    SetTimeSource(nullptr);
    g_SysOut.StartLogging(FALSE, 3, CString());
    const int nThreads = 8, nEntries = 60;
    const CString szPayload(std::u16string(120, u'ž'));
    CaptureStderr();
    std::vector<std::thread> aThreads;
    for (int t = 0; t < nThreads; t++) {
        aThreads.emplace_back([t, &szPayload] {
            for (int i = 0; i < nEntries; i++) {
                if (i % 2 == 0)
                    WriteLnWarnToLog(u"vlakno %i zaznam %i %s", t, i, szPayload);
                else
                    WriteLnToLog(u"vlakno %i zaznam %i %s", t, i, szPayload);
            }
        });
    }
    for (std::thread& x : aThreads) x.join();
    std::string szDebug = GetCapturedStderr();
    g_SysOut.StopLogging(CString());

    const std::string szPayload8 = U8(szPayload);
    // Each line one whole entry: its prefix, and the text of one call.
    const std::regex xEntry("\\[(Warning\\]\\[)?\\d{1,2}:\\d\\d:\\d\\d\\] vlakno (\\d) zaznam (\\d+) (.*)\n");
    for (const std::string& szWhere : {std::string("debug"), std::string("file")}) {
        std::string szAll = szWhere == "debug" ? szDebug : Get(m_szLog);
        std::set<std::string> aSeen;
        for (const std::string& szLine : Lines(szAll)) {
            if (szLine.rfind("***", 0) == 0 || szLine == "\n") continue;  // banners
            std::smatch m;
            ASSERT_TRUE(std::regex_match(szLine, m, xEntry)) << szWhere << ": " << szLine;
            EXPECT_EQ(m[4].str(), szPayload8) << szWhere << ": " << szLine;
            EXPECT_EQ(m[1].matched, std::stoi(m[3].str()) % 2 == 0) << szLine;
            EXPECT_TRUE(aSeen.insert(m[2].str() + "/" + m[3].str()).second) << szLine;
        }
        EXPECT_EQ(aSeen.size(), static_cast<size_t>(nThreads * nEntries)) << szWhere;
    }
}

// Mode 1 keeps normal and DALI entries out of the file. While four threads write such entries, 150
// forced entries go to the file. None of the other threads' entries may reach the file while a
// forced entry has it open, and afterwards the writer is still enabled in mode 1.
TEST_F(GlobalSysOut, ForcedEntriesDoNotOpenTheFileToOtherThreads) {
    g_SysOut.StartLogging(FALSE, 1, CString());  // warnings and errors only
    std::atomic<bool> bStop{false};
    std::vector<std::thread> aThreads;
    for (int t = 0; t < 4; t++) {
        aThreads.emplace_back([&bStop] {
            while (!bStop.load()) WriteLnToLog(u"bezny zaznam"), WriteLnDaliToLog(u"dali zaznam");
        });
    }
    CaptureStderr();  // keeps the test's output small
    for (int i = 0; i < 150; i++) WriteLnForceToLog(u"vynuceny zaznam %i", i);
    bStop.store(true);
    for (std::thread& x : aThreads) x.join();
    GetCapturedStderr();
    std::string szFile = Get(m_szLog);
    EXPECT_EQ(szFile.find("bezny zaznam"), std::string::npos);
    EXPECT_EQ(szFile.find("dali zaznam"), std::string::npos);
    EXPECT_NE(szFile.find("vynuceny zaznam 149\n"), std::string::npos);
    EXPECT_TRUE(g_SysOut.m_bEnabled);
    EXPECT_TRUE(g_SysOut.m_bWarnErrOnly);
}

// A static object of another file that logs from its destructor, possibly after g_SysOut
// is gone; it logs only in the exit test's child process.
bool s_bLogAtExit = false;
struct CLogsAtExit {
    ~CLogsAtExit() {
        if (s_bLogAtExit) WriteLnErrToLog(u"zaznam ze statickeho destruktoru %i", 7);
    }
} s_xLogsAtExit;

// The threadsafe style runs the death test in a freshly started child process, so the detached
// threads and the static destructor run only there. The child must still exit with code 0, and its
// stderr must contain the destructor's entry.
TEST(SysOutExit, LoggingWhileTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Threads keep logging through the destruction of the global writer and beyond.
    EXPECT_EXIT(
        {
            s_bLogAtExit = true;
            for (int t = 0; t < 8; t++) {
                std::thread([t] {
                    // The threads never stop on their own; exit ends the process while they are
                    // still logging.
                    for (int i = 0;; i++) WriteLnErrToLog(u"vlakno %i zaznam %i", t, i);
                }).detach();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[Error\\]\\[[0-9:]+\\] zaznam ze statickeho destruktoru 7");
}

}  // namespace
