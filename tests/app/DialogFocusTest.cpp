// Keyboard focus in dialogs built from templates: Tab visits the controls with a tab stop in
// template order and no others; a click focuses any control that can hold the focus.
#include "platform/qt/Dialog.h"
#include "res/Resource.h"
#include "res/Resources.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// What a user can put the focus on, by Tab or by a click: not texts, frames, pictures or bars.
bool CanHoldFocus(const DLG_ITEM& xItem) {
    switch (xItem.nKind) {
        case DLGK_EDIT:
        case DLGK_BUTTON:
        case DLGK_CHECKBOX:
        case DLGK_COMBOBOX:
        case DLGK_LISTBOX:
        case DLGK_TREEVIEW:
            return true;
        case DLGK_UPDOWN:
            return (xItem.dwStyle & UDS_ARROWKEYS) != 0;
        default:
            return false;
    }
}

// The template control that holds the window's focus (the focus may sit in a part of it, such
// as a combo box's field), or null.
QWidget* FocusedControl(QDialog* pWindow, const std::vector<QWidget*>& xControls) {
    for (QWidget* p = pWindow->focusWidget(); p != nullptr; p = p->parentWidget()) {
        for (QWidget* pControl : xControls) {
            if (p == pControl) return pControl;
        }
    }
    return nullptr;
}

void PressTab(QDialog* pWindow) {
    QWidget* pTarget = pWindow->focusWidget() != nullptr ? pWindow->focusWidget() : pWindow;
    QKeyEvent xPress(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(pTarget, &xPress);
    QKeyEvent xRelease(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(pTarget, &xRelease);
}

// A press in the middle of the control, through the window system as a user's click comes (Qt
// gives the focus only for those), released outside it so that no button is clicked.
void PressWithTheMouse(QWidget* pControl) {
    QPoint xMiddle = pControl->rect().center();
    QWidget* pTarget = pControl->childAt(xMiddle);
    if (pTarget == nullptr) pTarget = pControl;
    QTest::mousePress(pTarget, Qt::LeftButton, Qt::NoModifier, pTarget->mapFrom(pControl, xMiddle));
    QTest::mouseRelease(pTarget, Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));
}

TEST(DialogFocus, TabFollowsTheTemplatesTabStopsAndAClickStillFocuses) {
    for (UINT nId : {IDD_ABOUTBOX, IDD_ADDRTREE_DIALOG, IDD_ADDR_DIALOG, IDD_FIRMWARE_DIALOG}) {
        const DLG_TEMPLATE* pTemplate = FindDialogTemplate(nId);
        ASSERT_NE(pTemplate, nullptr) << nId;
        CDialog xDlg(nId);
        ASSERT_TRUE(xDlg.Create());
        QDialog* pWindow = xDlg.GetWindowWidget();
        pWindow->show();
        pWindow->activateWindow();
        QApplication::processEvents();

        // The named controls (the unnamed IDC_STATIC ones cannot hold the focus), and the tab stops.
        std::vector<QWidget*> xControls;
        std::vector<const DLG_ITEM*> xTabStops;
        for (int i = 0; i < pTemplate->nItems; ++i) {
            const DLG_ITEM& xItem = pTemplate->pItems[i];
            QWidget* pControl = xItem.nId == IDC_STATIC ? nullptr : xDlg.GetDlgItem(xItem.nId);
            if (xItem.nId != IDC_STATIC) {
                ASSERT_NE(pControl, nullptr) << nId << "/" << xItem.nId;
                xControls.push_back(pControl);
            }
            if ((xItem.dwStyle & WS_TABSTOP) != 0) {
                ASSERT_TRUE(CanHoldFocus(xItem)) << nId << "/" << xItem.nId << " has a tab stop it cannot use";
                xTabStops.push_back(&xItem);
            }
        }
        ASSERT_FALSE(xTabStops.empty()) << nId;

        // One round of Tab from the first tab stop comes back to it through every other one, in
        // template order.
        xDlg.GetDlgItem(xTabStops[0]->nId)->setFocus(Qt::TabFocusReason);
        for (size_t n = 1; n <= xTabStops.size(); ++n) {
            PressTab(pWindow);
            const DLG_ITEM& xWant = *xTabStops[n % xTabStops.size()];
            QWidget* pFocused = FocusedControl(pWindow, xControls);
            ASSERT_EQ(pFocused, xDlg.GetDlgItem(xWant.nId))
                << nId << ": Tab " << n << " should reach " << xWant.nId << ", reached "
                << (pFocused != nullptr ? pFocused->objectName().toStdString() : "nothing");
        }

        // A click takes the focus to any control that can hold it, tab stop or not, and leaves it
        // where it was on one that cannot.
        for (int i = 0; i < pTemplate->nItems; ++i) {
            const DLG_ITEM& xItem = pTemplate->pItems[i];
            if (xItem.nId == IDC_STATIC) continue;
            QWidget* pControl = xDlg.GetDlgItem(xItem.nId);
            QWidget* pBefore = xDlg.GetDlgItem(xTabStops[0]->nId);
            if (pBefore == pControl) pBefore = xDlg.GetDlgItem(xTabStops.back()->nId);
            pBefore->setFocus(Qt::OtherFocusReason);
            PressWithTheMouse(pControl);
            EXPECT_EQ(FocusedControl(pWindow, xControls), CanHoldFocus(xItem) ? pControl : pBefore)
                << nId << "/" << xItem.nId << " clicked";
        }
        xDlg.DestroyWindow();
    }
}

}  // namespace
