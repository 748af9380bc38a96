// Saving over a file: Save As puts the tree into the file whole or leaves the old file as it
// was, keeps what the file is (its links, mode, owner, group and every name), refuses what
// its user may not write, and puts the old file back when a write in place fails. Tested as an
// ordinary user where the test runs as root (the rights that let root ignore a file's access
// bits and owner are taken from the test's thread).
#include "tests/app/ProjectFileTestKit.h"

#include "tests/TestFileSizeLimit.h"
#include "tests/TestOwnUserNamespace.h"
#include "tests/TestTmpfs.h"
#include "tests/ThreadCapabilities.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ProjectFileSave : public ProjectFile {
protected:
    std::string Native(const std::string& szName) const { return PathToNative(m_xDir.Path(szName)); }
    void SaveAs(const std::string& szName) {
        m_xBoxes.Clear();
        m_xFiles.PlanPath(m_xDir.Path(szName));
        Command(IDC_CMD_FILESAVEAS);
    }
    std::string Box(int i) { return U8(m_xBoxes.GetAt(i).szText); }
    // The refusal of the test project's save to szName, for the reason of nErrno.
    static std::string Refusal(const std::string& szName, int nErrno) {
        return "Project \"Projekt řě\" can't be saved to file \"" + szName + "\"! " + std::string(strerror(nErrno)) +
               ".";
    }
    struct stat Stat(const std::string& szName) const {
        struct stat xStat = {};
        EXPECT_EQ(stat(Native(szName).c_str(), &xStat), 0) << szName;
        return xStat;
    }
    // No temporary file is left in the folder (the save's own are hidden).
    void ExpectNoTemporaryFile(const std::string& szDir = std::string()) const {
        for (const auto& xEntry : std::filesystem::directory_iterator(Native(szDir))) {
            const std::string szName = xEntry.path().filename().string();
            EXPECT_TRUE(szName.find(".tmp") == std::string::npos && szName[0] != '.') << xEntry.path();
        }
    }
};

TEST_F(ProjectFileSave, AFailedSaveKeepsTheOldFile) {
    const std::string szOld = "Old\r\n15.15.255\r\n";
    m_xDir.WriteFile("keep.tvc", szOld);
    BuildProject();

    // A line longer than a project line may be is refused before anything is replaced.
    m_xDlg.m_Tree->SetItemText(m_xDlg.m_Tree->GetRootItem(), CString(u'x', 3000));
    SaveAs("keep.tvc");
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText).substr(0, 11), "Project \"xx");
    EXPECT_NE(
        U8(m_xBoxes.GetAt(0).szText).find("\" can't be saved to file \"keep.tvc\"! A line is longer than 2046 bytes."),
        std::string::npos);
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONERROR);
    EXPECT_EQ(ReadBytes(m_xDir.Path("keep.tvc")), szOld);
    EXPECT_TRUE(m_xDlg.m_bModified);
    EXPECT_EQ(m_xDlg.m_hFile, INVALID_HANDLE_VALUE);

    // A write that the file system refuses (here: the file-size limit).
    m_xDlg.m_Tree->SetItemText(m_xDlg.m_Tree->GetRootItem(), u"Projekt");
    {
        CFileSizeLimit xLimit(20);
        ASSERT_TRUE(xLimit.IsSet());
        SaveAs("keep.tvc");
    }
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    // Every failed save says why, in the system's words.
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Project \"Projekt\" can't be saved to file \"keep.tvc\"! " + std::string(strerror(EFBIG)) + ".");
    EXPECT_EQ(ReadBytes(m_xDir.Path("keep.tvc")), szOld);
    ExpectNoTemporaryFile();
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "");

    // A folder that does not exist.
    SaveAs("no-such-dir/p.tvc");
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Project \"Projekt\" can't be saved to file \"p.tvc\"! " + std::string(strerror(ENOENT)) + ".");

    // And then it works, replacing the old file.
    SaveAs("keep.tvc");
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(ReadBytes(m_xDir.Path("keep.tvc")).substr(0, 9), "Projekt\r\n");
    EXPECT_FALSE(m_xDlg.m_bModified);
}

