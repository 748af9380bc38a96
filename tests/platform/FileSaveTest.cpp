// Saving a whole file: nothing reaches the disk before the commit; the commit replaces the
// file with a complete new one that has the old one's mode, or leaves it as it was.
#include "tests/platform/FileSaveFixture.h"

#include "tests/TestSystemCallFilter.h"
#include "tests/TestTmpfs.h"
#include "tests/ThreadCapabilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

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

// The saved file has exactly the access rights the old one had, in a folder whose default
// access list lets one more user in (as group project folders do): a project without a list of
// its own gets none (it would open a private project to that user), one with a list keeps it
// (the file is written in place), and only a new project takes the folder's list.
TEST_F(FileSaveTest, AccessListsStayExactlyAsTheFileHadThem) {
    std::string szNoLists;
    if (!MakeFolderWithDefaultList("d", &szNoLists)) GTEST_SKIP() << szNoLists;
    const std::string szDefault = AccessList(), szOwn = OwnAccessList(4);
    const struct {
        const char* szRow;
        bool bOld;
        const std::string* pszOwn;  // the old file's list, null for none
        const std::string* pszAfter;
    } axCases[] = {{"a private project without a list", true, nullptr, nullptr},
                   {"a project with a list of its own", true, &szOwn, &szOwn},
                   {"a new project", false, nullptr, &szDefault}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove(Native("d/p"));
        ino_t nInode = 0;
        if (xCase.bOld) {
            // Made without the folder's list, as a file copied in or made by a program that
            // sets its own rights.
            m_xDir.WriteFile("d/p", "old");
            removexattr(Native("d/p").c_str(), kAccessListName);
            ASSERT_EQ(chmod(Native("d/p").c_str(), 0660), 0);
            if (xCase.pszOwn != nullptr) {
                ASSERT_EQ(
                    setxattr(Native("d/p").c_str(), kAccessListName, xCase.pszOwn->data(), xCase.pszOwn->size(), 0), 0);
            }
            nInode = Stat("d/p").st_ino;
        }
        ASSERT_TRUE(Save("d/p", "new")) << Reason();
        EXPECT_EQ(Get("d/p"), "new");
        std::string szList(256, '\0');
        const ssize_t nSize = getxattr(Native("d/p").c_str(), kAccessListName, szList.data(), szList.size());
        if (xCase.pszAfter == nullptr) {
            EXPECT_EQ(nSize, -1) << "the saved file has an access list";
            EXPECT_EQ(Stat("d/p").st_mode & 07777, 0660u);
        } else {
            ASSERT_GE(nSize, 0) << strerror(errno);
            EXPECT_EQ(szList.substr(0, static_cast<size_t>(nSize)), *xCase.pszAfter);
        }
        // A list of the file's own stays with the file itself.
        if (xCase.pszOwn != nullptr) {
            EXPECT_EQ(Stat("d/p").st_ino, nInode);
        }
        EXPECT_EQ(Names("d"), std::vector<std::string>{"p"});
    }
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

// What a save killed during its commit may leave: the name holding one of the two contents
// whole, and beside it at most one hidden file, which holds the other: the new content (whole
// or its start) while the name holds the old, or the old whole while the name holds the new.
// Checks that, ages what it found (so a later save may remove it), and gives the young hidden
// files left and whether the name holds szOne.
class FileSaveKillTest : public FileSaveTest {
protected:
    void CheckWhatTheKillLeft(const std::string& szOne, const std::string& szTwo, std::vector<std::string>* paszLeft,
                              bool* pbHoldsOne) {
        const std::string szNow = Get("p");
        ASSERT_TRUE(szNow == szOne || szNow == szTwo) << szNow.size() << " bytes";
        *pbHoldsOne = szNow == szOne;
        const std::string& szOther = *pbHoldsOne ? szTwo : szOne;
        paszLeft->clear();
        // Every file checked is made to look old, so a young one was left by this kill. By
        // name it cannot be told: where this process has saved before, each child takes its
        // sequence of random names over, and so names its files as the child before it did.
        for (const std::string& szName : Names()) {
            if (szName != "p" && time(nullptr) - Stat(szName).st_mtime < 60) paszLeft->push_back(szName);
        }
        EXPECT_LE(paszLeft->size(), 1u);
        for (const std::string& szName : *paszLeft) {
            EXPECT_EQ(szName.substr(0, 9), ".tavelin-");
            const std::string szLeft = Get(szName);
            // A new file killed while it was written is left in part.
            const bool bPart = szLeft.size() < szOther.size() && szOther.compare(0, szLeft.size(), szLeft) == 0;
            EXPECT_TRUE(szLeft == szOther || bPart) << szName << ": " << szLeft.size() << " bytes";
            Age(szName);
        }
    }

    // A child that saves the two contents in turn, starting with the one the name does not
    // hold, so every save changes the content and a mix would show. fnSetUp runs in it first.
    template <class FnSetUp>
    pid_t StartSaving(const std::string& szOne, const std::string& szTwo, FnSetUp fnSetUp) {
        const bool bHoldsOne = Get("p") == szOne;
        const pid_t nChild = fork();
        if (nChild == 0) {
            fnSetUp();
            for (int i = 0;; ++i) Save("p", (i % 2 == 0) != bHoldsOne ? szOne : szTwo);
        }
        return nChild;
    }

    const std::string m_szOne = std::string(600 * 1024, 'n'), m_szTwo = std::string(450 * 1024, 'm');
};

// Killed at different points of its commit, a save leaves what the header allows, and a later
// save removes it once it is old enough.
TEST_F(FileSaveKillTest, AKilledSaveLeavesOneContentWholeAndAtMostTheOtherHidden) {
    m_xDir.WriteFile("p", m_szTwo);
    for (int nRound = 1; nRound < 21; ++nRound) {
        SCOPED_TRACE(nRound);
        const pid_t nChild = StartSaving(m_szOne, m_szTwo, [] {});
        ASSERT_GE(nChild, 0);
        // Stopped at a different point of a save each time.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 700 * nRound));
        kill(nChild, SIGKILL);
        waitpid(nChild, nullptr, 0);
        std::vector<std::string> aszLeft;
        bool bHoldsOne = false;
        ASSERT_NO_FATAL_FAILURE(CheckWhatTheKillLeft(m_szOne, m_szTwo, &aszLeft, &bHoldsOne));
    }
    ASSERT_TRUE(Save("p", "last"));
    EXPECT_EQ(Names(), std::vector<std::string>{"p"});
}

// Killed at its first removal of a file, between the exchange of the names and the removal of
// the old file, a save leaves the new content under the name and the old one beside it, unless
// the names cannot be exchanged here (then no save removes a file, and the child goes on).
TEST_F(FileSaveKillTest, AKillBetweenTheExchangeAndTheRemovalLeavesTheOldFileHidden) {
    m_xDir.WriteFile("p", m_szTwo);
    const pid_t nChild = StartSaving(m_szOne, m_szTwo, [] {
        if (test_filter::SetFilter(__NR_unlinkat, SECCOMP_RET_KILL_PROCESS, 0) != 0) _exit(1);
    });
    ASSERT_GE(nChild, 0);
    int nStatus = 0;
    bool bEnded = false;
    const auto xEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(bEnded = waitpid(nChild, &nStatus, WNOHANG) == nChild) && std::chrono::steady_clock::now() < xEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!bEnded) {
        kill(nChild, SIGKILL);
        waitpid(nChild, &nStatus, 0);
    }
    if (WIFEXITED(nStatus)) GTEST_SKIP() << "no system call filters here";
    std::vector<std::string> aszLeft;
    bool bHoldsOne = false;
    ASSERT_NO_FATAL_FAILURE(CheckWhatTheKillLeft(m_szOne, m_szTwo, &aszLeft, &bHoldsOne));
    if (WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGSYS) {
        EXPECT_TRUE(bHoldsOne);
        EXPECT_EQ(aszLeft.size(), 1u);
    }
    ASSERT_TRUE(Save("p", "last"));
    EXPECT_EQ(Names(), std::vector<std::string>{"p"});
}

