// The main dialog's settings commands: the converter's Info box, Apply of the port speed and
// the spontaneous-transfer switch, and the edits that mark the settings as pending.
#include "app/AddrTreeDlg.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "common/CommonSystem.h"
#include "link/KnxComControl.h"

#include <QCheckBox>

namespace {

// The converter restarts on its new speed after its supply line is raised again.
const DWORD s_nPowerOnWaitMs = 1600;

}  // namespace

void CAddrTreeDlg::OnInfo() {
    // The upload worker has the link to itself (app/AddrTreeDlgPorts.cpp).
    if (IsFirmwareBusy()) return;
    CKnxComControl* pLink = m_pKnxComControl;
    if (!IsPortOpened()) {
        LPCWSTR szPort = pLink == nullptr ? u"any" : (pLink->m_bNet ? u"net port" : u"serial port");
        CString szText;
        szText.Format(u"Failed to retrieve info, %s port not opened!", szPort);
        AfxMessageBox(szText, MB_OK | MB_ICONERROR);
        ResetConverterValues();
        ShowConverterInfo();
        return;
    }

    SetStandardCursor(IDC_WAIT);
    CString szText;
    if (pLink->m_bNet) {
        szText.Format(u"Net port: %s:%i (%s)\n\n", pLink->m_szHost, pLink->m_nPort, u"opened");
    } else {
        szText.Format(u"COM port: %s (%s)\n\n", pLink->m_szComPort, u"opened");
    }

    CString szFWVers, szAddrCount, szPortSpeed, szSpontTransfer, szHWVers, szSerNum, szAddrSorted;
    if (ReadConverterInfo(&szFWVers, &szAddrCount, &szPortSpeed, &szSpontTransfer, &szHWVers, &szSerNum,
                          &szAddrSorted)) {
        SetStandardCursor(IDC_ARROW);
        CString szLine;
        szLine.Format(u"Firmware version:\t%s\n", szFWVers);
        szText += szLine;
        szLine.Format(u"Hardware version:\t%s\n", szHWVers);
        szText += szLine;
        szLine.Format(u"Serial number:\t%s\n", szSerNum);
        szText += szLine;
        szLine.Format(u"Num. of address:\t%s (max supported: %i)\n", szAddrCount, m_nMaxAddrCount);
        szText += szLine;
        szLine.Format(u"COM port speed:\t%s\n", szPortSpeed);
        szText += szLine;
        szLine.Format(u"Spontan. transfer:\t%s\n", szSpontTransfer);
        szText += szLine;
        szLine.Format(u"Addresses sorted:\t%s\n", szAddrSorted);
        szText += szLine;
        AfxMessageBox(szText, MB_OK | MB_ICONINFORMATION);
        ShowConverterInfo();
    } else {
        AfxMessageBox(u"Temrin converter not connected!", MB_OK | MB_ICONERROR);
        ShowConverterInfo();
        SetStandardCursor(IDC_ARROW);
    }
}

void CAddrTreeDlg::OnApply() {
    // The upload worker has the link to itself (app/AddrTreeDlgPorts.cpp).
    if (IsFirmwareBusy()) return;
    if (!IsPortOpened()) {
        AfxMessageBox(u"Can't apply, port closed!", MB_OK | MB_ICONWARNING);
        return;
    }
    CKnxComControl* pLink = m_pKnxComControl;
    SetStandardCursor(IDC_WAIT);

    int nSpontTransfer = m_CheckSpontTransfer->isChecked() ? 1 : 0;
    BOOL bSpontOk = pLink->KNXConv_SetSpontTransfer(nSpontTransfer);
    if (bSpontOk) m_nSpontTransfer = nSpontTransfer;

    // Over the network the converter's serial speed is not ours to change.
    BOOL bSpeedOk = TRUE;
    BOOL bPcSpeedOk = TRUE;
    if (!pLink->m_bNet) {
        int nSpeed = GetChosenPortSpeed();
        bSpeedOk = pLink->KNXConv_SetPortSpeed(nSpeed);
        if (bSpeedOk && nSpeed != m_nPortSpeed) {
            // The converter answers at its new speed from now on: the PC side follows.
            bPcSpeedOk = CKnxComControl::ChangePortSpeed(pLink->m_hCom, nSpeed);
            if (bPcSpeedOk && m_bPowerOn) {
                pLink->SetDTR(TRUE);
                Sleep(s_nPowerOnWaitMs);
            }
            if (bPcSpeedOk) m_nPortSpeed = nSpeed;
        }
    }
    SetStandardCursor(IDC_ARROW);

    if (bSpontOk && bSpeedOk && bPcSpeedOk) {
        pLink->m_bParamsChanged = FALSE;
    } else {
        AfxMessageBox(u"Can't apply, writting error!", MB_OK | MB_ICONWARNING);
    }
    ShowConverterInfo();
    EnableControls();
}

void CAddrTreeDlg::OnPortSpeedSelChange() {
    if (m_pKnxComControl != nullptr) m_pKnxComControl->m_bParamsChanged = TRUE;
    EnableControls();
}

void CAddrTreeDlg::OnSpontaneous() {
    if (m_pKnxComControl != nullptr) m_pKnxComControl->m_bParamsChanged = TRUE;
    EnableControls();
}
