#pragma once
// What the project-file tests share: the test project, as the tree and as the file holds it,
// and a main dialog with scripted message boxes and file dialogs in a folder of its own.

#include "app/AddrTreeDlg.h"

#include "platform/FileDialogScript.h"
#include "platform/MessageBoxScript.h"
#include "platform/WindowMessages.h"
#include "platform/qt/WindowText.h"
#include "app/AddrTreeItem.h"
#include "res/Resource.h"
#include "tests/app/AppTestKit.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadBytes(const CString& szPath) {
    std::ifstream xFile(PathToNative(szPath), std::ios::binary);
    std::stringstream x;
    x << xFile.rdbuf();
    return x.str();
}

// The project of the tests, as the file holds it (Windows-1250: "ě" is 0xEC, "ř" 0xF8).
inline const char s_szProjectCrLf[] =
    "Projekt \xF8\xEC\r\n"
    "01 - area\r\n"
    "01/02 - line\r\n"
    "01/02/003 - Sv\xECtlo - A [EIS1] *\r\n"
    "01/02/004 - device [EIS5]\r\n"
    "02 - area\r\n"
    "02/00 - line\r\n"
    "02/00/000 - device [EIS15]\r\n"
    "01.02.003\r\n";

inline const std::vector<std::string> s_xProjectTree = {
    "Projekt řě",
    " 01 - area",
    "  01/02 - line",
    "   01/02/003 - Světlo - A [EIS1] *",
    "   01/02/004 - device [EIS5]",
    " 02 - area",
    "  02/00 - line",
    "   02/00/000 - device [EIS15]",
};

inline const std::vector<std::string> s_xEmptyTree = {"Group Addresses"};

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