// A save removes only what killed saves left: files of its own hidden names, of this user,
// that no save holds and nobody has written to for a while. A file of such a name that is
// another user's, or that another program holds a lock or a lease on, is not even opened: any
// open would break a write lease on it (and through gvfs would take a save's one write stream).
TEST_F(FileSaveTest, ASaveRemovesOnlyTheLeftoversOfKilledSaves) {
    const std::vector<std::string> aszKept = {".tavelin-held0000",  ".tavelin-young000",      ".tavelin-abc",
                                              "x.tavelin-abcdefgh", ".tavelin-dir00000",      ".tavelin-leased00",
                                              ".tavelin-theirs00",  ".tavelin-zzzz-theirs00", "p"};
    for (const std::string szName :
         {".tavelin-old00000", ".tavelin-held0000", ".tavelin-young000", ".tavelin-abc", "x.tavelin-abcdefgh",
          ".tavelin-leased00", ".tavelin-theirs00", ".tavelin-zzzz-theirs00"}) {
        m_xDir.WriteFile(szName, "left");
        if (szName.find("theirs") != std::string::npos) {
            ASSERT_EQ(chown(Native(szName).c_str(), 4321, 4321), 0);
        }
        if (szName != ".tavelin-young000") Age(szName);
    }
    m_xDir.MakeDir(".tavelin-dir00000");
    Age(".tavelin-dir00000");
    const int hHeld = open(Native(".tavelin-held0000").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(hHeld, 0);
    ASSERT_EQ(flock(hHeld, LOCK_EX), 0);
    CSigioCounter xSigio;
    std::vector<int> ahLeased;
    for (const char* szName : {".tavelin-young000", ".tavelin-leased00"}) {
        const int hLeased = open(Native(szName).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(hLeased, 0);
        if (fcntl(hLeased, F_SETLEASE, F_WRLCK) == 0) {
            ahLeased.push_back(hLeased);
        } else {
            close(hLeased);
        }
    }
    BOOL bSaved = FALSE;
    {
        CThreadWithoutCapabilities xUser;
        bSaved = Save("p", "new");
    }
    ASSERT_TRUE(bSaved) << Reason();
    for (const int hLeased : ahLeased) {
        EXPECT_EQ(fcntl(hLeased, F_GETLEASE), F_WRLCK);
        fcntl(hLeased, F_SETLEASE, F_UNLCK);
        close(hLeased);
    }
    EXPECT_EQ(xSigio.Count(), 0);
    close(hHeld);
    std::vector<std::string> aszSorted = aszKept;
    std::sort(aszSorted.begin(), aszSorted.end());
    EXPECT_EQ(Names(), aszSorted);
}

// Whose a file named as a save's hidden file is, is told by its owner as the file system shows
// it, never by the folder's: in another user's group folder, that user's file of such a name
// (what a killed save of theirs leaves, perhaps with their newest content) stays when this user
// saves there, also where a sandbox's filter keeps the file system's kind from being told.
TEST_F(FileSaveTest, AnotherUsersLeftoverStaysInTheirGroupFolder) {
    const struct {
        const char* szRow;
        long nRefused;  // a system call refused with EPERM, -1 for none
    } axCases[] = {{"as it is", -1}, {"the file system's kind not told", __NR_fstatfs}};
    const std::vector<std::string> aszTheirs = {".tavelin-abcdefgh", ".tavelin-zzzz-abcdefgh"};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove_all(Native("g"));
        m_xDir.MakeDir("g");
        for (const std::string& szName : aszTheirs) {
            m_xDir.WriteFile("g/" + szName, "their newest");
            ASSERT_EQ(chown(Native("g/" + szName).c_str(), 4321, 4321), 0);
            Age("g/" + szName);
        }
        ASSERT_EQ(chown(Native("g").c_str(), 4321, 4321), 0);
        ASSERT_EQ(chmod(Native("g").c_str(), 02777), 0);
        std::string szWhy, szNoFilter;
        BOOL bSaved = FALSE;
        if (xCase.nRefused >= 0) {
            bSaved = SaveRefusing(xCase.nRefused, -1, EPERM, "g/p", "mine", &szWhy, &szNoFilter);
        } else {
            std::thread([&] {
                CThreadWithoutCapabilities xUser;
                bSaved = Save("g/p", "mine");
                szWhy = Reason();
            }).join();
        }
        if (!szNoFilter.empty()) GTEST_SKIP() << "no system call filters here: " << szNoFilter;
        EXPECT_TRUE(bSaved) << szWhy;
        EXPECT_EQ(Names("g"), (std::vector<std::string>{".tavelin-abcdefgh", ".tavelin-zzzz-abcdefgh", "p"}));
        for (const std::string& szName : aszTheirs) EXPECT_EQ(Get("g/" + szName), "their newest") << szName;
    }
}

// What a killed save left goes at the next save of any kind, once it is old: also a hidden
// second name of the project itself (left by a kill between giving a new file its name and
// removing its hidden one), which would otherwise have every later save go in place, a
// leftover beside a file that is saved in place, and the leftover of a write-only project,
// which its user may not read.
TEST_F(FileSaveTest, AnAgedLeftoverGoesAtTheNextSaveOfAnyKind) {
    const struct {
        const char* szRow;
        const char* szSecondName;  // of the project
        mode_t nLeftover;          // the mode of a leftover beside it, 0 for none
        std::vector<std::string> aszAfter;
    } axCases[] = {{"a hidden second name of the project", ".tavelin-abcdefgh", 0, {"p"}},
                   {"beside a project saved in place", "b", 0644, {"b", "p"}},
                   {"a write-only leftover", "b", 0200, {"b", "p"}}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove_all(Native("d"));
        m_xDir.MakeDir("d");
        m_xDir.WriteFile("d/p", "old");
        ASSERT_EQ(link(Native("d/p").c_str(), Native(std::string("d/") + xCase.szSecondName).c_str()), 0);
        if (xCase.nLeftover != 0) {
            m_xDir.WriteFile("d/.tavelin-old00000", "left");
            ASSERT_EQ(chmod(Native("d/.tavelin-old00000").c_str(), xCase.nLeftover), 0);
        }
        for (const std::string& szName : Names("d")) Age("d/" + szName);
        BOOL bSaved = FALSE;
        {
            // As its owner, who may not read a write-only file.
            CThreadWithoutCapabilities xUser;
            bSaved = Save("d/p", "new");
        }
        ASSERT_TRUE(bSaved) << Reason();
        EXPECT_EQ(Get("d/p"), "new");
        EXPECT_EQ(Names("d"), xCase.aszAfter);
        EXPECT_EQ(Stat("d/p").st_nlink, xCase.aszAfter.size());
    }
}

// A project whose own name has the shape of a killed save's leftover (a user who opens such a
// file to get the old content back and saves it again) is never taken for one by its own save,
// however long it lay untouched: a save that finds no room leaves it as it was, and one that
// fits replaces it with its mode and attributes, as any project.
TEST_F(FileSaveTest, AProjectNamedLikeALeftoverIsNeverTakenForOne) {
    const std::string szName = ".tavelin-abcdefgh", szOld = NumberedLines(200 * 1024, 'o');
    const struct {
        const char* szRow;
        size_t nNew;
        BOOL bSaved;
    } axCases[] = {{"a new content too large for the disk", 3 * 1024 * 1024, FALSE},
                   {"a new content that fits", 100 * 1024, TRUE}};
    m_xDir.MakeDir("d");
    CThreadTmpfs xFs(Native("d"), 1024, 64);
    if (!xFs.IsMounted()) GTEST_SKIP() << "no file system of the test's own: " << xFs.Why();
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        m_xDir.WriteFile("d/" + szName, szOld);
        ASSERT_EQ(chmod(Native("d/" + szName).c_str(), 0600), 0);
        const std::string szTags = "knx";
        const bool bTags =
            setxattr(Native("d/" + szName).c_str(), "user.xdg.tags", szTags.data(), szTags.size(), 0) == 0;
        ASSERT_NO_FATAL_FAILURE(Age("d/" + szName));
        const std::string szNew = NumberedLines(xCase.nNew, 'n');
        BOOL bSaved = !xCase.bSaved, bIncomplete = TRUE;
        std::string szWhy;
        {
            CThreadWithoutCapabilities xUser;
            bSaved = Save("d/" + szName, szNew, &bIncomplete);
            szWhy = Reason();
        }
        EXPECT_EQ(bSaved, xCase.bSaved) << szWhy;
        EXPECT_FALSE(bIncomplete);
        ASSERT_EQ(Names("d"), std::vector<std::string>{szName});
        EXPECT_TRUE(Get("d/" + szName) == (xCase.bSaved ? szNew : szOld)) << Get("d/" + szName).size() << " bytes";
        EXPECT_EQ(Stat("d/" + szName).st_mode & 07777, 0600u);
        std::string szKept(16, '\0');
        if (bTags) {
            const ssize_t nSize =
                getxattr(Native("d/" + szName).c_str(), "user.xdg.tags", szKept.data(), szKept.size());
            EXPECT_EQ(nSize, static_cast<ssize_t>(szTags.size())) << strerror(errno);
        }
    }
}