// An item whose numbers no slot holds (only a program error could put one into the tree: the
// editing commands, Open and Receive make none) is not saved: Open would refuse the file.
TEST_F(ProjectFileSave, SaveAsRefusesWhatOpenWouldRefuse) {
    const std::string szOld = "Old\r\n15.15.255\r\n";
    BuildProject();
    HTREEITEM hLine = m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetRootItem()));
    const struct {
        const char16_t* szDevice;
        DWORD_PTR nEis;
        const char16_t* szPhysAddr;
        const char* szItem;
    } axCases[] = {
        {u"01/02/005 - d [EIS256]", 0, u"01.02.003", "01/02/005 - d [EIS256]"},
        {u"01/02/005 - d [EIS25]", 256, u"01.02.003", "01/02/005 - d [EIS25]"},
        {u"01/02/005 - d [EIS0]", 0, u"01.16.003", "01.16.003"},
    };
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szItem);
        HTREEITEM hDevice =
            m_xDlg.m_Tree->InsertItem(xCase.szDevice, TREE_IMAGE_DEVICE, TREE_IMAGE_DEVICE, hLine, TVI_LAST);
        m_xDlg.m_Tree->SetItemData(hDevice, xCase.nEis);
        m_xDir.WriteFile("keep.tvc", szOld);
        m_xDlg.m_szPhysAddr = xCase.szPhysAddr;
        SaveAs("keep.tvc");
        ASSERT_EQ(m_xBoxes.GetCount(), 1);
        EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Project \"Projekt řě\" can't be saved to file \"keep.tvc\"! Item \"" +
                                                    std::string(xCase.szItem) + "\" is out of range.");
        EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Error");
        EXPECT_EQ(ReadBytes(m_xDir.Path("keep.tvc")), szOld);
        EXPECT_TRUE(m_xDlg.m_bModified);
        m_xDlg.m_Tree->DeleteItem(hDevice);
    }
    ExpectNoTemporaryFile();
}

TEST_F(ProjectFileSave, SaveAsKeepsTheReplacedFilesAccessAndWritesThroughLinks) {
    namespace fs = std::filesystem;
    BuildProject();
    auto fnSave = [this](const std::string& szName) {
        SaveAs(szName);
        EXPECT_EQ(m_xBoxes.GetCount(), 0);
    };

    // A private file stays private (the temporary file takes the mode of the one it replaces).
    m_xDir.WriteFile("private.tvc", "Old\r\n15.15.255\r\n");
    ASSERT_EQ(chmod(Native("private.tvc").c_str(), 0600), 0);
    fnSave("private.tvc");
    EXPECT_EQ(Stat("private.tvc").st_mode & 07777, 0600u);
    EXPECT_EQ(ReadBytes(m_xDir.Path("private.tvc")), s_szProjectCrLf);

    // Owner and group come along where that is permitted (a test run as root may give them).
    if (chown(Native("private.tvc").c_str(), 4321, 4322) == 0) {
        ASSERT_EQ(chmod(Native("private.tvc").c_str(), 0640), 0);
        fnSave("private.tvc");
        const struct stat xStat = Stat("private.tvc");
        EXPECT_EQ(xStat.st_uid, 4321u);
        EXPECT_EQ(xStat.st_gid, 4322u);
        EXPECT_EQ(xStat.st_mode & 07777, 0640u);
    }

    // A link stays a link and its target gets the project: a relative link into another
    // folder, a link to that link, and a link whose target does not exist yet.
    m_xDir.MakeDir("real");
    m_xDir.WriteFile("real/p.tvc", "Old\r\n15.15.255\r\n");
    fs::create_symlink("real/p.tvc", Native("link.tvc"));
    fs::create_symlink("link.tvc", Native("chain.tvc"));
    fs::create_symlink(Native("real/new.tvc"), Native("dangling.tvc"));
    const struct {
        const char* szLink;
        const char* szTarget;
    } axLinks[] = {{"link.tvc", "real/p.tvc"}, {"chain.tvc", "real/p.tvc"}, {"dangling.tvc", "real/new.tvc"}};
    for (const auto& xLink : axLinks) {
        SCOPED_TRACE(xLink.szLink);
        m_xDir.WriteFile("real/p.tvc", "Old\r\n15.15.255\r\n");
        const fs::path xBefore = fs::read_symlink(Native(xLink.szLink));
        fnSave(xLink.szLink);
        EXPECT_TRUE(fs::is_symlink(Native(xLink.szLink)));
        EXPECT_EQ(fs::read_symlink(Native(xLink.szLink)), xBefore);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Native(xLink.szTarget))));
        EXPECT_EQ(ReadBytes(m_xDir.Path(xLink.szTarget)), s_szProjectCrLf);
        EXPECT_EQ(U8(m_xDlg.m_szFileName), xLink.szLink);
    }
    // No temporary file is left anywhere.
    ExpectNoTemporaryFile();
    ExpectNoTemporaryFile("real");
}

