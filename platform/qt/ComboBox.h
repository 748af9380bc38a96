#pragma once
// The combo box of a dialog template (CBS_DROPDOWN: an editable field over the list). Its
// selection moves, and the dialog hears of a pick, only by a deliberate act, as on Windows:
// an entry picked from the list, the arrow keys, or the wheel while the box holds the focus.
// A wheel turned while the pointer merely passes over the box goes to the window behind it
// and does not take the focus; text typed into the field stays text and selects no entry.

#include "platform/Types.h"

#include <QComboBox>

class CComboBox : public QComboBox {
public:
    CComboBox(QWidget* pParent, DWORD dwStyle);

protected:
    void wheelEvent(QWheelEvent* pEvent) override;
};
