// The address-input dialog.
#include "app/AddrDialog.h"

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/UpDownCtrl.h"
#include "platform/qt/WindowText.h"
#include "app/AddrTreeItem.h"
#include "res/Resource.h"

#include <QLineEdit>

CAddrDialog::CAddrDialog(CDialog* pParent)
    : CDialog(IDD_ADDR_DIALOG, pParent),
      m_nNumber(0),
      m_nMax(0),
      m_bNumberReadOnly(FALSE),
      m_bNameReadOnly(FALSE),
      m_Font(DialogFont(u"Tahoma", 11)) {}

CAddrDialog::~CAddrDialog() = default;

// The members are filled before DoModal because OnInitDialog reads them to fill the fields, set
// the arrows' range and disable fields. DoDataExchange then writes the confirmed values back into
// the same members.
INT_PTR CAddrDialog::InputAddr(int* pnNumber, int nMax, CString* pszName, CString szCaption, BOOL bNumberReadOnly,
                               BOOL bNameReadOnly) {
    m_nNumber = pnNumber != nullptr ? *pnNumber : 0;
    m_nMax = nMax;
    m_szName = pszName != nullptr ? *pszName : CString();
    m_szCaption = szCaption;
    m_bNumberReadOnly = bNumberReadOnly;
    m_bNameReadOnly = bNameReadOnly;

    INT_PTR nResult = DoModal();
    if (nResult == IDOK) {
        if (pnNumber != nullptr) *pnNumber = m_nNumber;
        if (pszName != nullptr) *pszName = m_szName;
    }
    return nResult;
}

CString CAddrDialog::FormatNumber(int n) const {
    CString szText;
    // The zero-padding depends on the greatest value. With m_nMax 255, the number 7 shows as
    // "007"; with m_nMax 15, it shows as "07".
    szText.Format(m_nMax > 98 ? u"%03i" : u"%02i", n);
    return szText;
}

std::vector<MSGMAP_ENTRY> CAddrDialog::GetMessageMap() const {
    return {
        MapVScroll(&CAddrDialog::OnVScroll),
        MapNotify(EN_CHANGE, IDC_EDIT_NUMBER, &CAddrDialog::OnNumberChange),
        MapNotify(EN_UPDATE, IDC_EDIT_NUMBER, &CAddrDialog::OnNumberUpdate),
    };
}

void CAddrDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDIT_NAME, m_szName);
    DDX_Text(pDX, IDC_EDIT_NUMBER, m_nNumber);
    // A number out of range is taken as the nearest limit, without a word.
    if (m_nNumber < 0) m_nNumber = 0;
    // For example, with m_nMax 15 a typed 20 is stored as 15 and a typed -3 as 0. The same
    // clamping also runs when the fields are loaded from the members.
    if (m_nNumber > m_nMax) m_nNumber = m_nMax;
    DDV_MaxChars(pDX, m_szName, ADDR_NAME_MAX_CHARS);
    // What the user sees must be what a project file keeps and reads back.
    if (pDX->m_bSaveAndValidate && !pDX->m_bFail && !m_bNameReadOnly) {
        // This check runs only on the saving pass, only when the length check has not already
        // failed, and never for a read-only name. A non-empty refusal text is both the reason
        // shown and the signal to refuse.
        CString szRefusal = AddrNameRefusal(m_szName, GetACP());
        if (!szRefusal.IsEmpty()) {
            AfxMessageBox(szRefusal, MB_OK | MB_ICONEXCLAMATION);
            // The name field gets the focus for the correction.
            pDX->PrepareEditCtrl(IDC_EDIT_NAME);
            // This marks the exchange as failed, so the values are not taken and InputAddr does
            // not report IDOK.
            pDX->Fail();
        }
    }
}

BOOL CAddrDialog::OnInitDialog() {
    CDialog::OnInitDialog();

    // Any of these pointers may be null. Each use below checks for that before touching the
    // control.
    m_pEditNumber = GetDlgItemAs<QLineEdit>(IDC_EDIT_NUMBER);
    m_pSpin = GetDlgItemAs<CUpDownCtrl>(IDC_SPIN_NUMBER);
    m_pEditName = GetDlgItemAs<QLineEdit>(IDC_EDIT_NAME);
    // The pointers go with the window.
    RememberBinding([this] {
        m_pEditNumber = nullptr;
        m_pSpin = nullptr;
        m_pEditName = nullptr;
    });

    if (m_pEditNumber != nullptr) m_pEditNumber->setFont(m_Font);
    if (m_pEditName != nullptr) m_pEditName->setFont(m_Font);

    if (m_pSpin != nullptr) {
        // The arrows' range is the same 0 to m_nMax that DoDataExchange clamps to, so the arrows
        // cannot produce a number that would be changed on confirm.
        m_pSpin->SetRange32(0, m_nMax);
        m_pSpin->SetPos32(m_nNumber);
    }

    ::SetWindowText(m_pEditNumber, FormatNumber(m_nNumber));
    ::SetWindowText(m_pEditName, m_szName);

    // A read-only number disables both the field and the arrows. DoDataExchange still reads the
    // shown number back, so the caller gets it unchanged.
    if (m_bNumberReadOnly) {
        if (m_pEditNumber != nullptr) m_pEditNumber->setEnabled(false);
        if (m_pSpin != nullptr) m_pSpin->setEnabled(false);
    }
    if (m_bNameReadOnly && m_pEditName != nullptr) m_pEditName->setEnabled(false);

    SetWindowText(m_szCaption);
    return TRUE;
}

void CAddrDialog::OnVScroll(UINT /*nSBCode*/, UINT /*nPos*/, QWidget* pScrollBar) {
    // Only this dialog's arrows move the number; scroll messages from any other source are
    // ignored.
    if (m_pSpin == nullptr || pScrollBar != m_pSpin) return;
    // Without a buddy window the control reports an error flag in the high word; the
    // position is the low word.
    SetNumber(static_cast<int>(LOWORD(m_pSpin->GetPos())));
}

void CAddrDialog::SetNumber(int n) {
    // The early return leaves the field untouched when the position has not changed, for example
    // on repeated scroll messages at the same value.
    if (n == m_nNumber) return;
    m_nNumber = n;
    ::SetWindowText(m_pEditNumber, FormatNumber(n));
    // This keeps the arrows in step when SetNumber is called from elsewhere, not only from the
    // arrows themselves.
    if (m_pSpin != nullptr) m_pSpin->SetPos32(n);
}
