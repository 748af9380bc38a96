/*
 * Both functions map a window's text onto the Qt widget types, checked in the same order. A
 * top-level window uses its title; labels, line edits and buttons use their text; group boxes use
 * their title; combo boxes use their edit text or current item; any other widget falls back to the
 * window title. Because the order matches, text that is set reads back the same. The exception is
 * a non-editable combo box with no matching item, which keeps showing its previous item. A null
 * widget is ignored, and reading from one gives an empty string.
 */
#include "platform/qt/WindowText.h"

#include "platform/qt/QtText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

void SetWindowText(QWidget* pWnd, const CString& szText) {
    if (pWnd == nullptr) return;
    QString sz = ToQString(szText);
    // The top-level check comes first, so a top-level label or button gets a title rather than its
    // own text.
    if (pWnd->isWindow()) {
        pWnd->setWindowTitle(sz);
    } else if (auto* pLabel = qobject_cast<QLabel*>(pWnd)) {
        pLabel->setText(sz);
    } else if (auto* pEdit = qobject_cast<QLineEdit*>(pWnd)) {
        pEdit->setText(sz);
    } else if (auto* pButton = qobject_cast<QAbstractButton*>(pWnd)) {
        pButton->setText(sz);
    } else if (auto* pGroup = qobject_cast<QGroupBox*>(pWnd)) {
        pGroup->setTitle(sz);
    } else if (auto* pCombo = qobject_cast<QComboBox*>(pWnd)) {
        if (pCombo->isEditable()) {
            pCombo->setEditText(sz);
        } else {
            // A list without an edit field can only show one of its items.
            int nIndex = pCombo->findText(sz, Qt::MatchFixedString);
            // Qt::MatchFixedString compares without regard to case; with no match the current item
            // stays as it was.
            if (nIndex >= 0) pCombo->setCurrentIndex(nIndex);
        }
    } else {
        pWnd->setWindowTitle(sz);
    }
}

CString GetWindowText(const QWidget* pWnd) {
    if (pWnd == nullptr) return CString();
    if (pWnd->isWindow()) return FromQString(pWnd->windowTitle());
    if (auto* pLabel = qobject_cast<const QLabel*>(pWnd)) return FromQString(pLabel->text());
    if (auto* pEdit = qobject_cast<const QLineEdit*>(pWnd)) return FromQString(pEdit->text());
    if (auto* pButton = qobject_cast<const QAbstractButton*>(pWnd)) return FromQString(pButton->text());
    if (auto* pGroup = qobject_cast<const QGroupBox*>(pWnd)) return FromQString(pGroup->title());
    // currentText gives the edit text of an editable combo box and the selected item's text
    // otherwise.
    if (auto* pCombo = qobject_cast<const QComboBox*>(pWnd)) return FromQString(pCombo->currentText());
    return FromQString(pWnd->windowTitle());
}
