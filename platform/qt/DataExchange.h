#pragma once
// Dialog data exchange: binding members to the dialog's controls, and moving texts and
// numbers between members and edit fields. A failing exchange sets m_bFail; the exchanges
// after it do nothing, and UpdateData returns FALSE.
//
// When the window's values are read back (m_bSaveAndValidate), a text that is not an
// integer or a text that is too long shows the framework's prompt ("Enter an integer.",
// "Enter no more than %1 characters."), the exchange fails, and the focus goes to the field
// last exchanged with its text selected, so the dialog stays open for a correction.

#include "platform/CString.h"
#include "platform/Debug.h"
#include "platform/Types.h"
#include "platform/qt/Dialog.h"

class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    // Marks the exchange failed; while reading back, the last field exchanged gets the focus.
    void Fail();
    // The edit field nId as the field that later checks (DDV_) and failures refer to; null
    // (and the exchange failed) when the dialog has no such control.
    QWidget* PrepareEditCtrl(int nId);

    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
    BOOL m_bFail = FALSE;
    // The field of the last DDX_Text, or null.
    QWidget* m_pLastControl = nullptr;
};

// Binds pControl to control nId of the kind W once, while the window exists.
template <class W>
void DDX_Control(CDataExchange* pDX, int nId, W*& pControl) {
    if (pDX == nullptr || pDX->m_bFail || pControl != nullptr) return;
    pControl = pDX->m_pDlgWnd->template GetDlgItemAs<W>(nId);
    ASSERT(pControl != nullptr);
    if (pControl == nullptr) {
        pDX->Fail();
        return;
    }
    W** ppControl = &pControl;
    pDX->m_pDlgWnd->RememberBinding([ppControl] { *ppControl = nullptr; });
}

// The field's text and szValue.
void DDX_Text(CDataExchange* pDX, int nId, CString& szValue);
// The field's text and nValue as a decimal integer ("%d"). Read back, the text may have
// blanks around an optional sign and digits, and must fit an int; anything else shows
// "Enter an integer." and fails, leaving nValue as it was.
void DDX_Text(CDataExchange* pDX, int nId, int& nValue);
// A text of at most nChars characters. Read back, a longer szValue shows "Enter no more
// than %1 characters." and fails. When the fields are filled, the field of the last
// DDX_Text is limited to nChars characters.
void DDV_MaxChars(CDataExchange* pDX, const CString& szValue, int nChars);

// The reader of DDX_Text for numbers: TRUE and *pnValue when szText is an integer as above.
BOOL ParseDialogInt(const CString& szText, int* pnValue);
