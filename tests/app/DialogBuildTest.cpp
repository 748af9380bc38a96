// Dialog templates, menus and images turned into Qt widgets.
#include "platform/qt/Dialog.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/ImageResources.h"
#include "platform/qt/MenuBar.h"
#include "platform/qt/UpDownCtrl.h"
#include "res/Resource.h"
#include "res/Resources.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// Maps a template item's kind to the Qt class the builder must make for it; icon and bitmap items
// are labels as well. Any kind not listed fails the check.
bool IsKind(QWidget* pWidget, DlgItemKind nKind) {
    switch (nKind) {
        case DLGK_STATIC:
        case DLGK_ICON:
        case DLGK_BITMAP:
            return dynamic_cast<QLabel*>(pWidget) != nullptr;
        case DLGK_EDIT:
            return dynamic_cast<QLineEdit*>(pWidget) != nullptr;
        case DLGK_BUTTON:
            return dynamic_cast<QPushButton*>(pWidget) != nullptr;
        case DLGK_CHECKBOX:
            return dynamic_cast<QCheckBox*>(pWidget) != nullptr;
        case DLGK_GROUPBOX:
            return dynamic_cast<QGroupBox*>(pWidget) != nullptr;
        case DLGK_COMBOBOX:
            return dynamic_cast<QComboBox*>(pWidget) != nullptr;
        case DLGK_TREEVIEW:
            return dynamic_cast<QTreeWidget*>(pWidget) != nullptr;
        case DLGK_PROGRESS:
            return dynamic_cast<QProgressBar*>(pWidget) != nullptr;
        case DLGK_UPDOWN:
            return dynamic_cast<CUpDownCtrl*>(pWidget) != nullptr;
        default:
            return false;
    }
}

// Every control of every template exists under its id, is of its kind, and sits where
// its dialog units say with the dialog font's units.
TEST(DialogTemplate, EveryControlBecomesItsWidgetAtItsPlace) {
    // The same four templates are checked here, in the focus test and in the layout test.
    for (UINT nId : {IDD_ABOUTBOX, IDD_ADDRTREE_DIALOG, IDD_ADDR_DIALOG, IDD_FIRMWARE_DIALOG}) {
        const DLG_TEMPLATE* pTemplate = FindDialogTemplate(nId);
        ASSERT_NE(pTemplate, nullptr) << nId;
        CDialog xDlg(nId);
        ASSERT_TRUE(xDlg.Create());
        CDialogUnits xUnits(xDlg.GetWindowWidget()->font());
        EXPECT_GE(xUnits.BaseX(), 4);
        EXPECT_GE(xUnits.BaseY(), 8);
        CRect rcClient;
        xDlg.GetClientRect(&rcClient);
        // The client size is the template's cx and cy turned into pixels with the dialog font's
        // units, as the control rectangles are below.
        EXPECT_EQ(rcClient.Width(), xUnits.ToPixelsX(pTemplate->cx)) << nId;
        EXPECT_EQ(rcClient.Height(), xUnits.ToPixelsY(pTemplate->cy)) << nId;
        for (int i = 0; i < pTemplate->nItems; ++i) {
            const DLG_ITEM& xItem = pTemplate->pItems[i];
            // IDC_STATIC is skipped because several controls can share that id, so a lookup by id
            // cannot pick one.
            if (xItem.nId == IDC_STATIC) continue;
            QWidget* pWidget = xDlg.GetDlgItem(xItem.nId);
            ASSERT_NE(pWidget, nullptr) << nId << "/" << xItem.nId;
            EXPECT_TRUE(IsKind(pWidget, xItem.nKind)) << nId << "/" << xItem.nId;
            QRect xWant = xUnits.ToPixels(xItem.x, xItem.y, xItem.cx, xItem.cy);
            EXPECT_EQ(pWidget->pos(), xWant.topLeft()) << nId << "/" << xItem.nId;
            EXPECT_EQ(pWidget->width(), xWant.width()) << nId << "/" << xItem.nId;
            // A combo box takes the height its style gives it, so only its place and width are
            // compared.
            if (xItem.nKind != DLGK_COMBOBOX) {
                EXPECT_EQ(pWidget->height(), xWant.height()) << nId << "/" << xItem.nId;
            }
        }
        // Once the window is destroyed, a lookup by id must return null and no longer reach the
        // deleted widgets.
        xDlg.DestroyWindow();
        EXPECT_EQ(xDlg.GetDlgItem(pTemplate->pItems[0].nId), nullptr);
    }
}