// A folder that takes no new file (its user may not add files to it) may still hold a
// project file its user may write: Save As writes that file in place, also through a link,
// and says why where even that is impossible.
TEST_F(ProjectFileSave, SaveAsWritesInPlaceWhereTheFolderTakesNoNewFile) {
    namespace fs = std::filesystem;
    const std::string szOld = "Old\r\n15.15.255\r\n";
    BuildProject();
    m_xDir.MakeDir("locked");
    m_xDir.WriteFile("locked/p.tvc", szOld);
    m_xDir.WriteFile("locked/ro.tvc", szOld);
    ASSERT_EQ(chmod(Native("locked/p.tvc").c_str(), 0640), 0);
    ASSERT_EQ(chmod(Native("locked/ro.tvc").c_str(), 0444), 0);
    fs::create_symlink("locked/p.tvc", Native("link.tvc"));
    ASSERT_EQ(chmod(Native("locked").c_str(), 0555), 0);
    struct CUnlock {
        std::string szDir;
        ~CUnlock() { chmod(szDir.c_str(), 0755); }
    } xUnlock{Native("locked")};
    CThreadWithoutCapabilities xUser;
    int hProbe = open(Native("locked/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (hProbe >= 0) {
        close(hProbe);
        GTEST_SKIP() << "this user may add files to a folder of mode 0555 (no way to take that right here)";
    }

    for (const char* szName : {"locked/p.tvc", "link.tvc"}) {
        SCOPED_TRACE(szName);
        m_xDir.WriteFile("locked/p.tvc", szOld);
        SaveAs(szName);
        EXPECT_EQ(m_xBoxes.GetCount(), 0);
        EXPECT_EQ(ReadBytes(m_xDir.Path("locked/p.tvc")), s_szProjectCrLf);
        EXPECT_EQ(Stat("locked/p.tvc").st_mode & 07777, 0640u);
        EXPECT_FALSE(m_xDlg.m_bModified);
        m_xDlg.m_bModified = TRUE;
    }
    EXPECT_TRUE(fs::is_symlink(Native("link.tvc")));

    // A new file there, and a file its user may not write: nothing is made or changed.
    const struct {
        const char* szPath;
        const char* szName;
    } axRefused[] = {{"locked/new.tvc", "new.tvc"}, {"locked/ro.tvc", "ro.tvc"}};
    for (const auto& xCase : axRefused) {
        SCOPED_TRACE(xCase.szPath);
        SaveAs(xCase.szPath);
        ASSERT_EQ(m_xBoxes.GetCount(), 1);
        EXPECT_EQ(Box(0), Refusal(xCase.szName, EACCES));
        EXPECT_TRUE(m_xDlg.m_bModified);
    }
    EXPECT_FALSE(fs::exists(Native("locked/new.tvc")));
    EXPECT_EQ(ReadBytes(m_xDir.Path("locked/ro.tvc")), szOld);
    ExpectNoTemporaryFile("locked");
}

// A file its user has marked read-only, in a folder that takes new files: the save is
// refused with the reason and nothing changes. Root keeps its right to replace it.
TEST_F(ProjectFileSave, AReadOnlyFileIsRefusedWithTheReason) {
    const std::string szOld = "Old\r\n15.15.255\r\n";
    BuildProject();
    m_xDir.WriteFile("ro.tvc", szOld);
    ASSERT_EQ(chmod(Native("ro.tvc").c_str(), 0444), 0);
    {
        CThreadWithoutCapabilities xUser;
        SaveAs("ro.tvc");
    }
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(Box(0), Refusal("ro.tvc", EACCES));
    EXPECT_EQ(ReadBytes(m_xDir.Path("ro.tvc")), szOld);
    EXPECT_EQ(Stat("ro.tvc").st_mode & 07777, 0444u);
    EXPECT_TRUE(m_xDlg.m_bModified);
    ExpectNoTemporaryFile();

    if (geteuid() == 0) {
        SaveAs("ro.tvc");
        EXPECT_EQ(m_xBoxes.GetCount(), 0);
        EXPECT_EQ(ReadBytes(m_xDir.Path("ro.tvc")), s_szProjectCrLf);
        EXPECT_EQ(Stat("ro.tvc").st_mode & 07777, 0444u);
    }
}

// A file with a second name is written in place, so that every name holds the project; a
// longer old file is cut to the new length.
TEST_F(ProjectFileSave, AFileWithTwoNamesIsWrittenInPlace) {
    BuildProject();
    m_xDir.WriteFile("a.tvc", "Old\r\n" + std::string(5000, 'o') + "\r\n15.15.255\r\n");
    ASSERT_EQ(chmod(Native("a.tvc").c_str(), 0640), 0);
    ASSERT_EQ(link(Native("a.tvc").c_str(), Native("b.tvc").c_str()), 0);
    const ino_t nInode = Stat("a.tvc").st_ino;
    CThreadWithoutCapabilities xUser;
    SaveAs("a.tvc");
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    for (const char* szName : {"a.tvc", "b.tvc"}) {
        SCOPED_TRACE(szName);
        EXPECT_EQ(ReadBytes(m_xDir.Path(szName)), s_szProjectCrLf);
        const struct stat xStat = Stat(szName);
        EXPECT_EQ(xStat.st_ino, nInode);
        EXPECT_EQ(xStat.st_nlink, 2u);
        EXPECT_EQ(xStat.st_mode & 07777, 0640u);
    }
    EXPECT_FALSE(m_xDlg.m_bModified);
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "a.tvc");
    ExpectNoTemporaryFile();
}

