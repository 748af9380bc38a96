// The converter's information in the main dialog: reading it, detecting the port speed,
// showing it, and enabling the controls by the state of the link.
#include "app/AddrTreeDlg.h"

#include "platform/qt/WindowText.h"
#include "common/CommonText.h"
#include "link/KnxComControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <thread>

namespace {

// The converter takes this long to start after its supply is switched on through DTR.
const int kPowerOnWaitMs = 1600;

// Blocks the calling thread for the whole wait, so the converter can answer the request that
// follows a raised DTR.
void PowerOnWait() { std::this_thread::sleep_for(std::chrono::milliseconds(kPowerOnWaitMs)); }

// Lets callers pass null for any text they do not want filled in.
void SetIfGiven(CString* psz, LPCWSTR szText) {
    if (psz != nullptr) *psz = szText;
}

}  // namespace

// A null link counts as closed; otherwise either an open COM port or an open network connection
// counts as open.
BOOL CAddrTreeDlg::IsPortOpened() const {
    return m_pKnxComControl != nullptr && (m_pKnxComControl->m_bComOpened || m_pKnxComControl->m_bNetOpened);
}

// Every out pointer may be null. Only a successful firmware read marks the result as good; the
// later reads each fill what they can and never turn it into failure.
BOOL CAddrTreeDlg::ReadConverterInfo(CString* pszFWVers, CString* pszAddrCount, CString* pszPortSpeed,
                                     CString* pszSpontTransfer, CString* pszHWVers, CString* pszSerNum,
                                     CString* pszAddrSorted) {
    BOOL bResult = FALSE;
    if (IsPortOpened() && m_pKnxComControl->KNXConv_GetFWVers(&m_nFWVers, pszFWVers, FALSE)) {
        bResult = TRUE;
        // A version of 512 or more (512 shows as "2.0") gives 1000 slots, anything lower gives
        // 250.
        m_nMaxAddrCount = m_nFWVers >= 512 ? 1000 : 250;
        // The maximum stands in for the address count until the count is read successfully.
        m_nAddrCount = m_nMaxAddrCount;
        // These three are read only when a caller wants one of their texts, and their numbers are
        // not kept.
        if (pszHWVers != nullptr || pszSerNum != nullptr || pszAddrSorted != nullptr) {
            m_pKnxComControl->KNXConv_GetHWVers(nullptr, pszHWVers);
            m_pKnxComControl->KNXConv_GetSerNum(nullptr, pszSerNum);
            m_pKnxComControl->KNXConv_GetAddrSorted(nullptr, pszAddrSorted);
        }
        int nAddrCount = -1;
        if (m_pKnxComControl->KNXConv_GetAddrCount(&nAddrCount, pszAddrCount)) m_nAddrCount = nAddrCount;
        m_pKnxComControl->KNXConv_GetPortSpeed(&m_nPortSpeed, pszPortSpeed);
        m_pKnxComControl->KNXConv_GetSpontTransfer(&m_nSpontTransfer, pszSpontTransfer);
    } else {
        // Every cached value becomes -1, which ShowConverterInfo shows as "?"; m_nMaxAddrCount
        // keeps its last value.
        m_nSpontTransfer = -1;
        m_nPortSpeed = -1;
        m_nAddrCount = -1;
        m_nFWVers = -1;
    }
    if (!bResult) {
        SetIfGiven(pszFWVers, u"?.?");
        SetIfGiven(pszAddrCount, u"?");
        SetIfGiven(pszPortSpeed, u"?");
        SetIfGiven(pszSpontTransfer, u"?");
        SetIfGiven(pszHWVers, u"?.?");
        SetIfGiven(pszSerNum, u"?");
        SetIfGiven(pszAddrSorted, u"?");
    }
    return bResult;
}