// Where the old file's access list cannot be read (a sandbox's filter refuses the question, or
// answers that the file system has no such thing) on a file system that keeps lists, the answer
// is not taken for "none": the file keeps exactly the rights it had, the folder's default list
// reaches no private project, and a list of the project's own is not lost.
TEST_F(FileSaveTest, AnAccessListThatCannotBeReadIsNotTakenForNone) {
    std::string szNoLists;
    if (!MakeFolderWithDefaultList("d", &szNoLists)) GTEST_SKIP() << szNoLists;
    // The group may do nothing: a new file's mode would show the list's mask for it.
    const std::string szOwn = OwnAccessList(0);
    const struct {
        const char* szRow;
        long nCall, nAlsoCall;
        int nErrno;
        bool bOwnList;
    } axCases[] = {
        {"fgetxattr refused, a private project", __NR_fgetxattr, -1, EPERM, false},
        {"fgetxattr missing, a private project", __NR_fgetxattr, -1, ENOSYS, false},
        {"lists said unsupported, a project with its own", __NR_fgetxattr, __NR_flistxattr, EOPNOTSUPP, true},
    };
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove(Native("d/p"));
        m_xDir.WriteFile("d/p", "old");
        removexattr(Native("d/p").c_str(), kAccessListName);
        ASSERT_EQ(chmod(Native("d/p").c_str(), 0660), 0);
        if (xCase.bOwnList) {
            ASSERT_EQ(setxattr(Native("d/p").c_str(), kAccessListName, szOwn.data(), szOwn.size(), 0), 0);
        }
        const mode_t nMode = Stat("d/p").st_mode & 07777;
        std::string szWhy, szNoFilter;
        const BOOL bSaved = SaveRefusing(xCase.nCall, xCase.nAlsoCall, xCase.nErrno, "d/p", "new", &szWhy, &szNoFilter);
        if (!szNoFilter.empty()) GTEST_SKIP() << "no system call filter here: " << szNoFilter;
        // Saved, or refused with the file as it was.
        EXPECT_EQ(Get("d/p"), bSaved ? "new" : "old") << szWhy;
        EXPECT_EQ(Stat("d/p").st_mode & 07777, nMode);
        std::string szList(256, '\0');
        const ssize_t nSize = getxattr(Native("d/p").c_str(), kAccessListName, szList.data(), szList.size());
        if (xCase.bOwnList) {
            ASSERT_GE(nSize, 0) << "the list of the project's own is lost: " << strerror(errno);
            EXPECT_EQ(szList.substr(0, static_cast<size_t>(nSize)), szOwn);
        } else {
            EXPECT_EQ(nSize, -1) << "the private project took the folder's list";
        }
        EXPECT_EQ(Names("d"), std::vector<std::string>{"p"});
    }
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
            if (!RefuseSystemCall(__NR_fchmod, nErrno)) {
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
    BOOL bSaved = FALSE;
    std::string szReason;
    {
        CAppendOnlyFolder xAppendOnly(Native("d"));
        if (!xAppendOnly.Why().empty()) GTEST_SKIP() << xAppendOnly.Why();
        bSaved = Save("d/p", "new");
        szReason = Reason();
    }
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

// A sandbox whose filter refuses the question whether a file may be written (container
// runtimes answer EPERM or ENOSYS for system calls newer than their profile, and kernels
// before 5.8 have no faccessat2 at all) neither stops the save of a file its user may write
// nor lets one replace a file the user may not; and a save that is dropped opens nothing for
// writing, so a read lease that another program holds on the file is not broken.
TEST_F(FileSaveTest, ASandboxThatRefusesTheAccessQuestionStillJudgesRight) {
    CSigioCounter xSigio;
    for (int nErrno : {EPERM, ENOSYS}) {
        for (mode_t nMode : {0644, 0444}) {
            SCOPED_TRACE(std::string(strerror(nErrno)) + ", mode " + std::to_string(nMode));
            std::filesystem::remove(Native("p"));
            m_xDir.WriteFile("p", "old");
            ASSERT_EQ(chmod(Native("p").c_str(), nMode), 0);
            const int hLease = open(Native("p").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(hLease, 0);
            const bool bLease = fcntl(hLease, F_SETLEASE, F_RDLCK) == 0;
            BOOL bSaved = FALSE;
            std::atomic<bool> bDropped{false};
            std::string szWhy, szNoFilter;
            std::thread xSaver([&] {
                CThreadWithoutCapabilities xUser;
                if (!RefuseSystemCall(__NR_faccessat2, nErrno)) {
                    szNoFilter = strerror(errno);
                    bDropped = true;
                    return;
                }
                HANDLE hSave = BeginFileSave(m_xDir.Path("p"));
                if (hSave != INVALID_HANDLE_VALUE) CloseHandle(hSave);
                bDropped = true;
                bSaved = Save("p", "new");
                szWhy = Reason();
            });
            // A lease broken by the dropped save is given up at once, so that it goes on.
            bool bBroken = false;
            while (!bDropped.load()) {
                if (bLease && fcntl(hLease, F_GETLEASE) != F_RDLCK && !bBroken) {
                    bBroken = true;
                    fcntl(hLease, F_SETLEASE, F_UNLCK);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (bLease && !bBroken) fcntl(hLease, F_SETLEASE, F_UNLCK);
            xSaver.join();
            close(hLease);
            if (!szNoFilter.empty()) GTEST_SKIP() << "no system call filter here: " << szNoFilter;
            EXPECT_FALSE(bBroken) << "the dropped save broke the lease";
            if (nMode == 0644) {
                EXPECT_TRUE(bSaved) << szWhy;
                EXPECT_EQ(Get("p"), "new");
            } else {
                EXPECT_FALSE(bSaved);
                EXPECT_EQ(szWhy, strerror(EACCES));
                EXPECT_EQ(Get("p"), "old");
            }
            EXPECT_EQ(Names(), std::vector<std::string>{"p"});
        }
    }
}

// A sandbox's filter that refuses other calls of a save: the reservation of room (the save
// in place writes its growth first instead), and the moves with flags (a new file takes a
// second name, or a look and a rename; over a file, a rename). Each save still succeeds the
// way it would without the filter, and leaves nothing beside the file.
TEST_F(FileSaveTest, ASandboxThatRefusesOtherCallsStillSaves) {
    enum class EWay { InPlace, New, Replaced };
    const struct {
        const char* szRow;
        long nCall;
        int nErrno;
        EWay eWay;
        long nAlsoCall;  // refused the same way, -1 for none
    } axCases[] = {
        {"fallocate refused, growing in place", __NR_fallocate, EPERM, EWay::InPlace, -1},
        {"renameat2 refused, a new file", __NR_renameat2, EPERM, EWay::New, -1},
        {"linkat and renameat2 refused, a new file", __NR_linkat, EPERM, EWay::New, __NR_renameat2},
        {"renameat2 missing, over a file", __NR_renameat2, ENOSYS, EWay::Replaced, -1},
    };
    const std::string szNew = NumberedLines(64 * 1024, 'n');
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove_all(Native("d"));
        m_xDir.MakeDir("d");
        if (xCase.eWay != EWay::New) m_xDir.WriteFile("d/p", "old");
        if (xCase.eWay == EWay::InPlace) {
            ASSERT_EQ(link(Native("d/p").c_str(), Native("d/b").c_str()), 0);
        }
        const ino_t nInode = xCase.eWay != EWay::New ? Stat("d/p").st_ino : 0;
        std::string szWhy, szNoFilter;
        const BOOL bSaved = SaveRefusing(xCase.nCall, xCase.nAlsoCall, xCase.nErrno, "d/p", szNew, &szWhy, &szNoFilter);
        if (!szNoFilter.empty()) GTEST_SKIP() << "no system call filter here: " << szNoFilter;
        EXPECT_TRUE(bSaved) << szWhy;
        EXPECT_TRUE(Get("d/p") == szNew) << "the file holds " << Get("d/p").size() << " bytes";
        // In place where it was to be, else a new file.
        if (xCase.eWay == EWay::InPlace) {
            EXPECT_EQ(Stat("d/p").st_ino, nInode);
        } else if (xCase.eWay == EWay::Replaced) {
            EXPECT_NE(Stat("d/p").st_ino, nInode);
        }
        const std::vector<std::string> aszNames =
            xCase.eWay == EWay::InPlace ? std::vector<std::string>{"b", "p"} : std::vector<std::string>{"p"};
        EXPECT_EQ(Names("d"), aszNames);
    }
}

// The same in an append-only folder, where no file can be renamed or removed: with statx
// missing the folder's flags are asked instead, and the old file is written in place; a new
// project is refused, as a file with a hidden name could never become the project nor be
// removed again: nothing is made.
TEST_F(FileSaveTest, ASandboxInAnAppendOnlyFolderMakesNothingItCannotRemove) {
    const struct {
        const char* szRow;
        long nCall;
        int nErrno;
        bool bOld;
        BOOL bSaved;
    } axCases[] = {{"statx missing, over a file", __NR_statx, ENOSYS, true, TRUE},
                   {"statx missing, a new project", __NR_statx, ENOSYS, false, FALSE}};
    const std::string szNew = NumberedLines(64 * 1024, 'n');
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove_all(Native("d"));
        m_xDir.MakeDir("d");
        if (xCase.bOld) m_xDir.WriteFile("d/p", "old");
        const ino_t nInode = xCase.bOld ? Stat("d/p").st_ino : 0;
        std::string szWhy, szNoFilter;
        BOOL bSaved = FALSE;
        {
            CAppendOnlyFolder xAppendOnly(Native("d"));
            if (!xAppendOnly.Why().empty()) GTEST_SKIP() << xAppendOnly.Why();
            bSaved = SaveRefusing(xCase.nCall, -1, xCase.nErrno, "d/p", szNew, &szWhy, &szNoFilter);
        }
        if (!szNoFilter.empty()) GTEST_SKIP() << "no system call filter here: " << szNoFilter;
        EXPECT_EQ(bSaved, xCase.bSaved) << szWhy;
        if (xCase.bOld) {
            EXPECT_TRUE(Get("d/p") == szNew) << "the file holds " << Get("d/p").size() << " bytes";
            EXPECT_EQ(Stat("d/p").st_ino, nInode);
            EXPECT_EQ(Names("d"), std::vector<std::string>{"p"});
        } else {
            EXPECT_EQ(szWhy, strerror(EPERM));
            EXPECT_EQ(Names("d"), std::vector<std::string>{});
        }
    }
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
