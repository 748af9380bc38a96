// Saving a whole file in place (here always a file with a second name): a write that fails or
// a process that dies midway, two saves at once, and the room reserved past the file's end.
#include "tests/platform/FileSaveFixture.h"

#include "tests/TestFileSizeLimit.h"
#include "tests/TestSystemCallFilter.h"
#include "tests/ThreadCapabilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Whether a reservation past the file-size limit, not only a write, ends a process here (tmpfs
// counts the room reserved): then no kill point can be placed inside the writes by the limit.
bool ReservationPastTheLimitKills(const std::string& szDir) {
    const pid_t nChild = fork();
    if (nChild == 0) {
        const struct rlimit xNoCore = {0, 0}, xLimit = {4096, 4096};
        std::signal(SIGXFSZ, SIG_DFL);
        const int hFile = open(szDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (hFile >= 0 && setrlimit(RLIMIT_CORE, &xNoCore) == 0 && setrlimit(RLIMIT_FSIZE, &xLimit) == 0) {
            (void)!fallocate(hFile, FALLOC_FL_KEEP_SIZE, 0, 1024 * 1024);
        }
        _exit(0);
    }
    int nStatus = 0;
    return nChild < 0 || waitpid(nChild, &nStatus, 0) != nChild || WIFSIGNALED(nStatus);
}

// A save in place that fails midway, after the room was found (here: at the file-size limit),
// puts the old content back byte for byte and keeps no room reserved past the end, whether the
// file was to grow, shrink or keep its length. A file its user may write but not read, whose
// old content cannot be put back, is written past its old end first, so that it fails before
// any old byte changes.
TEST_F(FileSaveTest, AWriteInPlaceThatFailsMidwayLeavesTheOldContent) {
    const struct {
        size_t nOld, nNew;
        rlim_t nLimit;
        bool bWriteOnly;
    } axCases[] = {{5000, 4000, 1000, false}, {5000, 5000, 4096, false}, {3000, 9000, 4000, false},
                   {3000, 9000, 100, false},  {3000, 9000, 4000, true},  {300 * 1024, 900 * 1024, 100, false}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(std::to_string(xCase.nOld) + " -> " + std::to_string(xCase.nNew) + ", limit " +
                     std::to_string(xCase.nLimit) + (xCase.bWriteOnly ? ", write-only" : ""));
        const std::string szOld = NumberedLines(xCase.nOld, 'o');
        ASSERT_NO_FATAL_FAILURE(MakeTwoNames(szOld, xCase.bWriteOnly ? 0200 : 0644));
        BOOL bSaved = TRUE, bIncomplete = TRUE;
        std::string szWhy;
        std::thread([&] {
            // As an ordinary user, who cannot read a write-only file.
            CThreadWithoutCapabilities xUser;
            CFileSizeLimit xLimit(xCase.nLimit);
            ASSERT_TRUE(xLimit.IsSet());
            bSaved = Save("a", std::string(xCase.nNew, 'N'), &bIncomplete);
            szWhy = Reason();
        }).join();
        ASSERT_EQ(chmod(Native("a").c_str(), 0644), 0);
        EXPECT_FALSE(bSaved);
        EXPECT_EQ(szWhy, strerror(EFBIG));
        EXPECT_FALSE(bIncomplete);
        const std::string szNow = Get("b");
        EXPECT_TRUE(szNow == szOld) << szNow.size() << " bytes, the first 8: " << szNow.substr(0, 8);
        EXPECT_EQ(RoomPastTheEnd("b"), 0);
    }
}

// Saves in place of one file at the same moment (two windows, or two users of a shared
// folder) end with one of the projects whole, never a mix: also where the lock that saves of
// a file take turns by cannot be had as flock (a sandbox's filter refuses it, or NFS refuses
// an exclusive one on a file open for reading).
TEST_F(FileSaveTest, SavesInPlaceAtOnceNeverMix) {
    const std::string aszContents[] = {std::string(512 * 1024, 'L'), std::string(200 * 1024, 's'),
                                       std::string(350 * 1024, 'm')};
    const struct {
        const char* szRow;
        int nFlockErrno;  // what flock answers, 0 where it works
    } axCases[] = {{"flock works", 0}, {"flock refused", EPERM}, {"flock missing", ENOSYS}};
    m_xDir.WriteFile("a", "old");
    ASSERT_EQ(link(Native("a").c_str(), Native("b").c_str()), 0);
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        for (int nRound = 0; nRound < 60; ++nRound) {
            SCOPED_TRACE(nRound);
            std::atomic<int> nReady{0};
            BOOL abSaved[3] = {FALSE, FALSE, FALSE};
            std::string aszWhy[3], szNoFilter;
            auto fnSave = [&](int nSaver) {
                if (xCase.nFlockErrno != 0 && !RefuseSystemCall(__NR_flock, xCase.nFlockErrno))
                    szNoFilter = strerror(errno);
                const std::string& szContent = aszContents[nSaver];
                HANDLE hSave = BeginFileSave(m_xDir.Path("a"));
                DWORD nWritten = 0;
                WriteFile(hSave, szContent.data(), static_cast<DWORD>(szContent.size()), &nWritten, nullptr);
                // The commits start together.
                ++nReady;
                while (nReady.load() < 3) std::this_thread::yield();
                abSaved[nSaver] = CommitFileSave(hSave, nullptr);
                aszWhy[nSaver] = Reason();
            };
            std::thread axSavers[] = {std::thread(fnSave, 0), std::thread(fnSave, 1), std::thread(fnSave, 2)};
            for (std::thread& xSaver : axSavers) xSaver.join();
            if (!szNoFilter.empty()) GTEST_SKIP() << "no system call filter here: " << szNoFilter;
            for (int i = 0; i < 3; ++i) EXPECT_TRUE(abSaved[i]) << aszWhy[i];
            const std::string szNow = Get("b");
            ASSERT_TRUE(szNow == aszContents[0] || szNow == aszContents[1] || szNow == aszContents[2])
                << "a mix of " << szNow.size() << " bytes";
        }
    }
}