// Another user's project in a folder this user may write: a new file could not be given
// that user's owner or group, so the file is written in place and stays theirs.
TEST_F(ProjectFileSave, AnotherUsersFileKeepsItsOwnerGroupAndMode) {
    BuildProject();
    const struct {
        const char* szName;
        uid_t nUid;
        gid_t nGid;
    } axCases[] = {{"theirs.tvc", 4321, 4322}, {"their-group.tvc", geteuid(), 4322}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szName);
        m_xDir.WriteFile(xCase.szName, "Old\r\n15.15.255\r\n");
        if (chown(Native(xCase.szName).c_str(), xCase.nUid, xCase.nGid) != 0) {
            GTEST_SKIP() << "this user cannot give a file to another user or group (needs root)";
        }
        ASSERT_EQ(chmod(Native(xCase.szName).c_str(), 0666), 0);
        const ino_t nInode = Stat(xCase.szName).st_ino;
        {
            CThreadWithoutCapabilities xUser;
            SaveAs(xCase.szName);
        }
        EXPECT_EQ(m_xBoxes.GetCount(), 0);
        EXPECT_EQ(ReadBytes(m_xDir.Path(xCase.szName)), s_szProjectCrLf);
        const struct stat xStat = Stat(xCase.szName);
        EXPECT_EQ(xStat.st_ino, nInode);
        EXPECT_EQ(xStat.st_uid, xCase.nUid);
        EXPECT_EQ(xStat.st_gid, xCase.nGid);
        EXPECT_EQ(xStat.st_mode & 07777, 0666u);
    }
    ExpectNoTemporaryFile();
}

