// The main dialog's port commands: opening and closing the COM port and the network
// connection, Rescan, the converter's supply line, speed detection and the firmware dialog.
//
// Every Open replaces the link and the firmware-dialog object together (the old ones go
// first, even when the new port then fails to open); every Close deletes both.
//
// The firmware dialog is modal, so none of these commands can come from the user while it
// is open. Should one come all the same (a posted command), the commands that use or replace
// the link do nothing while the firmware dialog is open or its upload worker runs: the worker
// uses the link, the dialog's rows and its error text until its final report.
#include "app/AddrTreeDlg.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/qt/WindowText.h"
#include "common/CommonNet.h"
#include "common/CommonSystem.h"
#include "app/FirmwareDlg.h"
#include "link/KnxComControl.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// The converter needs this long after its port was opened with the supply line set.
const DWORD s_nComOpenWaitMs = 800;
// The port of a network address given without one.
const int s_nDefaultNetPort = 23;

}  // namespace

int CAddrTreeDlg::GetChosenPortSpeed() const {
    return m_ComboPortSpeed != nullptr && m_ComboPortSpeed->currentIndex() > 0 ? 38400 : 19200;
}

BOOL CAddrTreeDlg::IsFirmwareBusy() {
    if (m_pKNXFirmware != nullptr && (m_pKNXFirmware->GetSafeHwnd() != nullptr || m_pKNXFirmware->IsUploading()))
        return TRUE;
    return m_pKnxComControl != nullptr && m_pKnxComControl->IsUploadFWRunning();
}

void CAddrTreeDlg::DeleteLinkAndFirmware() {
    // The link first: the firmware-dialog object holds a pointer to it.
    delete m_pKnxComControl;
    m_pKnxComControl = nullptr;
    delete m_pKNXFirmware;
    m_pKNXFirmware = nullptr;
}

void CAddrTreeDlg::ResetConverterValues() {
    m_nFWVers = -1;
    m_nAddrCount = -1;
    m_nPortSpeed = -1;
    m_nSpontTransfer = -1;
}

void CAddrTreeDlg::OnComOpen() {
    if (IsFirmwareBusy()) return;
    DeleteLinkAndFirmware();

    CString szPort = ::GetWindowText(m_ComboComPort);
    if (szPort.IsEmpty()) szPort = u"com1";
    int nSpeed = GetChosenPortSpeed();

    SetStandardCursor(IDC_WAIT);
    // A port that cannot be opened shows the link's own error boxes.
    m_pKnxComControl = new CKnxComControl(FALSE, szPort, nSpeed, this, FALSE);
    m_pKNXFirmware = new CKNXFirmware(this, m_pKnxComControl, nullptr);
    if (m_pKnxComControl->m_bComOpened) {
        m_pKnxComControl->SetDTR(m_bPowerOn);
        Sleep(s_nComOpenWaitMs);
    }
    SetStandardCursor(IDC_ARROW);

    EnableControls();
    ReadConverterInfo();
    ShowConverterInfo();

    if (!m_pKnxComControl->m_bComOpened) {
        CString szText;
        szText.Format(u"Failed to open serial port %s!", szPort);
        AfxMessageBox(szText, MB_OK | MB_ICONERROR);
    }
}

void CAddrTreeDlg::OnNetOpen() {
    if (IsFirmwareBusy()) return;
    DeleteLinkAndFirmware();

    // The address is the user's text: only a host and a port that read cleanly are tried.
    CString szHost;
    int nPort = s_nDefaultNetPort;
    BOOL bParsed = ParseHostAndPort(::GetWindowText(m_EditIP), &szHost, &nPort, s_nDefaultNetPort, nullptr);

    SetStandardCursor(IDC_WAIT);
    m_pKnxComControl = new CKnxComControl(TRUE, szHost, nPort, this, !bParsed);
    if (!bParsed) {
        // A closed network link, as after a failed connection.
        m_pKnxComControl->m_szHost = szHost;
        m_pKnxComControl->m_nPort = nPort;
    }
    m_pKNXFirmware = new CKNXFirmware(this, m_pKnxComControl, nullptr);
    SetStandardCursor(IDC_ARROW);

    EnableControls();
    ReadConverterInfo();
    ShowConverterInfo();

    if (!m_pKnxComControl->m_bNetOpened) {
        CString szText;
        szText.Format(u"Failed to open IP address %s:%i!", szHost, nPort);
        AfxMessageBox(szText, MB_OK | MB_ICONERROR);
    }
}

void CAddrTreeDlg::OnComClose() {
    if (IsFirmwareBusy()) return;
    if (m_pKnxComControl != nullptr && m_bPowerOn) m_pKnxComControl->SetDTR(FALSE);
    DeleteLinkAndFirmware();
    EnableControls();
    ResetConverterValues();
    ShowConverterInfo();
}

void CAddrTreeDlg::OnNetClose() {
    if (IsFirmwareBusy()) return;
    DeleteLinkAndFirmware();
    EnableControls();
    ResetConverterValues();
    ShowConverterInfo();
}

void CAddrTreeDlg::OnRescan() {
    SetStandardCursor(IDC_WAIT);
    FillComPortList();
    SetStandardCursor(IDC_ARROW);
    EnableControls();
}

void CAddrTreeDlg::OnPower() {
    if (IsFirmwareBusy()) return;
    if (m_pKnxComControl == nullptr) return;
    m_bPowerOn = !m_bPowerOn;
    m_pKnxComControl->SetDTR(m_bPowerOn);
    if (!m_bPowerOn) return;
    SetStandardCursor(IDC_WAIT);
    DetectPortSpeed();
    ReadConverterInfo();
    ShowConverterInfo();
    SetStandardCursor(IDC_ARROW);
}

void CAddrTreeDlg::OnDetect() {
    if (IsFirmwareBusy()) return;
    SetStandardCursor(IDC_WAIT);
    DetectPortSpeed();
    SetStandardCursor(IDC_ARROW);
    ShowConverterInfo();
    EnableControls();
}

void CAddrTreeDlg::OnUploadFirmware() {
    // Only over a COM port: the bootloader is not reached through the network.
    if (m_pKnxComControl != nullptr && m_pKNXFirmware != nullptr && m_pKnxComControl->m_bComOpened) {
        m_pKNXFirmware->DoModal();
    } else {
        AfxMessageBox(u"Any serial port isn't opened!", MB_OK | MB_ICONERROR);
    }
}
