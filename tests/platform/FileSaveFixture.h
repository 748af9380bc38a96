#pragma once
// What the whole-file save tests share: a folder of their own, saves through the public calls,
// and looks at what is on disk afterwards.

#include "platform/CString.h"
#include "platform/FileSave.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/Utf8.h"
#include "tests/TestSystemCallFilter.h"
#include "tests/TestTempDir.h"
#include "tests/ThreadCapabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// An access list in the system's form that lets one more user (4321) write the file: version
// 2, then tag, rights and id of each entry. The same form serves as a folder's default list.
inline const char kAccessListName[] = "system.posix_acl_access";
inline const char kDefaultListName[] = "system.posix_acl_default";
inline std::string AccessList() {
    std::string szList("\x02\0\0\0", 4);
    auto fnEntry = [&szList](uint16_t nTag, uint16_t nRights, uint32_t nId) {
        for (int i = 0; i < 2; ++i) szList += static_cast<char>((nTag >> (8 * i)) & 0xFF);
        for (int i = 0; i < 2; ++i) szList += static_cast<char>((nRights >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i) szList += static_cast<char>((nId >> (8 * i)) & 0xFF);
    };
    const uint32_t nNoId = 0xFFFFFFFFu;
    fnEntry(0x01, 6, nNoId);  // owner rw
    fnEntry(0x02, 6, 4321);   // user 4321 rw
    fnEntry(0x04, 4, nNoId);  // group r
    fnEntry(0x10, 6, nNoId);  // mask rw
    fnEntry(0x20, 4, nNoId);  // others r
    return szList;
}

// A list of a file's own in the same form: user 4321 may only read, the group has nGroupRights.
inline std::string OwnAccessList(char nGroupRights) {
    std::string szList = AccessList();
    szList[4 + 8 + 2] = 4;
    szList[4 + 16 + 2] = nGroupRights;
    return szList;
}

// Whether this process holds the file xFile (device and inode) open for writing, as a save in
// place does while it writes.
inline bool IsOpenForWriting(const struct stat& xFile) {
    for (const auto& xEntry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat xOpen;
        if (stat(xEntry.path().c_str(), &xOpen) != 0 || xOpen.st_dev != xFile.st_dev || xOpen.st_ino != xFile.st_ino) {
            continue;
        }
        std::ifstream xInfo("/proc/self/fdinfo/" + xEntry.path().filename().string());
        std::string szKey;
        while (xInfo >> szKey) {
            if (szKey != "flags:") continue;
            unsigned long nFlags = 0;
            xInfo >> std::oct >> nFlags;
            if ((nFlags & O_ACCMODE) != O_RDONLY) return true;
            break;
        }
    }
    return false;
}

// Counts the SIGIOs this process gets while the object lives: the kernel sends one to a
// lease's holder (this process) each time an open asks for the lease, which would otherwise
// end the test.
class CSigioCounter {
public:
    CSigioCounter() {
        ms_nCount = 0;
        struct sigaction xCount = {};
        xCount.sa_handler = [](int) { ms_nCount.fetch_add(1); };
        sigemptyset(&xCount.sa_mask);
        xCount.sa_flags = SA_RESTART;
        sigaction(SIGIO, &xCount, &m_xOld);
    }
    ~CSigioCounter() { sigaction(SIGIO, &m_xOld, nullptr); }
    CSigioCounter(const CSigioCounter&) = delete;
    CSigioCounter& operator=(const CSigioCounter&) = delete;

    int Count() const { return ms_nCount.load(); }

private:
    static inline std::atomic<int> ms_nCount{0};
    struct sigaction m_xOld = {};
};

// Whether the file system of szDir can reserve room past a file's end without changing the file.
inline bool CanReserveRoom(const std::string& szDir) {
    const int hFile = open(szDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (hFile < 0) return false;
    const bool bCan = fallocate(hFile, FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
    close(hFile);
    return bCan;
}

// Some lines of text, nBytes long, numbered so that a mix of two contents shows where.
inline std::string NumberedLines(size_t nBytes, char chTag) {
    std::string szText;
    for (size_t i = 0; szText.size() < nBytes; ++i) szText += chTag + std::to_string(i) + "\n";
    szText.resize(nBytes);
    return szText;
}

// Marks a folder append-only (FS_APPEND_FL) while the object lives; Why() says why not where
// that cannot be done here (it needs root, and a file system with such flags).
class CAppendOnlyFolder {
public:
    explicit CAppendOnlyFolder(const std::string& szDir) {
        m_hDir = open(szDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_hDir < 0 || ioctl(m_hDir, FS_IOC_GETFLAGS, &m_nFlags) != 0 ||
            (m_nFlags |= FS_APPEND_FL, ioctl(m_hDir, FS_IOC_SETFLAGS, &m_nFlags)) != 0) {
            m_szWhy = std::string("cannot mark a folder append-only here: ") + strerror(errno);
        }
    }
    ~CAppendOnlyFolder() {
        if (m_szWhy.empty()) {
            m_nFlags &= ~FS_APPEND_FL;
            EXPECT_EQ(ioctl(m_hDir, FS_IOC_SETFLAGS, &m_nFlags), 0);
        }
        if (m_hDir >= 0) close(m_hDir);
    }
    CAppendOnlyFolder(const CAppendOnlyFolder&) = delete;
    CAppendOnlyFolder& operator=(const CAppendOnlyFolder&) = delete;

    const std::string& Why() const { return m_szWhy; }

private:
    int m_hDir = -1;
    int m_nFlags = 0;
    std::string m_szWhy;
};

// Runs fnBody in a child process and waits for it, so that the caller gets to put back what
// it changed for the whole system however the body ends. The body's failures are printed by
// the child and fail the test here; a skip there skips it here.
template <class FnBody>
void RunInChild(FnBody fnBody) {
    std::fflush(stdout);
    const pid_t nChild = fork();
    ASSERT_GE(nChild, 0);
    if (nChild == 0) {
        fnBody();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : ::testing::Test::IsSkipped() ? 77 : 0);
    }
    int nStatus = 0;
    while (waitpid(nChild, &nStatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 77) GTEST_SKIP() << "skipped in the child";
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "the child failed, status " << nStatus;
}

class FileSaveTest : public ::testing::Test {
protected:
    std::string Native(const std::string& szName) const { return PathToNative(m_xDir.Path(szName)); }
    std::string Get(const std::string& szName) const {
        std::ifstream xFile(Native(szName), std::ios::binary);
        std::stringstream x;
        x << xFile.rdbuf();
        return x.str();
    }
    struct stat Stat(const std::string& szName) const {
        struct stat xStat = {};
        EXPECT_EQ(lstat(Native(szName).c_str(), &xStat), 0) << szName;
        return xStat;
    }
    // The bytes the file's blocks hold beyond what its length needs: room reserved past its end.
    long long RoomPastTheEnd(const std::string& szName) const {
        const struct stat xStat = Stat(szName);
        const long long nBlock = xStat.st_blksize > 0 ? xStat.st_blksize : 4096;
        const long long nNeeded = (static_cast<long long>(xStat.st_size) + nBlock - 1) / nBlock * nBlock;
        return std::max(0LL, static_cast<long long>(xStat.st_blocks) * 512 - nNeeded);
    }
    // Saves szContent to szName; the commit's result.
    BOOL Save(const std::string& szName, const std::string& szContent, BOOL* pbIncomplete = nullptr) {
        HANDLE hSave = BeginFileSave(m_xDir.Path(szName));
        if (hSave == INVALID_HANDLE_VALUE) return FALSE;
        DWORD nWritten = 0;
        EXPECT_TRUE(WriteFile(hSave, szContent.data(), static_cast<DWORD>(szContent.size()), &nWritten, nullptr));
        EXPECT_EQ(nWritten, szContent.size());
        return CommitFileSave(hSave, pbIncomplete);
    }
    std::string Reason() const { return Utf16ToUtf8(GetLastErrorText().Str()); }
    // Saves szContent to szName with fnAct run at the commit's first system call nCall (which
    // waits for it), and fnAtSecond, where given, at its second; *pszWhy the reason of a
    // failure, *pszNoHook why the hook could not be set, *pbRan whether fnAct ran.
    BOOL SaveActingAt(long nCall, std::function<void()> fnAct, const std::string& szName, const std::string& szContent,
                      BOOL* pbIncomplete, std::string* pszWhy, std::string* pszNoHook, bool* pbRan = nullptr,
                      std::function<void()> fnAtSecond = {}) {
        HANDLE hSave = BeginFileSave(m_xDir.Path(szName));
        DWORD nWritten = 0;
        if (hSave == INVALID_HANDLE_VALUE ||
            !WriteFile(hSave, szContent.data(), static_cast<DWORD>(szContent.size()), &nWritten, nullptr)) {
            *pszWhy = "refused at the start: " + Reason();
            return FALSE;
        }
        CFirstSystemCallHook xHook(nCall, std::move(fnAct), std::move(fnAtSecond));
        if (!xHook.IsSet()) {
            *pszNoHook = strerror(errno);
            CloseHandle(hSave);
            return FALSE;
        }
        const BOOL bSaved = CommitFileSave(hSave, pbIncomplete);
        *pszWhy = Reason();
        if (pbRan != nullptr) *pbRan = xHook.HasRun();
        return bSaved;
    }
    // Saves szContent to szName as an ordinary user on a thread whose system calls nCall and
    // nAlsoCall (-1: none) fail with nErrno, as under a sandbox's filter; *pszWhy the reason
    // of a failure, *pszNoFilter why the filter could not be set.
    BOOL SaveRefusing(long nCall, long nAlsoCall, int nErrno, const std::string& szName, const std::string& szContent,
                      std::string* pszWhy, std::string* pszNoFilter) {
        BOOL bSaved = FALSE;
        std::thread([&] {
            CThreadWithoutCapabilities xUser;
            if (!RefuseSystemCall(nCall, nErrno) || (nAlsoCall >= 0 && !RefuseSystemCall(nAlsoCall, nErrno))) {
                *pszNoFilter = strerror(errno);
                return;
            }
            bSaved = Save(szName, szContent);
            *pszWhy = Reason();
        }).join();
        return bSaved;
    }
    // What saves that ran at once came to: how many were made and refused, each saver's first
    // reason, and why a saver could not set up (where one could not).
    struct CSavesAtOnce {
        int nSaved = 0;
        int nRefused = 0;
        std::vector<std::string> aszWhy;
        std::string szNoSetUp;
    };
    // Saves to szName from one thread for each of aszContents, over and over for nSeconds; each
    // thread first as an ordinary user where bAsUser, and runs fnSetUp (false with errno set
    // where it cannot, and then saves nothing).
    CSavesAtOnce SaveAtOnce(
        const std::string& szName, const std::vector<std::string>& aszContents, int nSeconds, bool bAsUser = false,
        const std::function<bool()>& fnSetUp = [] { return true; }) {
        CSavesAtOnce xResult;
        xResult.aszWhy.resize(aszContents.size());
        std::atomic<bool> bStop{false};
        std::atomic<int> nSaved{0}, nRefused{0};
        std::mutex xNoSetUp;
        auto fnSaver = [&](size_t nSaver) {
            std::optional<CThreadWithoutCapabilities> xUser;
            if (bAsUser) xUser.emplace();
            if (!fnSetUp()) {
                const std::lock_guard<std::mutex> xGuard(xNoSetUp);
                xResult.szNoSetUp = strerror(errno);
                return;
            }
            while (!bStop.load()) {
                if (Save(szName, aszContents[nSaver])) {
                    nSaved.fetch_add(1);
                } else {
                    nRefused.fetch_add(1);
                    if (xResult.aszWhy[nSaver].empty()) xResult.aszWhy[nSaver] = Reason();
                }
            }
        };
        std::vector<std::thread> axSavers;
        for (size_t i = 0; i < aszContents.size(); ++i) axSavers.emplace_back(fnSaver, i);
        std::this_thread::sleep_for(std::chrono::seconds(nSeconds));
        bStop = true;
        for (std::thread& xSaver : axSavers) xSaver.join();
        xResult.nSaved = nSaved.load();
        xResult.nRefused = nRefused.load();
        return xResult;
    }
    // That every save of xSaves was made and szName holds one of aszContents whole.
    void ExpectEachMade(const CSavesAtOnce& xSaves, const std::string& szName,
                        const std::vector<std::string>& aszContents) const {
        EXPECT_GT(xSaves.nSaved, 0);
        EXPECT_EQ(xSaves.nRefused, 0) << "of " << xSaves.nRefused + xSaves.nSaved;
        for (const std::string& szWhy : xSaves.aszWhy) EXPECT_EQ(szWhy, "");
        const std::string szNow = Get(szName);
        EXPECT_NE(std::find(aszContents.begin(), aszContents.end(), szNow), aszContents.end()) << szNow.size();
    }
    // The folder szDir, with AccessList() as its default list; false with *pszWhy where the file
    // system keeps no lists.
    bool MakeFolderWithDefaultList(const std::string& szDir, std::string* pszWhy) const {
        m_xDir.MakeDir(szDir);
        const std::string szDefault = AccessList();
        if (setxattr(Native(szDir).c_str(), kDefaultListName, szDefault.data(), szDefault.size(), 0) == 0) return true;
        *pszWhy = std::string("no access lists on this file system: ") + strerror(errno);
        return false;
    }
    // A file "a" with szContent and nMode, and its second name "b": a save of "a" goes in place.
    void MakeTwoNames(const std::string& szContent, mode_t nMode = 0644) const {
        std::filesystem::remove(Native("a"));
        std::filesystem::remove(Native("b"));
        m_xDir.WriteFile("a", szContent);
        ASSERT_EQ(link(Native("a").c_str(), Native("b").c_str()), 0);
        ASSERT_EQ(chmod(Native("a").c_str(), nMode), 0);
    }
    // Makes szName look untouched for two minutes.
    void Age(const std::string& szName) const {
        struct timespec axTimes[2];
        ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &axTimes[0]), 0);
        axTimes[0].tv_sec -= 120;
        axTimes[1] = axTimes[0];
        ASSERT_EQ(utimensat(AT_FDCWD, Native(szName).c_str(), axTimes, AT_SYMLINK_NOFOLLOW), 0) << szName;
    }
    // The names in the folder (or in szDir inside it), sorted.
    std::vector<std::string> Names(const std::string& szDir = std::string()) const {
        std::vector<std::string> aszNames;
        for (const auto& xEntry : std::filesystem::directory_iterator(Native(szDir))) {
            aszNames.push_back(xEntry.path().filename().string());
        }
        std::sort(aszNames.begin(), aszNames.end());
        return aszNames;
    }

    CTestTempDir m_xDir;
};
