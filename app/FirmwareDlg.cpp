// The firmware-upload dialog: opening, the converter's versions, loading a HEX file, the
// upload states and Stop. The Start flow and the worker's reports are in FirmwareDlgUpload.cpp.
#include "app/FirmwareDlg.h"

#include "platform/Clock.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/WindowText.h"
#include "common/CommonHexFile.h"
#include "common/CommonPath.h"
#include "link/KnxComControl.h"
#include "link/KnxComControlUpload.h"
#include "res/Resource.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Each converter value gets two tries, with this pause after every failed one.
const int s_nVersionTries = 2;
const DWORD s_nVersionRetryWaitMs = 150;

const WCHAR* const s_szNotConnected = u"Temrin converter isn't connected!";

template <class F>
BOOL ReadWithRetry(F fnRead) {
    for (int nTry = 0; nTry < s_nVersionTries; nTry++) {
        if (fnRead()) return TRUE;
        Sleep(s_nVersionRetryWaitMs);
    }
    return FALSE;
}

}  // namespace

CKNXFirmware::CKNXFirmware(CAddrTreeDlg* pAddrTreeDlg, CKnxComControl* pKnxComControl, CDialog* pParent)
    : CDialog(IDD_FIRMWARE_DIALOG, pParent),
      m_pKnxComControl(pKnxComControl),
      m_pAddrTreeDlg(pAddrTreeDlg),
      m_nImageSize(0),
      m_nStateWaitMs(FW_STATE_WAIT_MS),
      m_bUploading(FALSE) {}

CKNXFirmware::~CKNXFirmware() = default;

INT_PTR CKNXFirmware::DoModal() { return CDialog::DoModal(); }

void CKNXFirmware::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FW_PROGRESS, m_ProgressFW);
    DDX_Control(pDX, IDC_FW_OPENHEX, m_BtnOpenHex);
    DDX_Control(pDX, IDC_FW_START, m_BtnStart);
    DDX_Control(pDX, IDC_FW_STOP, m_BtnStop);
    DDX_Control(pDX, IDOK, m_BtnOK);
    DDX_Control(pDX, IDC_FW_HEXFILE, m_StaticHexFile);
    DDX_Control(pDX, IDC_FW_FWVERS, m_StaticFWVers);
    DDX_Control(pDX, IDC_FW_SERNUM, m_StaticSerNum);
    DDX_Control(pDX, IDC_FW_HWVERS, m_StaticHWVers);
    DDX_Control(pDX, IDC_FW_MEMORY, m_StaticMemory);
    DDX_Control(pDX, IDC_FW_NEWVERS, m_StaticNewVersFW);
    DDX_Control(pDX, IDC_FW_TARGETUNIT, m_StaticTargetUnit);
    DDX_Control(pDX, IDC_FW_STATUS, m_StaticStatus);
}

std::vector<MSGMAP_ENTRY> CKNXFirmware::GetMessageMap() const {
    return {
        MapCommand(IDC_FW_OPENHEX, &CKNXFirmware::OnOpenHexFile),
        MapCommand(IDC_FW_START, &CKNXFirmware::OnStart),
        MapCommand(IDC_FW_STOP, &CKNXFirmware::OnStop),
        MapMessage(WM_UPLOADFW_MSG, &CKNXFirmware::OnUploadMsg),
    };
}

BOOL CKNXFirmware::OnInitDialog() {
    BOOL bPortOpen = m_pKnxComControl != nullptr && m_pKnxComControl->IsPortOpen();
    CDialog::OnInitDialog();
    SetWindowText(u"Temrin upload firmware");

    BOOL bHasRows = !m_HexRowList.IsEmpty();
    m_BtnOpenHex->setEnabled(bPortOpen);
    m_BtnStart->setEnabled(bPortOpen && bHasRows);
    m_BtnStop->setEnabled(bPortOpen && bHasRows);

    m_szNoFileText = ::GetWindowText(m_StaticHexFile);
    // A file loaded at an earlier opening is shown again (its target unit is not).
    if (bHasRows && !m_szHexFileName.IsEmpty()) {
        ShowLoadedFile();
        CString szMemory;
        szMemory.Format(u"%i / ? B", m_nImageSize);
        ::SetWindowText(m_StaticMemory, szMemory);
        ::SetWindowText(m_StaticNewVersFW, m_szNewVersFW.IsEmpty() ? CString(u"?") : m_szNewVersFW);
    }

    m_ProgressFW->setRange(0, 100);
    m_ProgressFW->setValue(0);
    if (m_pKnxComControl != nullptr) m_pKnxComControl->m_bUploadRun = TRUE;

    if (!ShowConverterVersions()) ::SetWindowText(m_StaticStatus, s_szNotConnected);
    return TRUE;
}

BOOL CKNXFirmware::ShowConverterVersions() {
    CKnxComControl* pLink = m_pKnxComControl;
    CString szFWVers(u"?.?");
    CString szSerNum(u"?");
    CString szHWVers(u"?.?");
    BOOL bFW = FALSE, bSerNum = FALSE, bHW = FALSE;
    if (pLink != nullptr) {
        int nFWVers = -1;
        bFW = ReadWithRetry([&] { return pLink->KNXConv_GetFWVers(&nFWVers, &szFWVers, FALSE); });
    }
    ::SetWindowText(m_StaticFWVers, szFWVers);
    if (bFW) bSerNum = ReadWithRetry([&] { return pLink->KNXConv_GetSerNum(nullptr, &szSerNum); });
    ::SetWindowText(m_StaticSerNum, szSerNum);
    if (bFW) bHW = ReadWithRetry([&] { return pLink->KNXConv_GetHWVers(nullptr, &szHWVers); });
    ::SetWindowText(m_StaticHWVers, szHWVers);
    return bFW && bSerNum && bHW;
}