// Only a COM link is probed. The port is left at the first speed at which the converter answered,
// and m_nPortSpeed gets that speed, or -1 when none answered.
BOOL CAddrTreeDlg::DetectPortSpeed() {
    int nSpeed = -1;
    CKnxComControl* pLink = m_pKnxComControl;
    if (pLink != nullptr && pLink->m_bComOpened) {
        // At 19200 b/s first, then at 38400 b/s; a failed speed change ends the search.
        static const int s_anSpeeds[] = {19200, 38400};
        for (int nTry : s_anSpeeds) {
            if (!CKnxComControl::ChangePortSpeed(pLink->m_hCom, nTry)) break;
            // Switching the speed may cut the converter's supply, so it is powered again and given
            // time to start before it is asked.
            if (m_bPowerOn) {
                pLink->SetDTR(TRUE);
                PowerOnWait();
            }
            if (pLink->KNXConv_GetFWVers(nullptr, nullptr, TRUE)) {
                nSpeed = nTry;
                break;
            }
        }
    }
    // Without this, a failed search could leave the port at 38400 b/s.
    if (nSpeed == -1 && pLink != nullptr) {
        // Back to the converter's usual speed (on a network link this fails with a log line).
        CKnxComControl::ChangePortSpeed(pLink->m_hCom, 19200);
        if (m_bPowerOn) {
            pLink->SetDTR(TRUE);
            PowerOnWait();
        }
    }
    m_nPortSpeed = nSpeed;
    return nSpeed > 0;
}

void CAddrTreeDlg::ShowConverterInfo() {
    CString szText;
    if (!IsPortOpened()) {
        szText = u"no port opened";
    } else if (m_nFWVers < 0) {
        szText = u"?.?";
    } else {
        // The high byte is the major number and the low byte the minor, so 515 reads "2.3".
        szText.Format(u"%i.%i", m_nFWVers / 256, m_nFWVers % 256);
    }
    ::SetWindowText(m_EditFWVers, szText);

    // szSlots is used again below for the tree's "count / slots" field.
    CString szSlots = m_nAddrCount < 0 ? CString(u"?") : IntToStr(m_nAddrCount);
    szText.Format(u"%s (max.supp. %i)", szSlots, m_nMaxAddrCount);
    ::SetWindowText(m_EditNumOfAddr, szText);

    if (m_nPortSpeed == 19200) {
        m_ComboPortSpeed->setCurrentIndex(0);
    } else if (m_nPortSpeed == 38400) {
        m_ComboPortSpeed->setCurrentIndex(1);
    } else {
        // An unknown speed clears the selection and puts "?" in the field.
        m_ComboPortSpeed->setCurrentIndex(-1);
        ::SetWindowText(m_ComboPortSpeed, u"?");
    }

    // Only 1 ticks the box, so an unread value (-1) shows as unticked.
    m_CheckSpontTransfer->setChecked(m_nSpontTransfer == 1);

    CString szCount = m_nTreeAddrCount < 0 ? CString(u"?") : IntToStr(m_nTreeAddrCount);
    szText.Format(u"%s / %s", szCount, szSlots);
    ::SetWindowText(m_EditAddrCount, szText);
}

// Open and scan controls work only while nothing is open, and the speed controls only on a COM
// link. Apply needs an open link whose parameters were changed.
void CAddrTreeDlg::EnableControls() {
    BOOL bOpen = IsPortOpened();
    BOOL bComOpen = m_pKnxComControl != nullptr && m_pKnxComControl->m_bComOpened;
    BOOL bNetOpen = m_pKnxComControl != nullptr && m_pKnxComControl->m_bNetOpened;
    BOOL bParamsChanged = m_pKnxComControl != nullptr && m_pKnxComControl->m_bParamsChanged;

    m_BtnComOpen->setEnabled(!bOpen);
    m_BtnRescan->setEnabled(!bOpen);
    m_ComboComPort->setEnabled(!bOpen);
    m_BtnNetOpen->setEnabled(!bOpen);
    m_EditIP->setEnabled(!bOpen);

    m_BtnComClose->setEnabled(bComOpen);
    m_StaticPortSpeed->setEnabled(bComOpen);
    m_ComboPortSpeed->setEnabled(bComOpen);

    m_BtnNetClose->setEnabled(bNetOpen);

    m_CheckSpontTransfer->setEnabled(bOpen);
    m_BtnSend->setEnabled(bOpen);
    m_BtnReceive->setEnabled(bOpen);
    m_CheckPower->setEnabled(bOpen);

    m_BtnApply->setEnabled(bOpen && bParamsChanged);
}