// The window frame follows the template's style: minimise and maximise boxes only where it has
// them, a fixed size without a sizing border, and the main window a normal top-level window.
TEST(DialogTemplate, WindowFramesFollowTheStyleBits) {
    // Only the main tree dialog is expected to have the sizing border and the minimise and
    // maximise boxes.
    struct {
        UINT nId;
        bool bMainWindow;  // sizing border, minimise and maximise boxes
    } xCases[] = {
        {IDD_ABOUTBOX, false}, {IDD_ADDRTREE_DIALOG, true}, {IDD_ADDR_DIALOG, false}, {IDD_FIRMWARE_DIALOG, false}};
    for (const auto& xCase : xCases) {
        const DLG_TEMPLATE* pTemplate = FindDialogTemplate(xCase.nId);
        ASSERT_NE(pTemplate, nullptr);
        EXPECT_EQ((pTemplate->dwStyle & WS_THICKFRAME) != 0, xCase.bMainWindow) << xCase.nId;
        EXPECT_EQ((pTemplate->dwStyle & WS_MINIMIZEBOX) != 0, xCase.bMainWindow) << xCase.nId;
        EXPECT_EQ((pTemplate->dwStyle & WS_MAXIMIZEBOX) != 0, xCase.bMainWindow) << xCase.nId;
        CDialog xDlg(xCase.nId);
        ASSERT_TRUE(xDlg.Create());
        QDialog* pWindow = xDlg.GetWindowWidget();
        pWindow->show();
        // Processing events after show() makes sure the native window exists before its flags are
        // read.
        QCoreApplication::processEvents();
        // What the window system is asked for.
        ASSERT_NE(pWindow->windowHandle(), nullptr);
        Qt::WindowFlags nFlags = pWindow->windowHandle()->flags();
        EXPECT_EQ(nFlags & Qt::WindowType_Mask, xCase.bMainWindow ? Qt::Window : Qt::Dialog) << xCase.nId;
        EXPECT_TRUE(nFlags.testFlag(Qt::WindowTitleHint)) << xCase.nId;
        EXPECT_TRUE(nFlags.testFlag(Qt::WindowCloseButtonHint)) << xCase.nId;
        EXPECT_EQ(nFlags.testFlag(Qt::WindowMinimizeButtonHint), xCase.bMainWindow) << xCase.nId;
        EXPECT_EQ(nFlags.testFlag(Qt::WindowMaximizeButtonHint), xCase.bMainWindow) << xCase.nId;
        QSize xSize = pWindow->size();
        // A sizable window has room to shrink in width and to grow in height. A fixed one has its
        // minimum and maximum equal to its current size, both on the widget and on its native
        // window.
        if (xCase.bMainWindow) {
            EXPECT_LT(pWindow->minimumWidth(), xSize.width());
            EXPECT_GT(pWindow->maximumHeight(), xSize.height());
        } else {
            EXPECT_EQ(pWindow->minimumSize(), xSize) << xCase.nId;
            EXPECT_EQ(pWindow->maximumSize(), xSize) << xCase.nId;
            EXPECT_EQ(pWindow->windowHandle()->maximumSize(), pWindow->windowHandle()->minimumSize()) << xCase.nId;
        }
    }
}

