/*
 * Checks the log helpers on real files in a temporary directory. ReadFailSave pulls the date and
 * free-memory fields out of a FailSave record, and ConvertDaliLogToCsv turns [DALI] lines into
 * semicolon-separated rows. Both read text in blocks, so cases place records and multi-byte
 * characters across block ends. Another test checks that a FIFO, a folder and a device are refused
 * by every open without blocking or being altered; a watchdog thread frees any open that waits on
 * the FIFO. The last test swaps the string-table lookup to check notification texts and names.
 */
#include "common/CommonFileTextLog.h"

#include "platform/Handle.h"
#include "platform/StringTable.h"
#include "common/CommonFileText.h"
#include "common/CommonNotification.h"
#include "common/CommonText.h"
#include "tests/TestTempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns the file's raw bytes, or an empty string when it cannot be opened.
std::string ReadBytes(const CTestTempDir& xDir, const std::string& szName) {
    std::ifstream xIn(CStringToUtf8(xDir.Path(szName)).GetString(), std::ios::binary);
    std::ostringstream xOut;
    xOut << xIn.rdbuf();
    return xOut.str();
}

TEST(CommonFileTextLog, FailSave) {
    CTestTempDir xDir;
    struct {
        std::string szFile;
        BOOL bOk;
        LPCWSTR szDate, szMemory;
    } aCases[] = {
        {"x\n<FailSave DateTime=  2024-05-01T10:00:00 \nFreeMemory=1234 B/>\n", TRUE, u"2024-05-01T10:00:00", u"1234"},
        {"<FailSave FreeMemory=5 DateTime=7 B/>", TRUE, u"", u"5 DateTime=7"},  // keys the wrong way round
        {"<FailSave DateTime=1 FreeMemory=2 />", FALSE, u"", u""},              // no "B/>"
        {"<FailSave FreeMemory=2 B/>", FALSE, u"", u""},
        {"plain text\nwithout a record\n", FALSE, u"", u""},
        {"", FALSE, u"", u""},
        // A record that a block boundary cuts, even inside the marker.
        {std::string(2040, '.') + "<FailSave DateTime=now FreeMemory=9 B/>", TRUE, u"now", u"9"},
        {std::string(2047 * 2 - 20, '.') + "<FailSave DateTime=x " + std::string(3000, ' ') + "FreeMemory=1 B/>", TRUE,
         u"x", u"1"},
    };
    int nCase = 0;
    // Every case rewrites the same file. The out strings start empty, so a failed read is expected
    // to leave them empty. The date is trimmed, while the memory value runs from "FreeMemory=" up
    // to " B/>", so swapped keys give "5 DateTime=7" and an empty date.
    for (const auto& c : aCases) {
        xDir.WriteFile("fs.txt", c.szFile);
        CString szDate = u"", szMemory = u"";
        EXPECT_EQ(ReadFailSave(xDir.Path("fs.txt"), &szDate, &szMemory), c.bOk) << nCase;
        EXPECT_EQ(szDate, CString(c.szDate)) << nCase;
        EXPECT_EQ(szMemory, CString(c.szMemory)) << nCase;
        nCase++;
    }
    // The missing file's trace is captured so that it stays out of the test output. Null out
    // pointers are accepted.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadFailSave(xDir.Path("none.txt"), nullptr, nullptr));
    testing::internal::GetCapturedStderr();
}

