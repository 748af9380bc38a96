#pragma once
// The main dialog with an empty project for the tests that edit the tree by hand: items put
// straight into the tree as a loaded project has them, selection, commands as clicks, and the
// message boxes they show.

#include "platform/MessageBoxScript.h"
#include "app/AddrTreeDlg.h"
#include "app/AddrTreeItem.h"
#include "res/Resource.h"
#include "tests/app/AppTestKit.h"

#include <QAbstractButton>
#include <QDialog>

#include <string>
#include <vector>

class CTreeEditTest : public CAppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_xDlg.Create());
        m_xDlg.GetWindowWidget()->show();
        // Nothing answers on the test's ports: the start-up open reported its failure.
        m_xBoxes.Clear();
        m_xDlg.m_nAddrCount = 100;
        m_xDlg.m_bModified = FALSE;
    }

    CTreeCtrl* Tree() { return m_xDlg.m_Tree; }
    HTREEITEM Root() { return Tree()->GetRootItem(); }

    // Puts an item straight into the tree, as a loaded project would have it.
    HTREEITEM Put(HTREEITEM hParent, const char16_t* szText, int nImage, int nData = 0) {
        HTREEITEM hItem = Tree()->InsertItem(szText, nImage, nImage, hParent, TVI_LAST);
        if (nData != 0) Tree()->SetItemData(hItem, static_cast<DWORD_PTR>(nData));
        if (nImage == TREE_IMAGE_DEVICE) ++m_xDlg.m_nTreeAddrCount;
        return hItem;
    }
    // The child of hParent whose text starts with szStart.
    HTREEITEM Find(HTREEITEM hParent, const char* szStart) {
        for (HTREEITEM h = Tree()->GetChildItem(hParent); h != nullptr; h = Tree()->GetNextSiblingItem(h)) {
            if (U8(Tree()->GetItemText(h)).rfind(szStart, 0) == 0) return h;
        }
        return nullptr;
    }
    std::vector<std::string> Children(HTREEITEM hParent) {
        std::vector<std::string> xTexts;
        for (HTREEITEM h = Tree()->GetChildItem(hParent); h != nullptr; h = Tree()->GetNextSiblingItem(h)) {
            xTexts.push_back(U8(Tree()->GetItemText(h)));
        }
        return xTexts;
    }
    std::string Text(HTREEITEM hItem) { return U8(Tree()->GetItemText(hItem)); }
    void Select(HTREEITEM hItem) { Tree()->SelectItem(hItem); }
    void Click(int nId) { m_xDlg.GetDlgItemAs<QAbstractButton>(nId)->click(); }
    // A command, with the focus elsewhere first so that its return to the tree shows.
    void Command(int nId) {
        m_xDlg.GetDlgItem(IDC_EDIT_IP)->setFocus();
        Click(nId);
    }
    bool TreeFocused() { return m_xDlg.GetWindowWidget()->focusWidget() == Tree(); }
    void ExpectOneError(const char* szText) {
        ASSERT_EQ(m_xBoxes.GetCount(), 1);
        EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), szText);
        EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Error");
        EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_OK | MB_ICONERROR);
    }

    CMessageBoxScript m_xBoxes;
    CAddrTreeDlg m_xDlg;
};
