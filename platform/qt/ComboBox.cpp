#include "platform/qt/ComboBox.h"

#include "platform/WindowStyles.h"

#include <QLineEdit>
#include <QWheelEvent>

CComboBox::CComboBox(QWidget* pParent, DWORD dwStyle) : QComboBox(pParent) {
    // Qt's default (WheelFocus) would hand the focus to the box under a turning wheel first.
    setFocusPolicy(Qt::StrongFocus);
    setMaxVisibleItems(30);
    if ((dwStyle & 0x3) != CBS_DROPDOWN) return;
    setEditable(true);
    // Typed text stays text: Enter adds no item and nothing completes it.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // Qt selects the entry whose text the field holds when Enter is pressed or the field is
    // left, and reports that as a pick; these two signals serve nothing else here.
    QObject::disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    QObject::disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
}

void CComboBox::wheelEvent(QWheelEvent* pEvent) {
    if (!hasFocus()) {
        pEvent->ignore();
        return;
    }
    QComboBox::wheelEvent(pEvent);
}