TEST(CommonFileTextLog, DaliLogToCsv) {
    CTestTempDir xDir;
    xDir.WriteFile("log.txt",
                   "[DALI][05.03.24 14:07:09] -i- adr=12 lvl=254 abcdefghijklmn\n"
                   "[09:00:00] [DALI] in the middle\n"
                   "\n"
                   "[DALI][05.03.24 14:07:10] -w- adr=3 lvl=0\r\n"
                   "[DALI]short\n"
                   "[DALI]123456789012345678\n"  // the line end sits at index 18: it stays a line end
                   "[DALI][05.03.24 14:07:11] -i- last");
    // Only lines that start with "[DALI]" are kept, with that prefix dropped. The characters at
    // fixed indexes 18, 24, 29, 38 and 46 of the rest become ';' and the length stays the same.
    // Example: "[05.03.24 14:07:09] -i- adr=12 ..." loses ']' at 18, 'a' at 24 and '2' at 29. A
    // last line without an end gains "\n".
    ASSERT_TRUE(ConvertDaliLogToCsv(xDir.Path("log.txt"), xDir.Path("all.csv"), FALSE));
    EXPECT_EQ(ReadBytes(xDir, "all.csv"),
              "[05.03.24 14:07:09; -i- ;dr=1; lvl=254;abcdefg;ijklmn\n"
              "[05.03.24 14:07:10; -w- ;dr=3;lvl=0\r\n"
              "short\n"
              "123456789012345678\n"
              "[05.03.24 14:07:11; -i- ;ast\n");
    // With TRUE, only the "-i-" lines remain. "-w-", "short" and the digit line all go.
    ASSERT_TRUE(ConvertDaliLogToCsv(xDir.Path("log.txt"), xDir.Path("info.csv"), TRUE));
    EXPECT_EQ(ReadBytes(xDir, "info.csv"),
              "[05.03.24 14:07:09; -i- ;dr=1; lvl=254;abcdefg;ijklmn\n"
              "[05.03.24 14:07:11; -i- ;ast\n");

    // Lines longer than a block, and a character across a block boundary, come out whole.
    std::string szLong = "[DALI]" + std::string(3000, 'x') + "\n[DALI]" + std::string(1990, 'y') + "ěščřžýáíé\n";
    xDir.WriteFile("long.txt", szLong);
    ASSERT_TRUE(ConvertDaliLogToCsv(xDir.Path("long.txt"), xDir.Path("long.csv"), FALSE));
    std::string szCsv = ReadBytes(xDir, "long.csv");
    // Only the two 6-character "[DALI]" prefixes go: 12 bytes. The semicolons replace characters
    // rather than adding them.
    EXPECT_EQ(szCsv.size(), szLong.size() - 12);
    // The last semicolon sits at index 46, so 1990 - 47 = 1943 y's are still followed by the whole
    // accented text.
    EXPECT_NE(szCsv.find(std::string(1990 - 47, 'y') + "ěščřžýáíé\n"), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(ConvertDaliLogToCsv(xDir.Path("none.txt"), xDir.Path("none.csv"), FALSE));
    // A missing output folder fails as a missing input file does.
    EXPECT_FALSE(ConvertDaliLogToCsv(xDir.Path("log.txt"), xDir.Path("missing/x.csv"), FALSE));
    testing::internal::GetCapturedStderr();
    // The log itself as output would be emptied: refused, the log kept.
    std::string szLog = ReadBytes(xDir, "log.txt");
    EXPECT_FALSE(ConvertDaliLogToCsv(xDir.Path("log.txt"), xDir.Path("./log.txt"), FALSE));
    EXPECT_EQ(ReadBytes(xDir, "log.txt"), szLog);
}

// A FIFO nobody has open, a folder and a device are refused at once by every open, on the
// read side and the write side, with the open's trace line, and are left as they were. Should
// an open wait for the FIFO's other end after all, that end comes after a while, so that the
// test fails rather than hangs.
TEST(CommonFileTextLog, WhatIsNoRegularFileIsRefusedAtOnce) {
    CTestTempDir xDir;
    const std::string szLog = "[09:00:00] no DALI line here\n";
    xDir.WriteFile("log.txt", szLog);
    xDir.MakeDir("folder");
    xDir.WriteFile("folder/inside.txt", "kept");
    const std::string szFifo = PathToNative(xDir.Path("fifo"));
    ASSERT_EQ(mkfifo(szFifo.c_str(), 0600), 0);

    std::mutex xLock;
    std::condition_variable xDone;
    bool bDone = false, bRescued = false;
    // The rescuer waits up to ten seconds and returns as soon as bDone is set. bRescued is read
    // only after join, so the lock and the join order that read.
    std::thread xRescuer([&] {
        std::unique_lock<std::mutex> xGuard(xLock);
        if (xDone.wait_for(xGuard, std::chrono::seconds(10), [&] { return bDone; })) return;
        bRescued = true;
        // Both ends at once, again and again, wake whichever open waits; closed at once, the
        // waiting side then finds the FIFO empty and ended.
        while (!xDone.wait_for(xGuard, std::chrono::milliseconds(50), [&] { return bDone; })) {
            // On Linux, a read-write open of a FIFO succeeds without a peer and counts as both
            // ends, which releases a blocking open on the other side.
            int hEnds = open(szFifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (hEnds >= 0) close(hEnds);
        }
    });

    // Turns an open helper into a path check. A handle that did open is closed so it is not
    // leaked. In both cases the handle must end as INVALID_HANDLE_VALUE.
    auto fnOpen = [](BOOL (*pfnOpen)(CString, HANDLE*)) {
        return [pfnOpen](const CString& szPath) {
            HANDLE hFile = nullptr;
            BOOL bOk = pfnOpen(szPath, &hFile);
            if (bOk) CloseFileHandle(&hFile);
            EXPECT_EQ(hFile, INVALID_HANDLE_VALUE);
            return bOk;
        };
    };
    // szTrace and szTraceEnd name the open whose trace line is expected. ReadFailSave and
    // ConvertDaliLogToCsv are expected to report through OpenFileForRead or OpenFileForWrite.
    const struct {
        const char* szCall;
        std::function<BOOL(const CString&)> fnCall;
        const char* szTrace;  // before the path
        const char* szTraceEnd;
    } aCalls[] = {
        {"OpenFileForRead", fnOpen(OpenFileForRead), "OpenFileForRead", "cteni"},
        {"OpenFileForWrite", fnOpen(OpenFileForWrite), "OpenFileForWrite", "zapis"},
        {"ReadFailSave", [](const CString& szPath) { return ReadFailSave(szPath, nullptr, nullptr); },
         "OpenFileForRead", "cteni"},
        {"ConvertDaliLogToCsv log",
         [&](const CString& szPath) { return ConvertDaliLogToCsv(szPath, xDir.Path("out.csv"), FALSE); },
         "OpenFileForRead", "cteni"},
        {"ConvertDaliLogToCsv csv",
         [&](const CString& szPath) { return ConvertDaliLogToCsv(xDir.Path("log.txt"), szPath, FALSE); },
         "OpenFileForWrite", "zapis"},
    };
    // /dev/null is a character device.
    for (const std::string& szPath : {szFifo, PathToNative(xDir.Path("folder")), std::string("/dev/null")}) {
        // No ASSERT from here on: the rescuer must be joined.
        struct stat xBefore = {};
        EXPECT_EQ(stat(szPath.c_str(), &xBefore), 0);
        for (const auto& xCall : aCalls) {
            SCOPED_TRACE(std::string(xCall.szCall) + " " + szPath);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(xCall.fnCall(PathFromNative(szPath)));
            std::string szTrace = testing::internal::GetCapturedStderr();
            EXPECT_NE(szTrace.find(std::string(xCall.szTrace) + "() - chyba pri otevirani souboru \"" + szPath +
                                   "\" pro " + xCall.szTraceEnd + "!\n"),
                      std::string::npos)
                << szTrace;
            // After each call the path keeps its type and size, no out.csv appears, the log is
            // unchanged, and the folder still holds only its one file.
            struct stat xAfter = {};
            EXPECT_EQ(stat(szPath.c_str(), &xAfter), 0);
            EXPECT_EQ(xAfter.st_mode, xBefore.st_mode);
            EXPECT_EQ(xAfter.st_size, xBefore.st_size);
            EXPECT_FALSE(std::filesystem::exists(PathToNative(xDir.Path("out.csv"))));
            EXPECT_EQ(ReadBytes(xDir, "log.txt"), szLog);
            EXPECT_EQ(ReadBytes(xDir, "folder/inside.txt"), "kept");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(PathToNative(xDir.Path("folder"))), {}), 1);
        }
    }
    {
        // bDone is set under the lock so that the rescuer's predicate sees it. The join comes
        // before bRescued is read.
        std::lock_guard<std::mutex> xGuard(xLock);
        bDone = true;
    }
    xDone.notify_all();
    xRescuer.join();
    // A false flag means no open ever waited for the FIFO's other end.
    EXPECT_FALSE(bRescued);
}

