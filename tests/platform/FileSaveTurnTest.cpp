// Whole-file saves that meet other saves and other writers: turns where the folder cannot give
// them, the read back before a save says saved, and rights changed during the commit.
#include "tests/platform/FileSaveFixture.h"

#include <sched.h>
#include <sys/mount.h>

namespace {

// Makes fcntl's open-file-description lock commands fail with EPERM on the calling thread, as
// a sandbox's filter that knows no such locks does; every other fcntl goes through.
bool RefuseDescriptionLocks() {
    return RefuseSystemCallFor(__NR_fcntl, 1, {F_OFD_GETLK, F_OFD_SETLK, F_OFD_SETLKW}, EPERM);
}

// Where saves of one file cannot take turns by the folder (a folder its users may write but
// not read, a sandbox that refuses open-file-description locks), four saving at once still
// each make theirs, and leave nothing beside the file; in place too.
TEST_F(FileSaveTest, SavesAtOnceWithoutTheFoldersTurnAreEachMadeAndLeaveNothing) {
    const struct {
        const char* szRow;
        mode_t nFolder;
        bool bRefuseLocks;
        bool bSecondName;  // of the project: saved in place
    } axCases[] = {{"a folder its user may not read", 0333, false, false},
                   {"the locks refused", 0755, true, false},
                   {"the locks refused, in place", 0755, true, true}};
    const int kSavers = 4;
    std::vector<std::string> aszContents;
    for (int i = 0; i < kSavers; ++i)
        aszContents.push_back(NumberedLines(16 * 1024 - 1024 * i, static_cast<char>('a' + i)));
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove_all(Native("d"));
        m_xDir.MakeDir("d");
        m_xDir.WriteFile("d/p", aszContents[0]);
        if (xCase.bSecondName) {
            ASSERT_EQ(link(Native("d/p").c_str(), Native("d/q").c_str()), 0);
        }
        ASSERT_EQ(chmod(Native("d").c_str(), xCase.nFolder), 0);
        const CSavesAtOnce xSaves = SaveAtOnce("d/p", aszContents, 2, true,
                                               [&xCase] { return !xCase.bRefuseLocks || RefuseDescriptionLocks(); });
        ASSERT_EQ(chmod(Native("d").c_str(), 0755), 0);
        if (!xSaves.szNoSetUp.empty()) GTEST_SKIP() << "no system call filters here: " << xSaves.szNoSetUp;
        ExpectEachMade(xSaves, "d/p", aszContents);
        const std::vector<std::string> aszNames = {"p", "q"};
        EXPECT_EQ(Names("d"),
                  std::vector<std::string>(aszNames.begin(), aszNames.begin() + (xCase.bSecondName ? 2 : 1)));
    }
}

// A save says saved only once the name reads back as what it saved: where another writer
// changed the file after the save wrote it (a save through another view of the file, which no
// turn of this mount reaches), it fails and says the file is incomplete. Replaced as a new
// file and written in place alike.
TEST_F(FileSaveTest, ASaveIsSavedOnlyWhereTheNameReadsBackAsItsContent) {
    for (const bool bInPlace : {false, true}) {
        SCOPED_TRACE(bInPlace ? "in place" : "a new file");
        MakeTwoNames("old content");
        if (!bInPlace) std::filesystem::remove(Native("b"));
        bool bRan = false;
        BOOL bIncomplete = FALSE;
        std::string szWhy, szNoHook;
        // The read back is the save's first read, but for one in place, which reads the old
        // content first: the other writer comes just then.
        auto fnOther = [&] {
            bRan = true;
            m_xDir.WriteFile("a", "the other save's content");
        };
        BOOL bSaved = TRUE;
        // On a thread of its own: the hook stays on the thread for good.
        std::thread([&] {
            bSaved = SaveActingAt(__NR_pread64, bInPlace ? std::function<void()>([] {}) : fnOther, "a", "new content",
                                  &bIncomplete, &szWhy, &szNoHook, nullptr,
                                  bInPlace ? std::function<void()>(fnOther) : std::function<void()>());
        }).join();
        if (!szNoHook.empty()) GTEST_SKIP() << "no system call filters here: " << szNoHook;
        EXPECT_TRUE(bRan);
        EXPECT_FALSE(bSaved);
        EXPECT_TRUE(bIncomplete);
        EXPECT_EQ(szWhy, "File changed by another save during the save");
    }
}

