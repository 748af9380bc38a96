#pragma once
// Dialog data exchange: binding members to the dialog's controls. A failing exchange sets
// m_bFail; the exchanges after it do nothing, and UpdateData returns FALSE.

#include "platform/Debug.h"
#include "platform/Types.h"
#include "platform/qt/Dialog.h"

class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    void Fail() { m_bFail = TRUE; }

    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
    BOOL m_bFail = FALSE;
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
