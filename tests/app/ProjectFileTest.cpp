// Project files: Save As writes the tree in the ANSI code page with CR LF and replaces the
// target only when everything was written; Open reads it back (CR LF or LF), refuses bad
// lines with the syntax-error box; New and Open ask about unsaved changes.
#include "app/AddrTreeDlg.h"

#include "platform/FileDialogScript.h"
#include "platform/MessageBoxScript.h"
#include "platform/WindowMessages.h"
#include "platform/qt/WindowText.h"
#include "app/AddrTreeItem.h"
#include "res/Resource.h"
#include "tests/app/AppTestKit.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

std::vector<std::string> TreeLines(CTreeCtrl* pTree) {
    std::vector<std::string> xLines;
    std::function<void(HTREEITEM, int)> fnAdd = [&](HTREEITEM hItem, int nLevel) {
        for (; hItem != nullptr; hItem = pTree->GetNextSiblingItem(hItem)) {
            xLines.push_back(std::string(static_cast<size_t>(nLevel), ' ') + U8(pTree->GetItemText(hItem)));
            fnAdd(pTree->GetChildItem(hItem), nLevel + 1);
        }
    };
    fnAdd(pTree->GetRootItem(), 0);
    return xLines;
}

std::string ReadBytes(const CString& szPath) {
    std::ifstream xFile(PathToNative(szPath), std::ios::binary);
    std::stringstream x;
    x << xFile.rdbuf();
    return x.str();
}

// The project of the tests, as the file holds it (Windows-1250: "ě" is 0xEC, "ř" 0xF8).
const char s_szProjectCrLf[] =
    "Projekt \xF8\xEC\r\n"
    "01 - area\r\n"
    "01/02 - line\r\n"
    "01/02/003 - Sv\xECtlo - A [EIS1] *\r\n"
    "01/02/004 - device [EIS5]\r\n"
    "02 - area\r\n"
    "02/00 - line\r\n"
    "02/00/000 - device [EIS15]\r\n"
    "01.02.003\r\n";

const std::vector<std::string> s_xProjectTree = {
    "Projekt řě",
    " 01 - area",
    "  01/02 - line",
    "   01/02/003 - Světlo - A [EIS1] *",
    "   01/02/004 - device [EIS5]",
    " 02 - area",
    "  02/00 - line",
    "   02/00/000 - device [EIS15]",
};

const std::vector<std::string> s_xEmptyTree = {"Group Addresses"};

class ProjectFile : public CAppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_xDlg.Create());
        m_xBoxes.Clear();
    }
    void Command(int nId) { m_xDlg.SendMessage(WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), 0); }
    // Opens the file through the File menu.
    void Open(const std::string& szName) {
        m_xFiles.PlanPath(m_xDir.Path(szName));
        Command(ID_FILE_OPENTREE);
    }
    // The test project, built as Receive and editing build it.
    void BuildProject() {
        m_xDlg.m_nFWVers = 0x300;
        m_xDlg.m_Tree->SetItemText(m_xDlg.m_Tree->GetRootItem(), u"Projekt řě");
        ASSERT_TRUE(m_xDlg.AddGroupAddr(2, 0, 0, 15, 0));
        ASSERT_TRUE(m_xDlg.AddGroupAddr(1, 2, 4, 5, 0));
        ASSERT_TRUE(m_xDlg.AddGroupAddr(1, 2, 3, 1, 1));
        m_xDlg.WalkTree(WALK_SORT);
        HTREEITEM hArea = m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetRootItem());
        HTREEITEM hDevice = m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetChildItem(hArea));
        m_xDlg.m_Tree->SetItemText(hDevice, u"01/02/003 - Světlo - A [EIS1] *");
        m_xDlg.m_szPhysAddr = u"01.02.003";
        m_xDlg.m_bModified = TRUE;
    }

    CTestTempDir m_xDir;
    CMessageBoxScript m_xBoxes;
    CFileDialogScript m_xFiles;
    CAddrTreeDlg m_xDlg;
};