TEST(DialogTemplate, ControlDetailsFollowTheStyleBits) {
    CDialog xDlg(IDD_ADDRTREE_DIALOG);
    ASSERT_TRUE(xDlg.Create());
    EXPECT_EQ(xDlg.GetWindowText(), CString(u"Tavelin"));
    EXPECT_TRUE(xDlg.GetDlgItemAs<QComboBox>(IDC_COMBO_COMPORT)->isEditable());
    EXPECT_TRUE(xDlg.GetDlgItemAs<QLineEdit>(IDC_EDIT_FWVERS)->isReadOnly());
    EXPECT_FALSE(xDlg.GetDlgItemAs<QLineEdit>(IDC_EDIT_IP)->isReadOnly());
    // Right to left places the check box after its text rather than before it.
    EXPECT_EQ(xDlg.GetDlgItemAs<QCheckBox>(IDC_CHECK_REQCONFIRM)->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(xDlg.GetDlgItemText(IDC_GROUP_NETPORT), CString(u"NET port"));
    QProgressBar* pProgress = xDlg.GetDlgItemAs<QProgressBar>(IDC_PROGRESS);
    EXPECT_EQ(pProgress->maximum(), 100);
    // The decorative picture takes its bitmap's size, whatever the template says.
    int nPictures = 0;
    // Unnamed controls carry the object name "-1"; of these, only the label that holds a pixmap is
    // the picture, and exactly one must be found.
    for (QLabel* pLabel : xDlg.GetWindowWidget()->findChildren<QLabel*>(QStringLiteral("-1"))) {
        if (pLabel->pixmap().isNull()) continue;
        EXPECT_EQ(pLabel->size(), QSize(64, 64));
        ++nPictures;
    }
    EXPECT_EQ(nPictures, 1);
    // The combo box is editable, so it takes a text that is not in its list.
    xDlg.SetDlgItemText(IDC_COMBO_COMPORT, CString(u"/dev/ttyUSB0"));
    EXPECT_EQ(xDlg.GetDlgItemText(IDC_COMBO_COMPORT), CString(u"/dev/ttyUSB0"));

    CDialog xAbout(IDD_ABOUTBOX);
    ASSERT_TRUE(xAbout.Create());
    EXPECT_TRUE(xAbout.GetDlgItemAs<QPushButton>(IDOK)->isDefault());
    // The first unnamed label of the about box holds the program icon at 32 by 32.
    QLabel* pIcon = xAbout.GetWindowWidget()->findChild<QLabel*>(QStringLiteral("-1"));
    ASSERT_NE(pIcon, nullptr);
    EXPECT_EQ(pIcon->pixmap().size(), QSize(32, 32));
}

TEST(DialogTemplate, MenuItemsCarryTheirIdsAndTexts) {
    CDialog xDlg(IDD_ADDRTREE_DIALOG);
    ASSERT_TRUE(xDlg.Create());
    QMenuBar* pMenu = xDlg.GetMenu();
    ASSERT_NE(pMenu, nullptr);
    // The menu bar has three top-level menus. FindMenuItem then finds each item by its id,
    // whichever menu holds it.
    ASSERT_EQ(pMenu->actions().size(), 3);
    EXPECT_EQ(pMenu->actions()[0]->text(), QStringLiteral("&File"));
    struct {
        UINT nId;
        const char* szText;
    } xItems[] = {{ID_FILE_NEWTREE, "&New"},
                  {ID_FILE_OPENTREE, "&Open..."},
                  {ID_FILE_SAVETREEAS, "&Save As..."},
                  {ID_APP_EXIT, "E&xit"},
                  {ID_TOOLS_UPLOADFIRMWARE, "Upload firmware..."},
                  {ID_APP_ABOUT, "&About program..."}};
    for (const auto& xItem : xItems) {
        QAction* pAction = FindMenuItem(pMenu, xItem.nId);
        ASSERT_NE(pAction, nullptr) << xItem.nId;
        EXPECT_EQ(pAction->text(), QString::fromUtf8(xItem.szText));
    }
    // The client area starts below the menu.
    EXPECT_GE(xDlg.GetWindowWidget()->height(), pMenu->height());
}

// An id with no template makes Create fail, DoModal return -1, and leaves no window handle.
TEST(DialogTemplate, MissingTemplateFails) {
    CDialog xDlg(4242);
    EXPECT_FALSE(xDlg.Create());
    EXPECT_EQ(xDlg.DoModal(), -1);
    EXPECT_EQ(xDlg.GetSafeHwnd(), nullptr);
}

TEST(Resources, StringsAndImages) {
    // The title string and the main frame string are both "Tavelin". An unknown id gives null and
    // an empty bitmap.
    EXPECT_EQ(CString(FindStringResource(IDS_APP_TITLE)), CString(u"Tavelin"));
    EXPECT_EQ(CString(FindStringResource(IDR_MAINFRAME)), CString(u"Tavelin"));
    EXPECT_EQ(FindStringResource(4242), nullptr);

    EXPECT_EQ(LoadBitmapResource(IDB_TREE_IMAGES).size(), QSize(64, 16));
    EXPECT_EQ(LoadBitmapResource(IDB_PICTURE).size(), QSize(64, 64));
    EXPECT_FALSE(LoadIconResource(IDR_MAINFRAME).isNull());
    EXPECT_EQ(LoadIconResource(IDR_MAINFRAME).pixmap(32, 32).size(), QSize(32, 32));
    EXPECT_TRUE(LoadBitmapResource(4242).isNull());

    // The tree's strip: four 16 x 16 images, magenta see-through, each in its colour.
    CImageList xImages;
    // Before Create, the list has no handle.
    EXPECT_EQ(xImages.GetSafeHandle(), nullptr);
    // The 64 by 16 strip is cut into 16-pixel-wide images, so 64 / 16 gives 4. Magenta becomes
    // transparent, which is why pixel (0, 0) must have alpha 0 while pixel (5, 1) shows each
    // image's own colour.
    ASSERT_TRUE(xImages.Create(IDB_TREE_IMAGES, 16, 2, RGB(255, 0, 255)));
    ASSERT_EQ(xImages.GetImageCount(), 4);
    EXPECT_NE(xImages.GetSafeHandle(), nullptr);
    QRgb xColours[] = {qRgb(0, 0, 0), qRgb(0, 0, 255), qRgb(0, 128, 0), qRgb(255, 0, 0)};
    for (int i = 0; i < 4; ++i) {
        QImage xImage = xImages.GetPixmap(i).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(xImage.size(), QSize(16, 16));
        EXPECT_EQ(qAlpha(xImage.pixel(0, 0)), 0) << i;
        EXPECT_EQ(xImage.pixel(5, 1), xColours[i]) << i;
    }
    // A failed Create with an unknown id leaves the list with no images, even after it held four.
    EXPECT_FALSE(xImages.Create(4242, 16, 2, RGB(255, 0, 255)));
    EXPECT_EQ(xImages.GetImageCount(), 0);
}

}  // namespace