// A full file system: whether the temporary file cannot be made (no inode) or not written (no
// block), or the file must be written in place and has no room to grow, the save is refused
// before the old file changes. Once there is room, the same saves work.
TEST_F(ProjectFileSave, AFullFileSystemKeepsTheOldFile) {
    m_xDir.MakeDir("full");
    CThreadTmpfs xFs(Native("full"), 64, 16);
    if (!xFs.IsMounted()) {
        // An ordinary user may still mount one in a user namespace of its own.
        int nStatus = -1;
        std::string szOutput;
        if (RunCurrentTestInOwnUserNamespace(&nStatus, &szOutput)) {
            EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << szOutput;
            EXPECT_NE(szOutput.find("[  PASSED  ] 1 test."), std::string::npos) << szOutput;
            return;
        }
        GTEST_SKIP() << "no file system of the test's own: " << xFs.Why() << "; " << szOutput;
    }
    BuildProject();
    // A project larger than the old file's one page, so that it needs room of its own.
    HTREEITEM hArea = m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetRootItem());
    m_xDlg.m_Tree->SetItemText(hArea, CString(u"01 - ") + CString(u'a', 2000));
    HTREEITEM hLine = m_xDlg.m_Tree->GetChildItem(hArea);
    m_xDlg.m_Tree->SetItemText(hLine, CString(u"01/02 - ") + CString(u'l', 2000));
    const std::string szOld = "Old\r\n15.15.255\r\n";
    m_xDir.WriteFile("full/p.tvc", szOld);
    m_xDir.WriteFile("full/two.tvc", szOld);
    ASSERT_EQ(link(Native("full/two.tvc").c_str(), Native("full/two-b.tvc").c_str()), 0);

    // Every block taken, then every inode.
    const int hFiller = open(Native("full/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(hFiller, 0);
    const std::string szBlock(4096, 'f');
    while (write(hFiller, szBlock.data(), szBlock.size()) > 0) {
    }
    close(hFiller);
    int nInodes = 0;
    for (;; ++nInodes) {
        int hFile =
            open(Native("full/i" + std::to_string(nInodes)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (hFile < 0) break;
        close(hFile);
    }
    ASSERT_GT(nInodes, 0);

    auto fnExpectKept = [&](const char* szName, const char* szShown) {
        ASSERT_EQ(m_xBoxes.GetCount(), 1);
        EXPECT_EQ(Box(0), Refusal(szShown, ENOSPC));
        EXPECT_EQ(ReadBytes(m_xDir.Path(szName)), szOld);
        EXPECT_TRUE(m_xDlg.m_bModified);
        ExpectNoTemporaryFile("full");
    };
    // No inode for the temporary file.
    SaveAs("full/p.tvc");
    fnExpectKept("full/p.tvc", "p.tvc");
    // An inode but no block: the temporary file is made, cannot be written, and goes again.
    std::filesystem::remove(Native("full/i0"));
    SaveAs("full/p.tvc");
    fnExpectKept("full/p.tvc", "p.tvc");
    // In place, with no room to grow.
    SaveAs("full/two.tvc");
    fnExpectKept("full/two-b.tvc", "two.tvc");

    std::filesystem::remove(Native("full/filler"));
    for (const char* szName : {"full/p.tvc", "full/two.tvc"}) {
        SCOPED_TRACE(szName);
        m_xDlg.m_bModified = TRUE;
        SaveAs(szName);
        EXPECT_EQ(m_xBoxes.GetCount(), 0);
        EXPECT_GT(ReadBytes(m_xDir.Path(szName)).size(), 4096u);
        EXPECT_FALSE(m_xDlg.m_bModified);
    }
    EXPECT_EQ(ReadBytes(m_xDir.Path("full/two-b.tvc")), ReadBytes(m_xDir.Path("full/two.tvc")));
}

// A write in place that fails after the file was changed (here at the file-size limit) puts
// the old project back byte for byte; the box says why, and the tree stays unsaved.
TEST_F(ProjectFileSave, AFailedWriteInPlaceKeepsTheOldFile) {
    BuildProject();
    const std::string szOld = "Old\r\n" + std::string(100, 'o') + "\r\n15.15.255\r\n";
    m_xDir.WriteFile("a.tvc", szOld);
    ASSERT_EQ(link(Native("a.tvc").c_str(), Native("b.tvc").c_str()), 0);
    {
        CFileSizeLimit xLimit(20);
        ASSERT_TRUE(xLimit.IsSet());
        SaveAs("a.tvc");
    }

    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(Box(0), Refusal("a.tvc", EFBIG));
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONERROR);
    EXPECT_TRUE(m_xDlg.m_bModified);
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "");
    EXPECT_EQ(ReadBytes(m_xDir.Path("b.tvc")), szOld);

    SaveAs("a.tvc");
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(ReadBytes(m_xDir.Path("b.tvc")), s_szProjectCrLf);
}

}  // namespace