TEST_F(ProjectFile, SaveAndOpenRoundTripInTheAnsiCodePage) {
    BuildProject();
    m_xFiles.PlanPath(m_xDir.Path("projekt.tvc"));
    Command(ID_FILE_SAVETREEAS);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);  // Save As never asks
    ASSERT_EQ(m_xFiles.GetCount(), 1);
    CFileDialogShown xReq = m_xFiles.GetAt(0);
    EXPECT_FALSE(xReq.bOpen);
    EXPECT_EQ(U8(xReq.szDefExt), "tvc");
    ASSERT_EQ(xReq.xFilters.size(), 2u);
    EXPECT_EQ(U8(xReq.xFilters[0].szName), "Configuration files (*.tvc)");
    EXPECT_EQ(U8(xReq.xFilters[1].szPattern), "*.*");
    EXPECT_EQ(xReq.dwFlags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);

    EXPECT_EQ(ReadBytes(m_xDir.Path("projekt.tvc")), s_szProjectCrLf);
    EXPECT_FALSE(std::filesystem::exists(PathToNative(m_xDir.Path("projekt.tvc.tmp"))));
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "projekt.tvc");
    EXPECT_FALSE(m_xDlg.m_bModified);

    Command(ID_FILE_NEWTREE);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "15.15.255");

    Open("projekt.tvc");
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(U8(m_xFiles.GetAt(1).szFileName), "");  // New emptied the name
    EXPECT_TRUE(m_xFiles.GetAt(1).bOpen);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xProjectTree);
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "01.02.003");
    EXPECT_EQ(U8(m_xDlg.GetDlgItemText(IDC_EDIT_PHYSADDR)), "01.02.003");
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 3);
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "projekt.tvc");
    EXPECT_FALSE(m_xDlg.m_bModified);
    EXPECT_TRUE(m_xDlg.m_Tree->GetRootItem()->isExpanded());
    // The EIS number comes back from the text into the item data.
    HTREEITEM hArea = m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetRootItem());
    HTREEITEM hDevice = m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetChildItem(hArea));
    EXPECT_EQ(m_xDlg.m_Tree->GetItemData(m_xDlg.m_Tree->GetNextSiblingItem(hDevice)), 5u);
}

TEST_F(ProjectFile, LineFeedsAloneUnsortedAndALastLineWithoutEnd) {
    // LF alone; items out of order are sorted; the last line has no line end and is taken whole.
    m_xDir.WriteFile("lf.tvc", "P\n02 - b\n02/01 - l\n02/01/009 - z [EIS2]\n02/01/001 - a [EIS3]\n01 - a\n00.01.002");
    Open("lf.tvc");
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree),
              (std::vector<std::string>{"P", " 01 - a", " 02 - b", "  02/01 - l", "   02/01/001 - a [EIS3]",
                                        "   02/01/009 - z [EIS2]"}));
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "00.01.002");
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 2);
}

TEST_F(ProjectFile, SyntaxErrorsGiveAnEmptyTreeWithTheFileName) {
    const std::string szLong(3000, 'x');
    const struct {
        const char* szName;
        std::string szBytes;
    } axCases[] = {
        {"empty-line", "P\r\n01 - a\r\n\r\n15.15.255\r\n"},
        {"trailing-empty-line", "P\r\n15.15.255\r\n\r\n"},
        {"dash-at-4", "P\r\n001 - a\r\n"},
        {"dash-at-9", "P\r\n01 - a\r\n01/02 - l\r\n01/02/03 - d [EIS1]\r\n"},
        {"dash-beyond-10", "P\r\n01 - a\r\n01/02 - l\r\n01/02/0003 - d [EIS1]\r\n"},
        {"device-without-eis", "P\r\n01 - a\r\n01/02 - l\r\n01/02/003 - d\r\n"},
        {"device-with-negative-eis", "P\r\n01 - a\r\n01/02 - l\r\n01/02/003 - d [EIS-1]\r\n"},
        {"device-before-line", "P\r\n01 - a\r\n01/02/003 - d [EIS1]\r\n"},
        {"line-before-area", "P\r\n01/02 - l\r\n"},
        {"short-phys-addr", "P\r\n15.15.25\r\n"},
        {"no-dot", "P\r\n151525500\r\n"},
        {"nul-byte", std::string("P\r\n01 - a\0b\r\n", 12)},
        {"long-line", "P\r\n01 - " + szLong + "\r\n"},
    };
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szName);
        m_xBoxes.Clear();
        // The file dialog gives a name without an extension the default one.
        const std::string szFile = std::string(xCase.szName) + ".tvc";
        m_xDir.WriteFile(szFile, xCase.szBytes);
        Open(xCase.szName);
        ASSERT_EQ(m_xBoxes.GetCount(), 1);
        EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Syntax error while reading from file \"" + szFile + "\"!");
        EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Error");
        EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONERROR);
        EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);
        EXPECT_EQ(U8(m_xDlg.m_szFileName), szFile);
        EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 0);
    }

    // A line item before any area, also after a load that had areas.
    m_xDir.WriteFile("areas.tvc", "P\r\n01 - a\r\n");
    m_xDir.WriteFile("line-first.tvc", "Q\r\n01/02 - l\r\n");
    m_xBoxes.Clear();
    Open("areas");
    Open("line-first");
    EXPECT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);

    // Odd but accepted: a nine-character line with a dot, and a device under the last line
    // even after an area came between.
    m_xDir.WriteFile("odd.tvc", "P\r\n01 - a\r\n01/02 - l\r\n02 - b\r\n01/02/003 - d [EIS1]\r\nab.cd.efg\r\n");
    m_xBoxes.Clear();
    Open("odd");
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "ab.cd.efg");
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree),
              (std::vector<std::string>{"P", " 01 - a", "  01/02 - l", "   01/02/003 - d [EIS1]", " 02 - b"}));
}

