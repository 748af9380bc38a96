// The main dialog's EIS list: it shows the selected device's type, a type it does not offer as
// an entry of its own, changes a device only when the user picks an entry, and gives a new
// device the type it shows.
#include "res/Resource.h"
#include "tests/app/AddrInputScript.h"
#include "tests/app/TreeEditTestKit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <string>

namespace {

class EisList : public CTreeEditTest {
protected:
    QComboBox* Combo() { return m_xDlg.m_ComboEis; }
    // The window active, as a user's is, so that the focus moves and leaves as it does for them.
    void Activate() {
        QWidget* pWindow = m_xDlg.GetWindowWidget();
        pWindow->activateWindow();
        QApplication::processEvents();
        ASSERT_TRUE(pWindow->isActiveWindow());
    }
    // One notch of the wheel over the middle of the list, delivered as the window system
    // delivers it: to the part under the pointer, giving the focus as the focus policies say.
    void Wheel(int nDelta) {
        QPoint xMiddle = Combo()->rect().center();
        QWidget* pTarget = Combo()->childAt(xMiddle);
        if (pTarget == nullptr) pTarget = Combo();
        QPointF xPos = pTarget->mapFrom(Combo(), xMiddle);
        QWheelEvent xWheel(xPos, pTarget->mapToGlobal(xPos), QPoint(), QPoint(0, nDelta), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
        // Straight to notify, as QtTest sends its input: sendEvent would mark it as the
        // program's own event, which Qt neither propagates nor lets give the focus.
        QSpontaneKeyEvent::setSpontaneous(&xWheel);
        QApplication::instance()->notify(pTarget, &xWheel);
    }
    // Opens the list and clicks entry nIndex.
    void Pick(int nIndex) {
        Combo()->showPopup();
        QAbstractItemView* pView = Combo()->view();
        QRect xRect = pView->visualRect(pView->model()->index(nIndex, 0));
        ASSERT_TRUE(xRect.isValid());
        QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, xRect.center());
        EXPECT_FALSE(pView->isVisible());
    }
};

TEST_F(EisList, SelectingAnItemShowsItsTypeAndMark) {
    HTREEITEM hArea = Put(Root(), u"01 - area", TREE_IMAGE_AREA);
    HTREEITEM hLine = Put(hArea, u"01/02 - line", TREE_IMAGE_LINE);
    HTREEITEM hMarked = Put(hLine, u"01/02/003 - a [EIS7] *", TREE_IMAGE_DEVICE, 7);
    HTREEITEM hPlain = Put(hLine, u"01/02/004 - b [EIS12]", TREE_IMAGE_DEVICE, 12);
    HTREEITEM hZero = Put(hLine, u"01/02/005 - c [EIS0]", TREE_IMAGE_DEVICE, 0);
    HTREEITEM hHigh = Put(hLine, u"01/02/006 - d [EIS200]", TREE_IMAGE_DEVICE, 200);

    // A type the list does not offer (a converter's table and a project file may hold any
    // byte) is an entry of its own after the 15 standard ones, selected; it goes once a
    // device of a listed type is selected, and areas and lines keep what the list shows.
    struct CSel {
        int nFWVers;
        HTREEITEM hItem;
        int nIndex;  // the list's selection afterwards
        int nCount;  // its entries
        const char* szText;
        bool bEnabled;
        bool bChecked;
    };
    const CSel aCases[] = {
        {0x0300, hMarked, 6, 15, "EIS7: drive", true, true},
        {0x0300, hPlain, 11, 15, "EIS12: access control", true, false},
        {0x0300, hArea, 11, 15, "EIS12: access control", false, false},
        {0x0300, hZero, 15, 16, "EIS0", true, false},
        {0x0300, hHigh, 15, 16, "EIS200", true, false},
        {0x0300, Root(), 15, 16, "EIS200", false, false},
        {0x0300, hMarked, 6, 15, "EIS7: drive", true, true},
        {0x0205, hMarked, 6, 15, "EIS7: drive", false, false},
        {-1, hPlain, 11, 15, "EIS12: access control", false, false},
    };
    for (const CSel& xCase : aCases) {
        SCOPED_TRACE(Text(xCase.hItem) + " " + std::to_string(xCase.nFWVers));
        m_xDlg.m_nFWVers = xCase.nFWVers;
        Tree()->setCurrentItem(nullptr);
        Select(xCase.hItem);
        EXPECT_EQ(Combo()->currentIndex(), xCase.nIndex);
        EXPECT_EQ(Combo()->count(), xCase.nCount);
        EXPECT_EQ(Combo()->currentText().toStdString(), xCase.szText);
        // The standard entries keep their places.
        EXPECT_EQ(Combo()->itemText(0).toStdString(), "EIS1: switch");
        EXPECT_EQ(Combo()->itemText(14).toStdString(), "EIS15: 14 ASCII character");
        EXPECT_EQ(m_xDlg.m_CheckReqConfirm->isEnabled(), xCase.bEnabled);
        EXPECT_EQ(m_xDlg.m_CheckReqConfirm->isChecked(), xCase.bChecked);
    }
    EXPECT_FALSE(m_xDlg.m_bModified);
}

TEST_F(EisList, ChangingTheTypeRewritesTheDeviceOnly) {
    HTREEITEM hArea = Put(Root(), u"01 - area", TREE_IMAGE_AREA);
    HTREEITEM hLine = Put(hArea, u"01/02 - line", TREE_IMAGE_LINE);
    HTREEITEM hDevice = Put(hLine, u"01/02/003 - a - b [EIS1]", TREE_IMAGE_DEVICE, 1);

    Select(hDevice);
    Combo()->setCurrentIndex(14);
    m_xDlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COMBO_EIS, CBN_SELCHANGE), 0);
    EXPECT_EQ(Text(hDevice), "01/02/003 - a - b [EIS15]");
    EXPECT_EQ(Tree()->GetItemData(hDevice), 15u);
    EXPECT_TRUE(m_xDlg.m_bModified);
    EXPECT_TRUE(TreeFocused());
    // Selected again, the device shows its new type.
    Select(hLine);
    Combo()->setCurrentIndex(0);
    Select(hDevice);
    EXPECT_EQ(Combo()->currentText().toStdString(), "EIS15: 14 ASCII character");

    // On an area or a line nothing changes.
    m_xDlg.m_bModified = FALSE;
    for (HTREEITEM hItem : {Root(), hArea, hLine}) {
        Select(hItem);
        Combo()->setCurrentIndex(3);
        m_xDlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COMBO_EIS, CBN_SELCHANGE), 0);
    }
    EXPECT_EQ(Text(hArea), "01 - area");
    EXPECT_EQ(Text(hLine), "01/02 - line");
    EXPECT_FALSE(m_xDlg.m_bModified);
}

