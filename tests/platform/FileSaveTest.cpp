// Saving a whole file: nothing reaches the disk before the commit; the commit replaces the
// file with a complete new one that has the old one's mode, or leaves it as it was.
#include "platform/FileSave.h"

#include "platform/CString.h"
#include "platform/FileBytes.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/Utf8.h"
#include "tests/TestFileSizeLimit.h"
#include "tests/TestTempDir.h"
#include "tests/ThreadCapabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Makes fchmod fail with nErrno on the calling thread, for the rest of its life (a filter
// cannot be taken back: the thread must be one of the test's own). FALSE with errno set where
// the system has no such filters.
bool RefuseFchmod(int nErrno) {
#if defined(__x86_64__)
    const uint32_t nArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const uint32_t nArch = AUDIT_ARCH_AARCH64;
#else
    errno = ENOSYS;
    return false;
#endif
    struct sock_filter axProgram[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(nErrno) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog xProgram = {static_cast<unsigned short>(sizeof(axProgram) / sizeof(axProgram[0])), axProgram};
    // Without the flag only a privileged thread may filter; it changes nothing for a save.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &xProgram) == 0;
}

// An access list in the system's form that lets one more user (4321) write the file: version
// 2, then tag, rights and id of each entry.
const char kAccessListName[] = "system.posix_acl_access";
std::string AccessList() {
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

// Whether this process holds the file xFile (device and inode) open for writing, as a save in
// place does while it writes.
bool IsOpenForWriting(const struct stat& xFile) {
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

// Whether the file system of szDir can reserve room past a file's end without changing the file.
bool CanReserveRoom(const std::string& szDir) {
    const int hFile = open(szDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (hFile < 0) return false;
    const bool bCan = fallocate(hFile, FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
    close(hFile);
    return bCan;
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

TEST_F(FileSaveTest, TheCommitReplacesTheFileWholeWithItsMode) {
    const mode_t nOldMask = umask(022);
    m_xDir.WriteFile("p", std::string(5000, 'o'));
    for (mode_t nMode : {0600, 0640, 0755, 0604}) {
        SCOPED_TRACE(nMode);
        ASSERT_EQ(chmod(Native("p").c_str(), nMode), 0);
        const ino_t nInode = Stat("p").st_ino;
        BOOL bIncomplete = TRUE;
        ASSERT_TRUE(Save("p", "new " + std::to_string(nMode), &bIncomplete));
        EXPECT_FALSE(bIncomplete);
        EXPECT_EQ(Get("p"), "new " + std::to_string(nMode));
        EXPECT_EQ(Stat("p").st_mode & 07777, nMode);
        // A new file took the old one's place.
        EXPECT_NE(Stat("p").st_ino, nInode);
    }
    // A new file has the mode any new file gets; an empty save makes an empty file.
    ASSERT_TRUE(Save("new", ""));
    EXPECT_EQ(Stat("new").st_mode & 07777, 0644u);
    EXPECT_EQ(Get("new"), "");
    umask(nOldMask);
    for (const auto& xEntry : std::filesystem::directory_iterator(Native(""))) {
        EXPECT_EQ(xEntry.path().filename().string().find(".tmp"), std::string::npos) << xEntry.path();
    }
}

// A file with an access list of its own (here: one more user may write it) is written in
// place, so that the list stays.
TEST_F(FileSaveTest, AnAccessListStaysWithTheFile) {
    m_xDir.WriteFile("p", "old");
    const std::string szList = AccessList();
    const char* szName = kAccessListName;
    if (setxattr(Native("p").c_str(), szName, szList.data(), szList.size(), 0) != 0) {
        GTEST_SKIP() << "no access lists on this file system: " << strerror(errno);
    }
    const ino_t nInode = Stat("p").st_ino;
    ASSERT_TRUE(Save("p", "new"));
    EXPECT_EQ(Get("p"), "new");
    EXPECT_EQ(Stat("p").st_ino, nInode);
    std::string szKept(szList.size(), '\0');
    EXPECT_EQ(getxattr(Native("p").c_str(), szName, szKept.data(), szKept.size()), static_cast<ssize_t>(szList.size()));
    EXPECT_EQ(szKept, szList);
}

// Not even opened for writing: on overlayfs that alone would copy the file up from its lower
// layer and split it from its other names.
TEST_F(FileSaveTest, NothingReachesTheDiskBeforeTheCommit) {
    m_xDir.WriteFile("p", "old");
    HANDLE hSave = BeginFileSave(m_xDir.Path("p"));
    ASSERT_NE(hSave, INVALID_HANDLE_VALUE);
    DWORD nWritten = 0;
    ASSERT_TRUE(WriteFile(hSave, "new", 3, &nWritten, nullptr));
    EXPECT_EQ(Get("p"), "old");
    EXPECT_FALSE(IsOpenForWriting(Stat("p")));
    // Closed without a commit: dropped.
    EXPECT_TRUE(CloseHandle(hSave));
    EXPECT_EQ(Get("p"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Native("")), {}), 1);
    // The handle is gone after a commit.
    hSave = BeginFileSave(m_xDir.Path("p"));
    ASSERT_TRUE(CommitFileSave(hSave, nullptr));
    EXPECT_EQ(Get("p"), "");
    EXPECT_FALSE(CommitFileSave(hSave, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// What is no regular file is refused before anything is opened for writing, and stays.
TEST_F(FileSaveTest, WhatIsNoRegularFileIsRefused) {
    m_xDir.MakeDir("dir");
    ASSERT_EQ(mkfifo(Native("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("fifo", Native("link"));
    const struct {
        const char* szName;
        const char* szReal;
        std::string szReason;
    } axCases[] = {{"dir", "dir", strerror(EISDIR)},
                   {"fifo", "fifo", "Not a regular file"},
                   {"link", "fifo", "Not a regular file"}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szName);
        const mode_t nType = Stat(xCase.szReal).st_mode & S_IFMT;
        EXPECT_EQ(BeginFileSave(m_xDir.Path(xCase.szName)), INVALID_HANDLE_VALUE);
        EXPECT_EQ(Reason(), xCase.szReason);
        EXPECT_EQ(Stat(xCase.szReal).st_mode & S_IFMT, nType);
    }
}

// Leftovers of earlier saves (named as other programs and older saves name theirs) and a
// name of the longest length a folder takes do not stop a save, and it leaves nothing new.
TEST_F(FileSaveTest, LeftoversAndTheLongestNameDoNotStopASave) {
    const std::string szLong(255, 'n');
    for (const std::string& szName : {std::string("p"), szLong}) {
        SCOPED_TRACE(szName.size());
        m_xDir.WriteFile(szName, "old");
        m_xDir.WriteFile(szName.substr(0, 251) + ".tmp", "left");
        for (int i = 1; i < 100; ++i) m_xDir.WriteFile(szName.substr(0, 249) + ".tmp" + std::to_string(i), "left");
        BOOL bIncomplete = TRUE;
        ASSERT_TRUE(Save(szName, "new", &bIncomplete)) << Reason();
        EXPECT_FALSE(bIncomplete);
        EXPECT_EQ(Get(szName), "new");
        EXPECT_EQ(Names().size(), 101u);
        std::filesystem::remove_all(Native(""));
        std::filesystem::create_directory(Native(""));
    }
}

// A save in place (here: of a file with two names) that fails midway, after the room was
// found (here: at the file-size limit), puts the old content back byte for byte, whether the
// file was to grow, shrink or keep its length.
TEST_F(FileSaveTest, AWriteInPlaceThatFailsMidwayLeavesTheOldContent) {
    const struct {
        size_t nOld, nNew;
        rlim_t nLimit;
    } axCases[] = {{5000, 4000, 1000}, {5000, 5000, 4096}, {3000, 9000, 4000}, {3000, 9000, 100}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(std::to_string(xCase.nOld) + " -> " + std::to_string(xCase.nNew));
        std::string szOld;
        for (size_t i = 0; szOld.size() < xCase.nOld; ++i) szOld += std::to_string(i) + "\n";
        szOld.resize(xCase.nOld);
        m_xDir.WriteFile("a", szOld);
        std::filesystem::remove(Native("b"));
        ASSERT_EQ(link(Native("a").c_str(), Native("b").c_str()), 0);
        BOOL bIncomplete = TRUE;
        {
            CFileSizeLimit xLimit(xCase.nLimit);
            ASSERT_TRUE(xLimit.IsSet());
            EXPECT_FALSE(Save("a", std::string(xCase.nNew, 'N'), &bIncomplete));
        }
        EXPECT_EQ(Reason(), strerror(EFBIG));
        EXPECT_FALSE(bIncomplete);
        EXPECT_EQ(Get("b"), szOld);
    }
}

// Two saves in place of one file at the same moment (two windows, or two users of a shared
// folder) end with one of the two projects whole, never a mix of both.
TEST_F(FileSaveTest, TwoSavesInPlaceAtOnceNeverMix) {
    const std::string szLong(512 * 1024, 'L'), szShort(200 * 1024, 's');
    m_xDir.WriteFile("a", "old");
    ASSERT_EQ(link(Native("a").c_str(), Native("b").c_str()), 0);
    for (int nRound = 0; nRound < 40; ++nRound) {
        SCOPED_TRACE(nRound);
        std::atomic<int> nReady{0};
        auto fnSave = [&](const std::string& szContent) {
            HANDLE hSave = BeginFileSave(m_xDir.Path("a"));
            DWORD nWritten = 0;
            WriteFile(hSave, szContent.data(), static_cast<DWORD>(szContent.size()), &nWritten, nullptr);
            // Both commits start together.
            ++nReady;
            while (nReady.load() < 2) std::this_thread::yield();
            return CommitFileSave(hSave, nullptr);
        };
        BOOL bLong = FALSE, bShort = FALSE;
        std::thread xOther([&] { bShort = fnSave(szShort); });
        bLong = fnSave(szLong);
        xOther.join();
        EXPECT_TRUE(bLong && bShort);
        const std::string szNow = Get("b");
        ASSERT_TRUE(szNow == szLong || szNow == szShort) << "a mix of " << szNow.size() << " bytes";
    }
}

// A save in place (the file has two names, an access list, or its folder takes no new file)
// during which another program puts a file of its own under the name, before the commit or
// while the commit waits for another save's lock, never writes the file that lost the name:
// it saves to what the name holds now, and the old file keeps its content.
TEST_F(FileSaveTest, ASaveInPlaceFollowsTheNameWhenAnotherProgramReplacesTheFile) {
    enum class EWay { Links, AccessList, ClosedFolder };
    enum class EWhen { BeforeTheCommit, WhileTheCommitWaitsForTheLock };
    const std::string szOld(64 * 1024, 'o');
    for (EWay eWay : {EWay::Links, EWay::AccessList, EWay::ClosedFolder}) {
        for (EWhen eWhen : {EWhen::BeforeTheCommit, EWhen::WhileTheCommitWaitsForTheLock}) {
            SCOPED_TRACE("way " + std::to_string(static_cast<int>(eWay)) + ", when " +
                         std::to_string(static_cast<int>(eWhen)));
            std::filesystem::remove_all(Native("d"));
            m_xDir.MakeDir("d");
            m_xDir.WriteFile("d/p", szOld);
            if (eWay == EWay::Links) {
                ASSERT_EQ(link(Native("d/p").c_str(), Native("d/b").c_str()), 0);
            }
            const std::string szList = AccessList();
            if (eWay == EWay::AccessList &&
                setxattr(Native("d/p").c_str(), kAccessListName, szList.data(), szList.size(), 0) != 0) {
                std::printf("no access lists on this file system: %s\n", strerror(errno));
                continue;
            }
            const mode_t nFolderMode = eWay == EWay::ClosedFolder ? 0555 : 0755;
            ASSERT_EQ(chmod(Native("d").c_str(), nFolderMode), 0);
            // The old file, to be looked at once it has lost its name.
            const int hOld = open(Native("d/p").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(hOld, 0);
            struct stat xOld = {};
            ASSERT_EQ(fstat(hOld, &xOld), 0);
            auto fnReplace = [&] {
                chmod(Native("d").c_str(), 0755);
                m_xDir.WriteFile("d/theirs", "theirs");
                EXPECT_EQ(rename(Native("d/theirs").c_str(), Native("d/p").c_str()), 0);
                chmod(Native("d").c_str(), nFolderMode);
            };
            // A lock belongs to the open file, so this open stands for another program's save.
            const int hLock =
                eWhen == EWhen::WhileTheCommitWaitsForTheLock ? open(Native("d/p").c_str(), O_RDONLY | O_CLOEXEC) : -1;
            if (hLock >= 0) {
                ASSERT_EQ(flock(hLock, LOCK_EX), 0);
            }
            BOOL bSaved = FALSE;
            std::string szWhy;
            std::thread xSaver([&] {
                // As an ordinary user, whom a closed folder keeps out.
                CThreadWithoutCapabilities xUser;
                HANDLE hSave = BeginFileSave(m_xDir.Path("d/p"));
                DWORD nWritten = 0;
                if (hSave == INVALID_HANDLE_VALUE || !WriteFile(hSave, "new", 3, &nWritten, nullptr)) {
                    szWhy = "refused at the start: " + Reason();
                    return;
                }
                if (eWhen == EWhen::BeforeTheCommit) fnReplace();
                bSaved = CommitFileSave(hSave, nullptr);
                szWhy = Reason();
            });
            if (hLock >= 0) {
                // Until the commit has the old file open to write it and so waits for the lock.
                const auto xEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!IsOpenForWriting(xOld) && std::chrono::steady_clock::now() < xEnd) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                EXPECT_TRUE(IsOpenForWriting(xOld));
                fnReplace();
                close(hLock);
            }
            xSaver.join();
            EXPECT_TRUE(bSaved) << szWhy;
            EXPECT_EQ(Get("d/p"), "new");
            std::string szKept;
            EXPECT_EQ(ReadBytesAt(hOld, szOld.size() + 1, 0, &szKept), 0);
            EXPECT_TRUE(szKept == szOld) << "the file that lost the name holds " << szKept.substr(0, 16);
            close(hOld);
            ASSERT_EQ(chmod(Native("d").c_str(), 0755), 0);
        }
    }
}

// A save in place (the file has two names) killed while it makes the file longer leaves the
// old content, the new one, or the new one's start over the rest of the old one: never the
// whole old content followed by the new one's tail, where the file system can reserve the
// room beforehand without changing the file.
TEST_F(FileSaveTest, AKilledSaveInPlaceNeverLeavesTheOldContentWithTheNewTail) {
    if (!CanReserveRoom(Native(""))) GTEST_SKIP() << "no room reserved past a file's end on this file system";
    const size_t nOld = 256 * 1024, nNew = 768 * 1024;
    const std::string szOld(nOld, 'o'), szNew(nNew, 'n');
    m_xDir.WriteFile("a", szOld);
    ASSERT_EQ(link(Native("a").c_str(), Native("b").c_str()), 0);
    // Begins, then ends itself with SIGKILL nKillAfterUs into the commit (never when < 0).
    auto fnSave = [this, &szNew](long nKillAfterUs) {
        HANDLE hSave = BeginFileSave(m_xDir.Path("a"));
        DWORD nWritten = 0;
        WriteFile(hSave, szNew.data(), static_cast<DWORD>(szNew.size()), &nWritten, nullptr);
        if (nKillAfterUs >= 0) {
            std::thread([nKillAfterUs] {
                std::this_thread::sleep_for(std::chrono::microseconds(nKillAfterUs));
                kill(getpid(), SIGKILL);
            }).detach();
        }
        const auto xStart = std::chrono::steady_clock::now();
        EXPECT_TRUE(CommitFileSave(hSave, nullptr)) << Reason();
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - xStart).count();
    };
    // How long a commit takes here, so that the kills fall inside it.
    const long nCommitUs = static_cast<long>(fnSave(-1));
    ASSERT_EQ(Get("b"), szNew);
    std::mt19937 xRandom(12345);
    for (int nRound = 0; nRound < 30; ++nRound) {
        SCOPED_TRACE(nRound);
        // Back to the old content in place, so that both names keep sharing the file.
        m_xDir.WriteFile("a", szOld);
        const long nKillAfterUs = std::uniform_int_distribution<long>(0, nCommitUs * 3 / 2)(xRandom);
        const pid_t nChild = fork();
        ASSERT_GE(nChild, 0);
        if (nChild == 0) {
            fnSave(nKillAfterUs);
            _exit(0);
        }
        waitpid(nChild, nullptr, 0);
        const std::string szNow = Get("b");
        const size_t nNewPart = std::find(szNow.begin(), szNow.end(), 'o') - szNow.begin();
        EXPECT_TRUE(szNow == std::string(nNewPart, 'n') + std::string(nNewPart < nOld ? nOld - nNewPart : 0, 'o'))
            << szNow.size() << " bytes, the first " << nNewPart << " new";
        ASSERT_TRUE(std::filesystem::equivalent(Native("a"), Native("b")));
    }
}

// Saves killed during their commit leave the file old or one of the two saved contents whole
// (they alternate, so that a mix of two saves would show), and nothing beside it but, when the
// kill came between naming the new file and the rename, such a whole new file under a hidden
// name, which a later save removes.
TEST_F(FileSaveTest, AKilledSaveLeavesNothingBehind) {
    const std::string szOld(300 * 1024, 'o'), szOne(600 * 1024, 'n'), szTwo(450 * 1024, 'm');
    m_xDir.WriteFile("p", szOld);
    for (int nRound = 0; nRound < 20; ++nRound) {
        SCOPED_TRACE(nRound);
        const pid_t nChild = fork();
        ASSERT_GE(nChild, 0);
        if (nChild == 0) {
            for (int i = 0;; ++i) Save("p", i % 2 == 0 ? szOne : szTwo);
        }
        // Stopped at a different point of a save each time.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 700 * nRound));
        kill(nChild, SIGKILL);
        waitpid(nChild, nullptr, 0);
        const std::string szNow = Get("p");
        EXPECT_TRUE(szNow == szOld || szNow == szOne || szNow == szTwo) << szNow.size() << " bytes";
        for (const std::string& szName : Names()) {
            if (szName == "p") continue;
            EXPECT_EQ(szName.substr(0, 9), ".tavelin-");
            const std::string szLeft = Get(szName);
            EXPECT_TRUE(szLeft == szOne || szLeft == szTwo) << szName << ": " << szLeft.size() << " bytes";
            Age(szName);
        }
    }
    ASSERT_TRUE(Save("p", "last"));
    EXPECT_EQ(Names(), std::vector<std::string>{"p"});
}

// A save removes only what killed saves left: files of its own hidden names, of this user,
// that no save holds and nobody has written to for a while.
TEST_F(FileSaveTest, ASaveRemovesOnlyTheLeftoversOfKilledSaves) {
    const std::vector<std::string> aszKept = {".tavelin-held0000",  ".tavelin-young000", ".tavelin-abc",
                                              "x.tavelin-abcdefgh", ".tavelin-dir00000", "p"};
    for (const std::string szName :
         {".tavelin-old00000", ".tavelin-held0000", ".tavelin-young000", ".tavelin-abc", "x.tavelin-abcdefgh"}) {
        m_xDir.WriteFile(szName, "left");
        if (szName != ".tavelin-young000") Age(szName);
    }
    m_xDir.MakeDir(".tavelin-dir00000");
    Age(".tavelin-dir00000");
    const int hHeld = open(Native(".tavelin-held0000").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(hHeld, 0);
    ASSERT_EQ(flock(hHeld, LOCK_EX), 0);
    ASSERT_TRUE(Save("p", "new")) << Reason();
    close(hHeld);
    std::vector<std::string> aszSorted = aszKept;
    std::sort(aszSorted.begin(), aszSorted.end());
    EXPECT_EQ(Names(), aszSorted);
}

// What the file carries stays with it: the tags and comments file managers keep in its
// extended attributes.
TEST_F(FileSaveTest, ExtendedAttributesStayWithTheFile) {
    m_xDir.WriteFile("p", "old");
    const std::pair<const char*, std::string> axAttributes[] = {{"user.xdg.tags", "knx,office"},
                                                                {"user.xdg.comment", "floor 2\0x"}};
    for (const auto& [szName, szValue] : axAttributes) {
        if (setxattr(Native("p").c_str(), szName, szValue.data(), szValue.size(), 0) != 0) {
            GTEST_SKIP() << "no user attributes on this file system: " << strerror(errno);
        }
    }
    ASSERT_TRUE(Save("p", "new")) << Reason();
    EXPECT_EQ(Get("p"), "new");
    for (const auto& [szName, szValue] : axAttributes) {
        std::string szKept(64, '\0');
        const ssize_t nSize = getxattr(Native("p").c_str(), szName, szKept.data(), szKept.size());
        ASSERT_GE(nSize, 0) << szName << ": " << strerror(errno);
        EXPECT_EQ(szKept.substr(0, static_cast<size_t>(nSize)), szValue) << szName;
    }
}

// Where a file system refuses to give a new file a mode (a disk mounted for everyone, FAT
// through FUSE), the old file is written in place and keeps its own. The refusal is played by
// a filter on the saving thread.
TEST_F(FileSaveTest, AModeThatCannotBeGivenLeadsToWritingInPlace) {
    for (int nErrno : {EPERM, ENOSYS}) {
        SCOPED_TRACE(strerror(nErrno));
        m_xDir.WriteFile("p", "old");
        ASSERT_EQ(chmod(Native("p").c_str(), 0604), 0);
        const ino_t nInode = Stat("p").st_ino;
        std::string szWhy;
        BOOL bSaved = FALSE;
        std::thread([&] {
            if (!RefuseFchmod(nErrno)) {
                szWhy = strerror(errno);
                return;
            }
            bSaved = Save("p", "new");
        }).join();
        if (!szWhy.empty()) GTEST_SKIP() << "no system call filter here: " << szWhy;
        EXPECT_TRUE(bSaved) << Reason();
        EXPECT_EQ(Get("p"), "new");
        EXPECT_EQ(Stat("p").st_ino, nInode);
        EXPECT_EQ(Stat("p").st_mode & 07777, 0604u);
        EXPECT_EQ(Names(), std::vector<std::string>{"p"});
    }
}

// A folder that lets files in but none out (append-only) is known before anything is made in
// it: the file is written in place and nothing new is left there.
TEST_F(FileSaveTest, AnAppendOnlyFolderIsWrittenInPlace) {
    m_xDir.MakeDir("d");
    m_xDir.WriteFile("d/p", "old");
    const ino_t nInode = Stat("d/p").st_ino;
    const int hDir = open(Native("d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(hDir, 0);
    int nFlags = 0;
    if (ioctl(hDir, FS_IOC_GETFLAGS, &nFlags) != 0 ||
        (nFlags |= FS_APPEND_FL, ioctl(hDir, FS_IOC_SETFLAGS, &nFlags)) != 0) {
        const int nErrno = errno;
        close(hDir);
        GTEST_SKIP() << "cannot mark a folder append-only here: " << strerror(nErrno);
    }
    const BOOL bSaved = Save("d/p", "new");
    const std::string szReason = Reason();
    nFlags &= ~FS_APPEND_FL;
    EXPECT_EQ(ioctl(hDir, FS_IOC_SETFLAGS, &nFlags), 0);
    close(hDir);
    EXPECT_TRUE(bSaved) << szReason;
    EXPECT_EQ(Get("d/p"), "new");
    EXPECT_EQ(Stat("d/p").st_ino, nInode);
    EXPECT_EQ(Names("d"), std::vector<std::string>{"p"});
}

// A file that another program makes while the save has none to replace is not replaced.
TEST_F(FileSaveTest, AFileThatAppearsDuringTheSaveIsNotReplaced) {
    HANDLE hSave = BeginFileSave(m_xDir.Path("p"));
    ASSERT_NE(hSave, INVALID_HANDLE_VALUE);
    DWORD nWritten = 0;
    ASSERT_TRUE(WriteFile(hSave, "new", 3, &nWritten, nullptr));
    m_xDir.WriteFile("p", "theirs");
    BOOL bIncomplete = TRUE;
    EXPECT_FALSE(CommitFileSave(hSave, &bIncomplete));
    EXPECT_FALSE(bIncomplete);
    EXPECT_EQ(Reason(), strerror(EEXIST));
    EXPECT_EQ(Get("p"), "theirs");
    EXPECT_EQ(Names(), std::vector<std::string>{"p"});
}

// A file that its user may no longer write when the commit comes is not saved over, by a
// rename either, as it would have been refused at the start.
TEST_F(FileSaveTest, AFileThatBecameReadOnlyBeforeTheCommitIsNotSavedOver) {
    m_xDir.WriteFile("p", "old");
    BOOL bSaved = TRUE;
    std::string szWhy;
    std::thread([&] {
        CThreadWithoutCapabilities xUser;
        HANDLE hSave = BeginFileSave(m_xDir.Path("p"));
        DWORD nWritten = 0;
        if (hSave == INVALID_HANDLE_VALUE || !WriteFile(hSave, "new", 3, &nWritten, nullptr)) return;
        chmod(Native("p").c_str(), 0444);
        bSaved = CommitFileSave(hSave, nullptr);
        szWhy = Reason();
    }).join();
    EXPECT_FALSE(bSaved);
    EXPECT_EQ(szWhy, strerror(EACCES));
    EXPECT_EQ(Get("p"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"p"});
}

// A name that is no UTF-8 (an old Latin-1 name from a copied disk) is the file saved, also
// through a link, and no other file is made.
TEST_F(FileSaveTest, ANameThatIsNoUtf8IsTheFileSaved) {
    const std::string szName = "r\xE9.tvc";
    m_xDir.WriteFile(szName, "old");
    std::filesystem::create_symlink(szName, Native("link.tvc"));
    for (const char* szThrough : {"link.tvc", "r\xE9.tvc"}) {
        SCOPED_TRACE(szThrough);
        ASSERT_TRUE(Save(szThrough, std::string("new ") + szThrough)) << Reason();
        EXPECT_EQ(Get(szName), std::string("new ") + szThrough);
        EXPECT_EQ(Names(), (std::vector<std::string>{"link.tvc", szName}));
    }
}

}  // namespace