// The owner changing who may read the project while it is saved (made private, given an
// access list or another owner as the save writes its new file) keeps that change: the saved
// file never ends with wider rights than the old one has when the new one takes its place.
TEST_F(FileSaveTest, ARightsChangeDuringTheCommitStaysWithTheFile) {
    const std::string szList = OwnAccessList(0);
    const struct {
        const char* szRow;
        int nNoExchange;  // what renameat2 answers, 0 where it works
        std::function<int(const std::string&)> fnChange;
        mode_t nMode;
        uid_t nOwner;
        bool bNoProc = false;
    } axCases[] = {
        {"made private", 0, [](const std::string& szPath) { return chmod(szPath.c_str(), 0600); }, 0600, 0},
        {"made private, no exchange", EINVAL, [](const std::string& szPath) { return chmod(szPath.c_str(), 0600); },
         0600, 0},
        {"another owner", 0,
         [](const std::string& szPath) {
             // By root: the hook's thread has the saver's capabilities, which may take them up again.
             __user_cap_header_struct xHeader = {_LINUX_CAPABILITY_VERSION_3, 0};
             __user_cap_data_struct axCaps[2];
             if (syscall(SYS_capget, &xHeader, axCaps) != 0) return -1;
             for (auto& xCaps : axCaps) xCaps.effective = xCaps.permitted;
             if (syscall(SYS_capset, &xHeader, axCaps) != 0) return -1;
             return chown(szPath.c_str(), 4321, 4321);
         },
         0666, 4321},
        {"an access list", 0,
         [&szList](const std::string& szPath) {
             return setxattr(szPath.c_str(), kAccessListName, szList.data(), szList.size(), 0);
         },
         0, 0},
        // Without /proc the old file's attributes cannot be read through the descriptor that looked
        // at it: the save writes in place. Last: where a thread cannot have a /proc of its own, the
        // test ends here.
        {"made private, no exchange, no /proc", EINVAL,
         [](const std::string& szPath) { return chmod(szPath.c_str(), 0600); }, 0600, 0, true},
    };
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRow);
        std::filesystem::remove_all(Native("d"));
        m_xDir.MakeDir("d");
        m_xDir.WriteFile("d/p", "old");
        ASSERT_EQ(chmod(Native("d/p").c_str(), 0666), 0);
        std::atomic<int> nChanged{-1};
        BOOL bSaved = FALSE, bIncomplete = TRUE;
        std::string szWhy, szNoHook;
        std::thread([&] {
            // A mount namespace of this thread's own, with nothing on /proc.
            if (xCase.bNoProc && (unshare(CLONE_FS | CLONE_NEWNS) != 0 ||
                                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                  mount("none", "/proc", "tmpfs", 0, nullptr) != 0)) {
                szNoHook = std::string("no /proc of its own: ") + strerror(errno);
                return;
            }
            CThreadWithoutCapabilities xUser;
            if (xCase.nNoExchange != 0 && !RefuseSystemCall(__NR_renameat2, xCase.nNoExchange)) {
                szNoHook = strerror(errno);
                return;
            }
            bSaved = SaveActingAt(
                __NR_pwrite64, [&] { nChanged = xCase.fnChange(Native("d/p")); }, "d/p", "new", &bIncomplete, &szWhy,
                &szNoHook);
        }).join();
        if (!szNoHook.empty()) GTEST_SKIP() << (xCase.bNoProc ? "" : "no system call filters here: ") << szNoHook;
        if (nChanged != 0) {
            ADD_FAILURE() << "the change could not be made";
            continue;
        }
        EXPECT_TRUE(bSaved) << szWhy;
        EXPECT_FALSE(bIncomplete);
        EXPECT_EQ(Get("d/p"), "new");
        EXPECT_EQ(Names("d"), std::vector<std::string>{"p"});
        const struct stat xNow = Stat("d/p");
        if (xCase.nMode != 0) {
            EXPECT_EQ(xNow.st_mode & 07777, xCase.nMode);
        }
        EXPECT_EQ(xNow.st_uid, xCase.nOwner);
        std::string szHas(szList.size() + 16, '\0');
        const ssize_t nList = getxattr(Native("d/p").c_str(), kAccessListName, szHas.data(), szHas.size());
        if (xCase.nMode == 0) {
            ASSERT_GT(nList, 0) << strerror(errno);
            szHas.resize(static_cast<size_t>(nList));
            EXPECT_EQ(szHas, szList);
        }
    }
}

}  // namespace