void CKNXFirmware::OnOpenHexFile() {
    if (m_bUploading) return;
    CFileDialog xFileDlg(TRUE, u"", u"*.hex", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                         u"Hex files (*.hex)|*.hex|All files (*.*)|*.*||", nullptr, 0, TRUE);
    if (xFileDlg.DoModal() != IDOK) return;
    CString szPath = xFileDlg.GetPathName();
    // The state and progress of an earlier upload say nothing about the new file; what the
    // opening found out about the converter still holds.
    if (::GetWindowText(m_StaticStatus).Compare(s_szNotConnected) != 0) ::SetWindowText(m_StaticStatus, u"-");
    m_ProgressFW->setValue(0);

    // The check pass reads into locals: a file that fails it must not leave its size and
    // version beside the rows of the file loaded before, which Start would then judge by.
    int nImageSize = 0;
    CString szError;
    CString szVersion;
    CList<CString, CString&> xTargUnitList;
    if (!ReadHexFile(szPath, &nImageSize, nullptr, &szError, &szVersion, &xTargUnitList)) {
        ::SetWindowText(m_StaticHexFile, szError);
        CString szText;
        szText.Format(u"Hex file \"%s\" checking error!\nError message: %s", szPath, szError);
        AfxMessageBox(szText, MB_OK | MB_ICONERROR);
        // The rows loaded before stay, and Start sends them: the label names their file again.
        ShowLoadedFile();
        return;
    }
    m_nImageSize = nImageSize;
    m_szNewVersFW = szVersion;

    CString szMemory;
    szMemory.Format(u"%i / ? B", m_nImageSize);
    ::SetWindowText(m_StaticMemory, szMemory);
    if (m_szNewVersFW.IsEmpty()) m_szNewVersFW = u"?.?";
    ::SetWindowText(m_StaticNewVersFW, m_szNewVersFW);
    m_szTargetUnit = JoinStringList(&xTargUnitList, TRUE);
    if (m_szTargetUnit.IsEmpty()) m_szTargetUnit = u"?";
    ::SetWindowText(m_StaticTargetUnit, m_szTargetUnit);

    m_szHexFileName = GetFileNameFromPath(szPath, FALSE);
    if (!LoadHexRows(szPath, &szError)) {
        // Also when the file could not even be opened again: no rows of an earlier file stay
        // under this file's name, and no file is loaded.
        m_HexRowList.RemoveAll();
        m_szHexFileName.Empty();
        ::SetWindowText(m_StaticHexFile, szError);
        CString szText;
        szText.Format(u"Hex file \"%s\" loading error!\nError message: %s", szPath, szError);
        AfxMessageBox(szText, MB_OK | MB_ICONERROR);
    }
    ShowLoadedFile();
    EnableSendButtons();
}

void CKNXFirmware::ShowLoadedFile() {
    BOOL bLoaded = !m_HexRowList.IsEmpty() && !m_szHexFileName.IsEmpty();
    ::SetWindowText(m_StaticHexFile, bLoaded ? m_szHexFileName : m_szNoFileText);
}

void CKNXFirmware::EnableSendButtons() {
    // With no rows, Start would switch the converter into its bootloader for nothing.
    bool bHasRows = !m_HexRowList.IsEmpty();
    m_BtnStart->setEnabled(bHasRows);
    m_BtnStop->setEnabled(bHasRows);
}

BOOL CKNXFirmware::LoadHexRows(const CString& szPath, CString* pszError) {
    return ReadHexFile(szPath, nullptr, &m_HexRowList, pszError, nullptr, nullptr);
}

void CKNXFirmware::OnStop() {
    if (m_pKnxComControl != nullptr) m_pKnxComControl->m_bUploadRun = FALSE;
}

void CKNXFirmware::ShowUploadState(int nState, CString szReason) {
    if (nState >= 0) {
        Sleep(static_cast<DWORD>(m_nStateWaitMs > 0 ? m_nStateWaitMs : 0));
        m_BtnOpenHex->setEnabled(true);
        EnableSendButtons();
    } else if (nState == FW_STATE_UPLOADING) {
        m_BtnOpenHex->setEnabled(false);
        m_BtnStart->setEnabled(false);
        m_BtnStop->setEnabled(true);
    }
    m_BtnOpenHex->update();
    m_BtnStart->update();
    m_BtnStop->update();

    LPCWSTR szStatus = nullptr;
    switch (nState) {
        case FW_STATE_SWITCHING:
            szStatus = u"Temrin is switching to bootloader...";
            break;
        case FW_STATE_UPLOADING:
            szStatus = u"New firmware is uploading...";
            break;
        case FW_STATE_NOT_UPLOADED:
            szStatus = u"New firmware isn\u00B4t uploaded!";
            break;
        case FW_STATE_UPLOADED:
            szStatus = u"New firmware is uploaded!";
            break;
        case FW_STATE_FAILED:
            szStatus = u"Firmware uploading error!";
            break;
        case FW_STATE_STOPPED:
            szStatus = u"Firmware uploading error - user BREAK!";
            break;
        default:
            break;
    }
    if (szStatus != nullptr) ::SetWindowText(m_StaticStatus, szStatus);
    if (nState == FW_STATE_FAILED) {
        CString szText;
        szText.Format(u"Firmware uploading error.\nReason: %s\nTry again!", szReason);
        AfxMessageBox(szText, MB_OK | MB_ICONWARNING);
    }
}

void CKNXFirmware::OnOK() {
    if (m_bUploading) return;
    CDialog::OnOK();
}

void CKNXFirmware::OnCancel() {
    if (m_bUploading) return;
    CDialog::OnCancel();
}
