/*
 * Implements the exchange steps used by a dialog's DoDataExchange. PrepareEditCtrl records the
 * field each DDX_Text touches, so a later DDV_MaxChars and Fail act on that field. Writing formats
 * the member into the field; reading back copies or parses the field's text. On a bad value, a
 * prompt from the string resources is shown and Fail sets m_bFail, after which every later
 * DDX_Text and DDV_MaxChars call returns at once.
 */
#include "platform/qt/DataExchange.h"

#include "platform/MessageBox.h"
#include "platform/qt/WindowText.h"
#include "res/Resource.h"
#include "res/Resources.h"

#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace {

// The framework's prompts live with the window layer's resources.
CString Prompt(UINT nId) {
    // An id without a string yields an empty prompt rather than a null text.
    LPCWSTR szText = FindStringResource(nId);
    return szText != nullptr ? CString(szText) : CString();
}

BOOL IsBlank(WCHAR ch) { return ch == u' ' || ch == u'\t'; }

}  // namespace

void CDataExchange::Fail() {
    m_bFail = TRUE;
    // Only a failed read-back moves the focus; when filling the fields, or when no field has been
    // prepared yet, only the flag is set.
    if (!m_bSaveAndValidate || m_pLastControl == nullptr) return;
    m_pLastControl->setFocus();
    if (auto* pEdit = qobject_cast<QLineEdit*>(m_pLastControl)) pEdit->selectAll();
}

QWidget* CDataExchange::PrepareEditCtrl(int nId) {
    QWidget* pControl = m_pDlgWnd != nullptr ? m_pDlgWnd->GetDlgItem(nId) : nullptr;
    ASSERT(pControl != nullptr);
    m_pLastControl = pControl;
    // m_pLastControl is null in this case as well, so a following DDV_MaxChars limits nothing and
    // Fail moves no focus.
    if (pControl == nullptr) m_bFail = TRUE;
    return pControl;
}

BOOL ParseDialogInt(const CString& szText, int* pnValue) {
    LPCWSTR sz = szText.GetString();
    int i = 0;
    int nLength = szText.GetLength();
    while (i < nLength && IsBlank(sz[i])) ++i;
    BOOL bNegative = FALSE;
    if (i < nLength && (sz[i] == u'+' || sz[i] == u'-')) {
        bNegative = sz[i] == u'-';
        ++i;
    }
    int nDigits = 0;
    long long nValue = 0;
    for (; i < nLength && sz[i] >= u'0' && sz[i] <= u'9'; ++i, ++nDigits) {
        // The check below keeps nValue at most INT_MAX + 1 before each step, so the long long
        // never overflows.
        nValue = nValue * 10 + (sz[i] - u'0');
        // Past the range of an int is not a number this field can hold.
        if (nValue > static_cast<long long>(INT_MAX) + 1) return FALSE;
    }
    while (i < nLength && IsBlank(sz[i])) ++i;
    // Inputs such as "", "-", "12x" and "1 2" fail here: either there are no digits, or something
    // other than blanks follows them.
    if (nDigits == 0 || i != nLength) return FALSE;
    if (bNegative) nValue = -nValue;
    // Only now does the sign count: "-2147483648" becomes INT_MIN and passes, while "+2147483648"
    // stays above INT_MAX and fails.
    if (nValue > INT_MAX || nValue < INT_MIN) return FALSE;
    // A null pnValue only checks the text.
    if (pnValue != nullptr) *pnValue = static_cast<int>(nValue);
    return TRUE;
}

void DDX_Text(CDataExchange* pDX, int nId, CString& szValue) {
    if (pDX == nullptr || pDX->m_bFail) return;
    QWidget* pControl = pDX->PrepareEditCtrl(nId);
    if (pControl == nullptr) return;
    if (pDX->m_bSaveAndValidate) {
        szValue = GetWindowText(pControl);
    } else {
        SetWindowText(pControl, szValue);
    }
}

void DDX_Text(CDataExchange* pDX, int nId, int& nValue) {
    if (pDX == nullptr || pDX->m_bFail) return;
    QWidget* pControl = pDX->PrepareEditCtrl(nId);
    if (pControl == nullptr) return;
    if (!pDX->m_bSaveAndValidate) {
        CString szText;
        szText.Format(u"%d", nValue);
        SetWindowText(pControl, szText);
        return;
    }
    int nRead = 0;
    if (!ParseDialogInt(GetWindowText(pControl), &nRead)) {
        AfxMessageBox(Prompt(IDP_PARSE_INT), MB_OK | MB_ICONEXCLAMATION, IDP_PARSE_INT);
        // Fail runs after the message box returns, so the field gets the focus and selection once
        // the prompt is closed.
        pDX->Fail();
        return;
    }
    nValue = nRead;
}

void DDV_MaxChars(CDataExchange* pDX, const CString& szValue, int nChars) {
    if (pDX == nullptr || pDX->m_bFail) return;
    if (!pDX->m_bSaveAndValidate) {
        // As the Windows limit, it stops typing but keeps a longer text already there.
        if (auto* pEdit = qobject_cast<QLineEdit*>(pDX->m_pLastControl)) {
            // With nChars 10 and 14 characters already in the field, the limit becomes 14.
            pEdit->setMaxLength(std::max(nChars, static_cast<int>(pEdit->text().size())));
        }
        return;
    }
    // Fail focuses m_pLastControl, so this check must follow the DDX_Text of the same field.
    if (szValue.GetLength() <= nChars) return;
    CString szPrompt = Prompt(IDP_PARSE_STRING_SIZE);
    CString szCount;
    szCount.Format(u"%d", nChars);
    // With nChars 20, "%1" in the prompt becomes "20".
    szPrompt.Replace(u"%1", szCount);
    AfxMessageBox(szPrompt, MB_OK | MB_ICONEXCLAMATION, IDP_PARSE_STRING_SIZE);
    pDX->Fail();
}