TEST_F(ProjectFile, MissingOrEmptyFileGivesAnUnnamedEmptyTree) {
    Open("missing.tvc");
    ASSERT_EQ(m_xBoxes.GetCount(), 2);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "File \"missing.tvc\" can't be opened because it doesn't exist!");
    EXPECT_EQ(U8(m_xBoxes.GetAt(1).szText),
              "Syntax error while reading from file \"missing.tvc\"! It contains empty address tree!");
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "");

    m_xBoxes.Clear();
    m_xDir.WriteFile("empty.tvc", "");
    Open("empty.tvc");
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Syntax error while reading from file \"empty.tvc\"! It contains empty address tree!");
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "");
}

TEST_F(ProjectFile, UnsavedChangesAreAskedAboutByOpenAndNew) {
    BuildProject();
    // Cancel keeps everything and shows no file dialog.
    m_xBoxes.PlanAnswer(IDCANCEL);
    Command(ID_FILE_OPENTREE);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Address Tree \"Projekt řě\" wasn't save. Press OK for continue but it will be lost.");
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Query");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONINFORMATION | MB_OKCANCEL);
    EXPECT_EQ(m_xFiles.GetCount(), 0);
    EXPECT_TRUE(m_xDlg.m_bModified);

    // OK and then Cancel in the file dialog: the flag is gone, the tree stays.
    m_xBoxes.PlanAnswer(IDOK);
    m_xFiles.PlanCancel();
    Command(ID_FILE_OPENTREE);
    EXPECT_EQ(m_xFiles.GetCount(), 1);
    EXPECT_FALSE(m_xDlg.m_bModified);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xProjectTree);

    m_xDlg.m_bModified = TRUE;
    m_xBoxes.Clear();
    m_xBoxes.PlanAnswer(IDCANCEL);
    Command(ID_FILE_NEWTREE);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Address tree \"Projekt řě\" wasn't saved. Press OK to discard changes.");
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xProjectTree);
    m_xBoxes.PlanAnswer(IDOK);
    Command(IDC_CMD_FILENEW);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xEmptyTree);
    EXPECT_FALSE(m_xDlg.m_bModified);
}

TEST_F(ProjectFile, AFailedSaveKeepsTheOldFile) {
    const std::string szOld = "Old\r\n15.15.255\r\n";
    m_xDir.WriteFile("keep.tvc", szOld);
    BuildProject();

    // A line longer than a project line may be is refused before anything is replaced.
    m_xDlg.m_Tree->SetItemText(m_xDlg.m_Tree->GetRootItem(), CString(u'x', 3000));
    m_xFiles.PlanPath(m_xDir.Path("keep.tvc"));
    Command(IDC_CMD_FILESAVEAS);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText).substr(0, 11), "Project \"xx");
    EXPECT_NE(U8(m_xBoxes.GetAt(0).szText).find("\" can't be saved to file \"keep.tvc\"!"), std::string::npos);
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONERROR);
    EXPECT_EQ(ReadBytes(m_xDir.Path("keep.tvc")), szOld);
    EXPECT_TRUE(m_xDlg.m_bModified);
    EXPECT_EQ(m_xDlg.m_hFile, INVALID_HANDLE_VALUE);

    // A write that the file system refuses (here: the file-size limit).
    m_xDlg.m_Tree->SetItemText(m_xDlg.m_Tree->GetRootItem(), u"Projekt");
    struct rlimit xOld;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &xOld), 0);
    struct rlimit xSmall = xOld;
    xSmall.rlim_cur = 20;
    auto pfnOldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &xSmall), 0);
    m_xBoxes.Clear();
    m_xFiles.PlanPath(m_xDir.Path("keep.tvc"));
    Command(IDC_CMD_FILESAVEAS);
    setrlimit(RLIMIT_FSIZE, &xOld);
    std::signal(SIGXFSZ, pfnOldSignal);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Project \"Projekt\" can't be saved to file \"keep.tvc\"!");
    EXPECT_EQ(ReadBytes(m_xDir.Path("keep.tvc")), szOld);
    EXPECT_FALSE(std::filesystem::exists(PathToNative(m_xDir.Path("keep.tvc.tmp"))));
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "");

    // A folder that does not exist.
    m_xBoxes.Clear();
    m_xFiles.PlanPath(m_xDir.Path("no-such-dir/p.tvc"));
    Command(IDC_CMD_FILESAVEAS);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Project \"Projekt\" can't be saved to file \"p.tvc\"!");

    // And then it works, replacing the old file.
    m_xBoxes.Clear();
    m_xFiles.PlanPath(m_xDir.Path("keep.tvc"));
    Command(IDC_CMD_FILESAVEAS);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(ReadBytes(m_xDir.Path("keep.tvc")).substr(0, 9), "Projekt\r\n");
    EXPECT_FALSE(m_xDlg.m_bModified);
}

}  // namespace