TEST_F(EisList, ATypeTheListDoesNotOfferCanBePickedBack) {
    HTREEITEM hLine = Put(Put(Root(), u"01 - area", TREE_IMAGE_AREA), u"01/02 - line", TREE_IMAGE_LINE);
    struct CDevice {
        const char16_t* szText;
        int nEis;
        const char* szEntry;
        const char* szPicked;  // after the focused wheel turn
    };
    const CDevice aDevices[] = {
        {u"01/02/005 - c [EIS0]", 0, "EIS0", "01/02/005 - c [EIS15]"},
        {u"01/02/006 - d [EIS200] *", 200, "EIS200", "01/02/006 - d [EIS15] *"},
    };
    Activate();
    for (const CDevice& xDevice : aDevices) {
        HTREEITEM hDevice = Put(hLine, xDevice.szText, TREE_IMAGE_DEVICE, xDevice.nEis);
        const std::string szOld = Text(hDevice);
        SCOPED_TRACE(szOld);
        Select(hDevice);
        Tree()->setFocus();
        ASSERT_EQ(Combo()->count(), 16);
        EXPECT_EQ(Combo()->itemText(15).toStdString(), xDevice.szEntry);
        EXPECT_EQ(Combo()->currentIndex(), 15);
        m_xDlg.m_bModified = FALSE;

        // The pointer passing over the list turns nothing, either way.
        Wheel(-120);
        Wheel(120);
        EXPECT_EQ(Text(hDevice), szOld);
        EXPECT_EQ(Tree()->GetItemData(hDevice), static_cast<DWORD_PTR>(xDevice.nEis));
        EXPECT_EQ(Combo()->currentIndex(), 15);
        EXPECT_FALSE(m_xDlg.m_bModified);
        EXPECT_TRUE(TreeFocused());

        // In a list that holds the focus the wheel picks, as the arrow keys do; the entry of
        // the device's own type stays, so picking it gives the type back, as a change.
        Combo()->setFocus();
        Wheel(120);
        EXPECT_EQ(Text(hDevice), xDevice.szPicked);
        EXPECT_EQ(Tree()->GetItemData(hDevice), 15u);
        EXPECT_TRUE(TreeFocused());
        m_xDlg.m_bModified = FALSE;
        Pick(15);
        EXPECT_EQ(Text(hDevice), szOld);
        EXPECT_EQ(Tree()->GetItemData(hDevice), static_cast<DWORD_PTR>(xDevice.nEis));
        EXPECT_TRUE(m_xDlg.m_bModified);
        EXPECT_TRUE(TreeFocused());
    }
}

