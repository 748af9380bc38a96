// Saving a whole file while another program works on the same name: renames over it at
// every moment of the commit, and leases that hold the save's opens back.
#include "tests/platform/FileSaveFixture.h"

#include "platform/CreateFile.h"
#include "platform/FileBytes.h"
#include "platform/save/Turn.h"
#include "tests/TestSystemCallFilter.h"
#include "tests/ThreadCapabilities.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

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
            // The lock belongs to the open file, so this open stands for another save.
            const int hLock =
                eWhen == EWhen::WhileTheCommitWaitsForTheLock ? open(Native("d/p").c_str(), O_RDONLY | O_CLOEXEC) : -1;
            std::optional<CSaveLock> xOtherSave;
            if (hLock >= 0) {
                xOtherSave.emplace(hLock, false);
                ASSERT_EQ(xOtherSave->State(), ELock::Held);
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
                xOtherSave.reset();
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

// Another program renames a file of its own over the name just as the save begins to write
// (its first write waits until the rename is done). The save never writes their file, nor
// replaces one this user may not write, and says only what is true: saved means the name holds
// the new content, refused leaves their file there untouched, and the old file, which may
// still have another name, holds its old content unless the save says it is incomplete (a file
// its user may write but not read cannot get it back). Also where the names cannot be
// exchanged: a file system without the exchange (EINVAL), or a sandbox's filter that refuses
// it (EPERM), where a plain rename still replaces the old file by a new one.
TEST_F(FileSaveTest, ARenameOverTheNameDuringTheWriteCostsNeitherTheirFileNorTheTruth) {
    const struct {
        const char* szRow;
        mode_t nMode;
        bool bSecondName;  // saved in place; else replaced by a new file
        mode_t nTheirs;
        int nNoExchange;  // what renameat2 answers, 0 where it works
        BOOL bSaved;
    } axCases[] = {
        {"two names", 0644, true, 0644, 0, TRUE},
        {"two names, write-only", 0200, true, 0644, 0, FALSE},
        {"one name, theirs writable", 0644, false, 0644, 0, TRUE},
        {"one name, theirs read-only", 0644, false, 0444, 0, FALSE},
        {"one name, no exchange, theirs writable", 0644, false, 0644, EINVAL, TRUE},
        {"one name, no exchange, theirs read-only", 0644, false, 0444, EINVAL, FALSE},
        {"one name, exchange refused, theirs writable", 0644, false, 0644, EPERM, TRUE},
        {"one name, exchange refused, theirs read-only", 0644, false, 0444, EPERM, FALSE},
    };
    const std::string szOld = NumberedLines(64 * 1024, 'o'), szNew = NumberedLines(80 * 1024, 'n');
    const std::string szTheirs = "theirs\n";
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove_all(Native("d"));
        m_xDir.MakeDir("d");
        m_xDir.WriteFile("d/p", szOld);
        if (xCase.bSecondName) {
            ASSERT_EQ(link(Native("d/p").c_str(), Native("d/b").c_str()), 0);
        }
        // The old file, to be looked at once it has lost its name.
        const int hOld = open(Native("d/p").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(hOld, 0);
        ASSERT_EQ(chmod(Native("d/p").c_str(), xCase.nMode), 0);
        ino_t nTheirs = 0;
        auto fnRename = [&] {
            m_xDir.WriteFile("d/theirs", szTheirs);
            EXPECT_EQ(chmod(Native("d/theirs").c_str(), xCase.nTheirs), 0);
            nTheirs = Stat("d/theirs").st_ino;
            EXPECT_EQ(rename(Native("d/theirs").c_str(), Native("d/p").c_str()), 0);
        };
        BOOL bSaved = FALSE, bIncomplete = FALSE;
        bool bRenamed = false;
        std::string szWhy, szNoHook;
        std::thread([&] {
            // As an ordinary user, who may write neither a read-only file nor read a write-only one.
            CThreadWithoutCapabilities xUser;
            if (xCase.nNoExchange != 0 && !RefuseSystemCall(__NR_renameat2, xCase.nNoExchange)) {
                szNoHook = strerror(errno);
                return;
            }
            bSaved = SaveActingAt(__NR_pwrite64, fnRename, "d/p", szNew, &bIncomplete, &szWhy, &szNoHook, &bRenamed);
        }).join();
        if (!szNoHook.empty()) {
            close(hOld);
            GTEST_SKIP() << "no system call filters here: " << szNoHook;
        }
        EXPECT_TRUE(bRenamed) << szWhy;
        EXPECT_EQ(bSaved, xCase.bSaved) << szWhy;
        // Their file, one name and writable, is replaced by a new file, as the old one would be.
        if (bSaved && !xCase.bSecondName) {
            EXPECT_NE(Stat("d/p").st_ino, nTheirs);
        }
        ASSERT_EQ(chmod(Native("d/p").c_str(), 0644), 0);
        EXPECT_TRUE(Get("d/p") == (bSaved ? szNew : szTheirs)) << "the name holds " << Get("d/p").size() << " bytes";
        std::string szKept;
        EXPECT_EQ(ReadBytesAt(hOld, szOld.size() + 1, 0, &szKept), 0);
        EXPECT_TRUE(bIncomplete || szKept == szOld) << "said to be intact, but the old file holds " << szKept.size()
                                                    << " bytes, the first " << szKept.substr(0, 8);
        close(hOld);
        const std::vector<std::string> aszNames =
            xCase.bSecondName ? std::vector<std::string>{"b", "p"} : std::vector<std::string>{"p"};
        EXPECT_EQ(Names("d"), aszNames);
    }
}

// A file that another program holds a lease on (a file server does, for a client that caches
// it) is opened once the holder gives the lease up, as a plain open waits for it: by a save in
// place, by a save as a new file, and by the file-text helpers' regular-file open.
TEST_F(FileSaveTest, ALeasedFileIsOpenedOnceItsLeaseIsGivenUp) {
    CSigioCounter xSigio;
    enum class EBy { SaveInPlace, SaveAsNewFile, RegularFileOpen };
    const struct {
        const char* szRow;
        EBy eBy;
        int nLease;
    } axCases[] = {{"save in place, read lease", EBy::SaveInPlace, F_RDLCK},
                   {"save as a new file, write lease", EBy::SaveAsNewFile, F_WRLCK},
                   {"regular-file open for writing, read lease", EBy::RegularFileOpen, F_RDLCK}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove(Native("p"));
        std::filesystem::remove(Native("b"));
        m_xDir.WriteFile("p", "old");
        if (xCase.eBy == EBy::SaveInPlace) {
            ASSERT_EQ(link(Native("p").c_str(), Native("b").c_str()), 0);
        }
        const int hLease = open(Native("p").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(hLease, 0);
        if (fcntl(hLease, F_SETLEASE, xCase.nLease) != 0) {
            const int nErrno = errno;
            close(hLease);
            GTEST_SKIP() << "no leases here: " << strerror(nErrno);
        }
        BOOL bDone = FALSE;
        std::string szWhy;
        std::thread xOther([&] {
            if (xCase.eBy != EBy::RegularFileOpen) {
                bDone = Save("p", "new");
            } else {
                HANDLE hFile =
                    CreateRegularFileW(m_xDir.Path("p"), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                bDone = hFile != INVALID_HANDLE_VALUE;
                if (bDone) CloseHandle(hFile);
            }
            szWhy = Reason();
        });
        // Given up as soon as an open asks for it.
        const auto xEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (fcntl(hLease, F_GETLEASE) == xCase.nLease && std::chrono::steady_clock::now() < xEnd) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_NE(fcntl(hLease, F_GETLEASE), xCase.nLease) << "no open asked for the lease";
        EXPECT_EQ(fcntl(hLease, F_SETLEASE, F_UNLCK), 0);
        xOther.join();
        close(hLease);
        EXPECT_TRUE(bDone) << szWhy;
        if (xCase.eBy != EBy::RegularFileOpen) {
            EXPECT_EQ(Get("p"), "new");
        }
    }
}

// Sets the kernel's lease-break-time (seconds) while the object lives; IsSet false with
// errno set where this user may not.
class CLeaseBreakTime {
public:
    explicit CLeaseBreakTime(int nSeconds) {
        std::ifstream xOld(kPath);
        m_bSet = static_cast<bool>(xOld >> m_nOld) && Write(nSeconds);
    }
    ~CLeaseBreakTime() {
        if (m_bSet) Write(m_nOld);
    }
    CLeaseBreakTime(const CLeaseBreakTime&) = delete;
    CLeaseBreakTime& operator=(const CLeaseBreakTime&) = delete;

    bool IsSet() const { return m_bSet; }

private:
    static bool Write(int nSeconds) {
        const int hFile = open(kPath, O_WRONLY | O_CLOEXEC);
        if (hFile < 0) return false;
        const std::string szValue = std::to_string(nSeconds);
        const bool bWritten = write(hFile, szValue.data(), szValue.size()) == static_cast<ssize_t>(szValue.size());
        close(hFile);
        return bWritten;
    }

    static constexpr const char* kPath = "/proc/sys/fs/lease-break-time";
    int m_nOld = 45;
    bool m_bSet = false;
};

// Tests that change the kernel's lease-break-time for their run: ctest runs them alone (the
// name's suffix tells it), and the save runs in a child, so that the old value is put back
// however it ends.
class FileSaveSystemWideTest : public FileSaveTest {};

// A holder of a write lease that never answers (a hung client of a file server) costs a save
// one lease-break-time, also where it writes the file in place: the commit knows that before
// it opens the file, and opens it once, so the holder is asked once.
TEST_F(FileSaveSystemWideTest, AWriteLeaseHolderThatNeverAnswersIsWaitedOutOnce) {
    const int nBreakSeconds = 2;
    CLeaseBreakTime xBreakTime(nBreakSeconds);
    if (!xBreakTime.IsSet()) GTEST_SKIP() << "cannot set the lease-break-time: " << strerror(errno);
    enum class EWay { TwoNames, AccessList, ClosedFolder };
    const struct {
        const char* szRow;
        EWay eWay;
    } axCases[] = {{"two names", EWay::TwoNames},
                   {"an access list", EWay::AccessList},
                   {"a folder that takes no new file", EWay::ClosedFolder}};
    CSigioCounter xSigio;
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove_all(Native("d"));
        m_xDir.MakeDir("d");
        m_xDir.WriteFile("d/a", "old");
        if (xCase.eWay == EWay::TwoNames) {
            ASSERT_EQ(link(Native("d/a").c_str(), Native("d/b").c_str()), 0);
        }
        const std::string szList = AccessList();
        if (xCase.eWay == EWay::AccessList &&
            setxattr(Native("d/a").c_str(), kAccessListName, szList.data(), szList.size(), 0) != 0) {
            std::printf("no access lists on this file system: %s\n", strerror(errno));
            continue;
        }
        if (xCase.eWay == EWay::ClosedFolder) {
            ASSERT_EQ(chmod(Native("d").c_str(), 0555), 0);
        }
        const ino_t nInode = Stat("d/a").st_ino;
        const int hLease = open(Native("d/a").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(hLease, 0);
        if (fcntl(hLease, F_SETLEASE, F_WRLCK) != 0) {
            const int nErrno = errno;
            close(hLease);
            GTEST_SKIP() << "no leases here: " << strerror(nErrno);
        }
        const int nSigios = xSigio.Count();
        RunInChild([&] {
            // As an ordinary user, whom a closed folder keeps out.
            CThreadWithoutCapabilities xUser;
            const auto xStart = std::chrono::steady_clock::now();
            const BOOL bSaved = Save("d/a", "new");
            const auto xTook = std::chrono::steady_clock::now() - xStart;
            EXPECT_TRUE(bSaved) << Reason();
            EXPECT_LT(xTook, std::chrono::seconds(2 * nBreakSeconds));
        });
        close(hLease);
        chmod(Native("d").c_str(), 0755);
        EXPECT_EQ(xSigio.Count() - nSigios, 1);
        EXPECT_EQ(Get("d/a"), "new");
        EXPECT_EQ(Stat("d/a").st_ino, nInode);
    }
}

// Saves of one file that keep running at the same time (two windows, a script saving while the
// user saves) take turns: each is made, however many run at once, and they leave nothing
// beside the file.
TEST_F(FileSaveTest, SavesAtOnceAreEachMadeAndLeaveNothingBesideTheFile) {
    const int kSavers = 4;
    std::vector<std::string> aszContents;
    for (int i = 0; i < kSavers; ++i)
        aszContents.push_back(NumberedLines(16 * 1024 - 1024 * i, static_cast<char>('a' + i)));
    m_xDir.WriteFile("p", aszContents[0]);
    ExpectEachMade(SaveAtOnce("p", aszContents, 3), "p", aszContents);
    EXPECT_EQ(Names(), std::vector<std::string>{"p"});
}

// A file that its owner makes read-only while the save writes its new file (at the save's
// first write) is not replaced: the last look before the new file takes its place asks the
// write right again. Also where the names cannot be exchanged and a rename takes the place,
// and where it is made read-only in the instant before the exchange, after the last look: the
// file that left the name is asked once more, and goes back. While it lies under a hidden name
// it is a live save's, no leftover, though nobody has written to it for long: another save in
// the folder that cleans up at that very moment leaves it.
TEST_F(FileSaveTest, AFileMadeReadOnlyDuringTheSaveIsNotReplaced) {
    const struct {
        const char* szRow;
        long nAt;         // the save's first system call of this number makes it read-only
        int nNoExchange;  // what renameat2 answers, 0 where it works
        bool bOtherSave;  // another save in the folder at the next such call, the old file aged
    } axCases[] = {{"at the first write, exchange", __NR_pwrite64, 0, false},
                   {"at the first write, no exchange", __NR_pwrite64, EINVAL, false},
                   {"at the exchange", __NR_renameat2, 0, false},
                   {"at the exchange, another save cleaning up after it", __NR_renameat2, 0, true}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove_all(Native("d"));
        m_xDir.MakeDir("d");
        m_xDir.WriteFile("d/p", "old");
        std::vector<std::string> aszNames = {"p"};
        BOOL bOther = FALSE;
        std::function<void()> fnOther;
        if (xCase.bOtherSave) {
            m_xDir.WriteFile("d/q", "q");
            Age("d/p");
            aszNames.push_back("q");
            fnOther = [&] { bOther = Save("d/q", "q saved"); };
        }
        const ino_t nInode = Stat("d/p").st_ino;
        BOOL bSaved = TRUE, bIncomplete = TRUE;
        std::string szWhy, szNoHook;
        std::thread([&] {
            CThreadWithoutCapabilities xUser;
            if (xCase.nNoExchange != 0 && !RefuseSystemCall(__NR_renameat2, xCase.nNoExchange)) {
                szNoHook = strerror(errno);
                return;
            }
            bSaved = SaveActingAt(
                xCase.nAt, [&] { chmod(Native("d/p").c_str(), 0444); }, "d/p", "new", &bIncomplete, &szWhy, &szNoHook,
                nullptr, fnOther);
        }).join();
        if (!szNoHook.empty()) GTEST_SKIP() << "no system call filters here: " << szNoHook;
        EXPECT_EQ(bOther, xCase.bOtherSave);
        EXPECT_FALSE(bSaved);
        EXPECT_FALSE(bIncomplete);
        EXPECT_EQ(szWhy, strerror(EACCES));
        EXPECT_EQ(Get("d/p"), "old");
        EXPECT_EQ(Stat("d/p").st_ino, nInode);
        EXPECT_EQ(Stat("d/p").st_mode & 07777, 0444u);
        EXPECT_EQ(Names("d"), aszNames);
    }
}

// Another program's lock on the project (a backup or sync tool, a script run under flock(1))
// held for longer than a save would wait for another save neither fails the save nor holds
// it up: saves take turns among themselves only. Shared and exclusive, over a file replaced by
// a new one and over one written in place.
TEST_F(FileSaveTest, AnotherProgramsLockNeitherFailsNorHoldsUpASave) {
    const struct {
        const char* szRow;
        int nLock;
        bool bSecondName;
    } axCases[] = {{"shared, replaced", LOCK_SH, false},
                   {"exclusive, replaced", LOCK_EX, false},
                   {"shared, in place", LOCK_SH, true},
                   {"exclusive, in place", LOCK_EX, true}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove_all(Native("d"));
        m_xDir.MakeDir("d");
        m_xDir.WriteFile("d/p", "old");
        if (xCase.bSecondName) {
            ASSERT_EQ(link(Native("d/p").c_str(), Native("d/b").c_str()), 0);
        }
        const int hTheirs = open(Native("d/p").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(hTheirs, 0);
        ASSERT_EQ(flock(hTheirs, xCase.nLock), 0);
        const auto xStart = std::chrono::steady_clock::now();
        const BOOL bSaved = Save("d/p", "new");
        const auto xTook = std::chrono::steady_clock::now() - xStart;
        const std::string szWhy = Reason();
        close(hTheirs);
        EXPECT_TRUE(bSaved) << szWhy;
        EXPECT_EQ(Get("d/p"), "new");
        // Far below the wait for another save of the file (10 s), however busy the machine.
        EXPECT_LT(xTook, std::chrono::seconds(5));
    }
}

}  // namespace