// A save in place that dies while it makes the file longer leaves what it wrote so far from
// the start where the room past the old end was reserved first: the new content's start over
// the rest of the old one, or past the old end a longer start of the new content; never the
// whole old content followed by the new one's tail. Only a file its user may not read, whose
// old content could not be put back after a failure, is written past its old end first, and
// so is left as the whole old content followed by the start of the new one's tail. The
// process dies exactly where a write crosses its file-size limit (SIGXFSZ at its default).
TEST_F(FileSaveTest, ASaveInPlaceKilledWhileItWritesLeavesTheNewStartOrTheOldWithPartOfTheNewTail) {
    if (!CanReserveRoom(Native(""))) GTEST_SKIP() << "no room reserved past a file's end on this file system";
    if (ReservationPastTheLimitKills(Native(""))) {
        GTEST_SKIP() << "a reservation past the file-size limit ends the process on this file system";
    }
    const size_t nOld = 256 * 1024, nNew = 768 * 1024;
    const std::string szOld = NumberedLines(nOld, 'o'), szNew = NumberedLines(nNew, 'n');
    const struct {
        bool bWriteOnly;
        size_t nLimit;
    } axCases[] = {
        {false, nOld / 2}, {false, nOld + 1}, {false, (nOld + nNew) / 2}, {false, nNew - 1}, {true, (nOld + nNew) / 2}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(std::string(xCase.bWriteOnly ? "write-only, " : "") + "limit " + std::to_string(xCase.nLimit));
        ASSERT_NO_FATAL_FAILURE(MakeTwoNames(szOld, xCase.bWriteOnly ? 0200 : 0644));
        const pid_t nChild = fork();
        ASSERT_GE(nChild, 0);
        if (nChild == 0) {
            CThreadWithoutCapabilities xUser;
            const struct rlimit xNoCore = {0, 0}, xLimit = {xCase.nLimit, xCase.nLimit};
            std::signal(SIGXFSZ, SIG_DFL);
            if (setrlimit(RLIMIT_CORE, &xNoCore) == 0 && setrlimit(RLIMIT_FSIZE, &xLimit) == 0) Save("a", szNew);
            _exit(0);
        }
        int nStatus = 0;
        ASSERT_EQ(waitpid(nChild, &nStatus, 0), nChild);
        EXPECT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGXFSZ) << "status " << nStatus;
        ASSERT_EQ(chmod(Native("a").c_str(), 0644), 0);
        const std::string szNow = Get("b");
        const std::string szLeft = xCase.bWriteOnly
                                       ? szOld + szNew.substr(nOld, xCase.nLimit - nOld)
                                       : szNew.substr(0, xCase.nLimit) + szOld.substr(std::min(nOld, xCase.nLimit));
        const size_t nSame =
            std::mismatch(szNow.begin(), szNow.end(), szNew.begin(), szNew.end()).first - szNow.begin();
        EXPECT_TRUE(szNow == szLeft) << szNow.size() << " bytes, the first " << nSame << " the new content's";
        EXPECT_TRUE(std::filesystem::equivalent(Native("a"), Native("b")));
    }
}

// A save in place keeps no room reserved past the file's end, none that an earlier save
// killed after its reservation left there either, whether the file grows, shrinks or keeps
// its length.
TEST_F(FileSaveTest, ASaveInPlaceGivesBackRoomReservedPastTheEnd) {
    if (!CanReserveRoom(Native(""))) GTEST_SKIP() << "no room reserved past a file's end on this file system";
    const off_t nLeft = 1024 * 1024;
    for (size_t nNew : {256 * 1024, 512 * 1024, 128 * 1024}) {
        SCOPED_TRACE(nNew);
        const size_t nOld = 256 * 1024;
        ASSERT_NO_FATAL_FAILURE(MakeTwoNames(NumberedLines(nOld, 'o')));
        const int hFile = open(Native("a").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(hFile, 0);
        ASSERT_EQ(fallocate(hFile, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(nOld), nLeft), 0);
        close(hFile);
        ASSERT_GE(RoomPastTheEnd("b"), nLeft);
        ASSERT_TRUE(Save("a", NumberedLines(nNew, 'n'))) << Reason();
        EXPECT_EQ(Get("b"), NumberedLines(nNew, 'n'));
        EXPECT_EQ(RoomPastTheEnd("b"), 0);
    }
}

}  // namespace