// String table for the notification test. Ids 1 to 3 give fixed texts, and any other id gives
// null.
LPCWSTR TestStrings(UINT nId) {
    switch (nId) {
        case 1:
            return u"Tavelin";
        case 2:
            return u"C:\\notif\\LINK_DOWN_x";
        case 3:
            return u"a_b\\cd";  // the underscore comes before the last backslash
        default:
            return nullptr;
    }
}

// A name is the text after the last backslash, cut at the first underscore: "LINK_DOWN_x" gives
// "LINK". When an underscore comes before the last backslash, the name is empty. An unknown id
// gives an empty name but a "not found" text.
TEST(CommonNotification, TextAndName) {
    StringTableLookup pfnOld = SetStringTableLookup(TestStrings);
    EXPECT_EQ(GetNotificationText(1), CString(u"Tavelin"));
    EXPECT_EQ(GetNotificationText(77), CString(u"Notif. ID=77 not found!"));
    EXPECT_EQ(GetNotificationName(1), CString(u"Tavelin"));
    EXPECT_EQ(GetNotificationName(2), CString(u"LINK"));
    EXPECT_EQ(GetNotificationName(3), CString());
    EXPECT_EQ(GetNotificationName(77), CString());
    // Restores the earlier lookup so that later tests see their usual table.
    SetStringTableLookup(pfnOld);
    EXPECT_EQ(GetNotificationText(1), CString(u"Notif. ID=1 not found!"));
}

}  // namespace
