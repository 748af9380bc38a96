#pragma once
// The text of a window or control, as Windows gives it: a window's title, a label's,
// button's or edit field's text, a group box's title, a combo box's edit text.

#include "platform/CString.h"

class QWidget;

void SetWindowText(QWidget* pWnd, const CString& szText);
CString GetWindowText(const QWidget* pWnd);
