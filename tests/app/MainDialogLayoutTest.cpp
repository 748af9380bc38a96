// The main dialog's resizing and scrolling, and the tree's look.
#include "app/AddrTreeDlg.h"

#include "platform/MessageBoxScript.h"
#include "res/Resource.h"
#include "tests/app/AppTestKit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QScrollBar>

#include <algorithm>

namespace {

using MainDialogLayout = CAppTest;

void ResizeClient(CAddrTreeDlg& xDlg, int nClientHeight) {
    CRect rcClient;
    xDlg.GetClientRect(&rcClient);
    QDialog* pWindow = xDlg.GetWindowWidget();
    pWindow->resize(pWindow->width(), pWindow->height() + nClientHeight - rcClient.Height());
    QCoreApplication::processEvents();
}

int ClientHeight(const CAddrTreeDlg& xDlg) {
    CRect rcClient;
    xDlg.GetClientRect(&rcClient);
    return rcClient.Height();
}

void Scroll(CAddrTreeDlg& xDlg, UINT nCode, int nPos = 0) { xDlg.SendMessage(WM_VSCROLL, MAKEWPARAM(nCode, nPos), 0); }

TEST_F(MainDialogLayout, ContentsScrollWhenTheWindowIsLowerThanAtTheStart) {
    CMessageBoxScript xBoxes;
    CAddrTreeDlg xDlg;
    ASSERT_TRUE(xDlg.Create());
    xDlg.GetWindowWidget()->show();
    QCoreApplication::processEvents();
    const int nStartClient = ClientHeight(xDlg);
    const int nWindow = xDlg.m_rectWnd.Height();
    // The window's height includes the menu, so it is more than the client height.
    ASSERT_GT(nWindow, nStartClient);
    EXPECT_EQ(xDlg.m_nScrollPos, 0);
    QWidget* pChange = xDlg.GetDlgItem(IDC_BTN_CHANGEPHYSADDR);
    const int nChangeY = pChange->y();

    ResizeClient(xDlg, nStartClient - 300);
    const int nClient = ClientHeight(xDlg);
    ASSERT_EQ(xDlg.m_nClientHeight, nClient);
    const int nRange = nWindow - nClient;
    ASSERT_GE(nRange, 300);
    QScrollBar* pBar = xDlg.GetWindowWidget()->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(pBar, nullptr);
    EXPECT_TRUE(pBar->isVisible());
    EXPECT_EQ(pBar->pageStep(), nRange / 10);
    EXPECT_EQ(pBar->value(), 0);
    // The tree keeps its width and fills the height.
    EXPECT_EQ(xDlg.m_Tree->geometry(), QRect(10, 10, xDlg.m_rectTree.Width(), nClient - 20));

    Scroll(xDlg, SB_PAGEDOWN);
    EXPECT_EQ(xDlg.m_nScrollPos, nRange / 10);
    EXPECT_EQ(pChange->y(), nChangeY - nRange / 10);
    Scroll(xDlg, SB_LINEDOWN);
    EXPECT_EQ(xDlg.m_nScrollPos, nRange / 10 + nRange / 100);
    Scroll(xDlg, SB_THUMBTRACK, 7);  // ignored
    EXPECT_EQ(xDlg.m_nScrollPos, nRange / 10 + nRange / 100);
    Scroll(xDlg, SB_THUMBPOSITION, 7);
    EXPECT_EQ(xDlg.m_nScrollPos, 7);
    EXPECT_EQ(pBar->value(), 7);
    EXPECT_EQ(pChange->y(), nChangeY - 7);
    Scroll(xDlg, SB_PAGEUP);  // stops at the top
    EXPECT_EQ(xDlg.m_nScrollPos, 0);
    EXPECT_EQ(pChange->y(), nChangeY);
    Scroll(xDlg, SB_LINEUP);
    EXPECT_EQ(xDlg.m_nScrollPos, 0);
    for (int i = 0; i < 20; ++i) Scroll(xDlg, SB_PAGEDOWN);  // stops at the end of the range
    EXPECT_EQ(xDlg.m_nScrollPos, nRange);

    // Back at the starting size: a small range is left, and the contents are back in place.
    ResizeClient(xDlg, nStartClient);
    EXPECT_EQ(ClientHeight(xDlg), nStartClient);
    EXPECT_EQ(xDlg.m_nScrollPos, 0);
    EXPECT_EQ(pChange->y(), nChangeY);
    // The thumb reaches the range less the page, as on Windows.
    const int nSmallRange = nWindow - nStartClient;
    EXPECT_EQ(pBar->maximum(), nSmallRange - std::max(nSmallRange / 10 - 1, 0));
    EXPECT_EQ(xDlg.m_Tree->geometry(), QRect(10, 10, xDlg.m_rectTree.Width(), nStartClient - 20));
}

int CountPixels(const QImage& xImage, QRgb nColor) {
    int nCount = 0;
    for (int y = 0; y < xImage.height(); ++y) {
        for (int x = 0; x < xImage.width(); ++x) nCount += (xImage.pixel(x, y) & 0xFFFFFF) == (nColor & 0xFFFFFF);
    }
    return nCount;
}

TEST_F(MainDialogLayout, TreeLookAndNewTrees) {
    CMessageBoxScript xBoxes;
    CAddrTreeDlg xDlg;
    ASSERT_TRUE(xDlg.Create());
    CTreeCtrl* pTree = xDlg.m_Tree;
    EXPECT_EQ(pTree->GetBkColor(), RGB(255, 255, 255));
    EXPECT_EQ(pTree->GetTextColor(), RGB(0, 0, 255));
    EXPECT_EQ(pTree->GetLineColor(), RGB(255, 0, 0));
    EXPECT_EQ(pTree->GetImageList(TVSIL_NORMAL), &xDlg.m_ImageList);
    EXPECT_EQ(xDlg.m_ImageList.GetImageCount(), 4);
    HTREEITEM hRoot = pTree->GetRootItem();
    ASSERT_NE(hRoot, nullptr);
    int nImage = -1;
    int nSelected = -1;
    pTree->GetItemImage(hRoot, nImage, nSelected);
    EXPECT_EQ(nImage, 0);
    EXPECT_EQ(nSelected, 0);
    EXPECT_FALSE(pTree->topLevelItem(0)->icon(0).isNull());

    // Areas, lines and devices in their images, joined by red lines.
    HTREEITEM hArea = pTree->InsertItem(u"01 - area", 1, 1, hRoot);
    HTREEITEM hLine = pTree->InsertItem(u"01/02 - line", 2, 2, hArea);
    pTree->InsertItem(u"01/02/003 - device [EIS1] *", 3, 3, hLine);
    pTree->InsertItem(u"01/02/004 - device [EIS5]", 3, 3, hLine);
    pTree->InsertItem(u"02 - area", 1, 1, hRoot);
    pTree->expandAll();
    xDlg.GetWindowWidget()->show();
    QCoreApplication::processEvents();
    QImage xPicture = pTree->grab().toImage();
    EXPECT_GT(CountPixels(xPicture, qRgb(255, 0, 0)), 40);
    EXPECT_GT(CountPixels(xPicture, qRgb(0, 0, 255)), 40);
    EXPECT_TRUE(SavePicture(pTree, "tree-look.png"));

    // A new tree after emptying: its name or the default one, and a clean state.
    xDlg.m_bModified = TRUE;
    xDlg.m_nTreeAddrCount = 3;
    xDlg.m_szFileName = u"old.tvc";
    xDlg.m_szPhysAddr = u"01.01.001";
    pTree->DeleteAllItems();
    EXPECT_EQ(U8(xDlg.GetTreeName()), "");
    xDlg.NewAddrTree(u"Building A");
    EXPECT_EQ(U8(xDlg.GetTreeName()), "Building A");
    EXPECT_EQ(pTree->GetCount(), 1u);
    EXPECT_FALSE(xDlg.m_bModified);
    EXPECT_EQ(xDlg.m_nTreeAddrCount, 0);
    EXPECT_EQ(U8(xDlg.m_szFileName), "");
    EXPECT_EQ(U8(xDlg.m_szPhysAddr), "15.15.255");
    EXPECT_EQ(U8(xDlg.GetDlgItemText(IDC_EDIT_PHYSADDR)), "15.15.255");
    EXPECT_EQ(xBoxes.GetCount(), 1);  // only the start port's failed open
}

}  // namespace