TEST_F(EisList, TextTypedIntoTheListPicksNothing) {
    HTREEITEM hLine = Put(Put(Root(), u"01 - area", TREE_IMAGE_AREA), u"01/02 - line", TREE_IMAGE_LINE);
    HTREEITEM hDevice = Put(hLine, u"01/02/003 - a [EIS7]", TREE_IMAGE_DEVICE, 7);
    Activate();
    Select(hDevice);
    // An entry's own text typed into the field, left with Enter or for another control.
    for (bool bEnter : {true, false}) {
        SCOPED_TRACE(bEnter ? "Enter" : "focus elsewhere");
        QLineEdit* pField = Combo()->lineEdit();
        pField->setFocus();
        pField->selectAll();
        QTest::keyClicks(pField, "EIS3: time");
        if (bEnter) QTest::keyClick(pField, Qt::Key_Return);
        Tree()->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(Text(hDevice), "01/02/003 - a [EIS7]");
        EXPECT_EQ(Tree()->GetItemData(hDevice), 7u);
        EXPECT_EQ(Combo()->currentIndex(), 6);
        EXPECT_FALSE(m_xDlg.m_bModified);
    }
}

TEST_F(EisList, ANewDeviceGetsTheTypeTheListShows) {
    HTREEITEM hLine = Put(Put(Root(), u"01 - area", TREE_IMAGE_AREA), u"01/02 - line", TREE_IMAGE_LINE);
    HTREEITEM hSeven = Put(hLine, u"01/02/007 - seven [EIS7]", TREE_IMAGE_DEVICE, 7);
    HTREEITEM hHigh = Put(hLine, u"01/02/200 - high [EIS200]", TREE_IMAGE_DEVICE, 200);
    struct CNew {
        HTREEITEM hShown;  // the device selected before its line
        const char* szNumber;
        const char* szShown;
        const char* szText;
        DWORD_PTR nData;
    };
    const CNew aCases[] = {
        {hSeven, "10", "EIS7: drive", "01/02/010 - device [EIS7]", 7},
        {hHigh, "11", "EIS200", "01/02/011 - device [EIS200]", 200},
    };
    for (const CNew& xCase : aCases) {
        SCOPED_TRACE(xCase.szShown);
        Select(xCase.hShown);
        Select(hLine);
        EXPECT_EQ(Combo()->currentText().toStdString(), xCase.szShown);
        CAddrInputScript xInput({AnswerOk(xCase.szNumber)});
        Command(IDC_BTN_NEWADDRESS);
        HTREEITEM hNew = Find(hLine, xCase.szText);
        ASSERT_NE(hNew, nullptr) << ::testing::PrintToString(Children(hLine));
        EXPECT_EQ(Tree()->GetItemData(hNew), xCase.nData);
    }
}

}  // namespace
