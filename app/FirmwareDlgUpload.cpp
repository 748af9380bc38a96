// The firmware dialog's Start flow (its questions, the switch into the bootloader and the
// worker's start) and the worker's reports.
#include "app/FirmwareDlg.h"

#include "platform/MessageBox.h"
#include "platform/qt/WindowText.h"
#include "common/CommonEncode.h"
#include "common/CommonVersion.h"
#include "link/KnxComControl.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The fourth argument of the worker's start, which the link does not use.
const int s_nUploadReserved = 500;
// Firmware below this version has no bootloader mode.
const int s_nFirstBootloaderVersion = 256;

// The units whose firmware this dialog uploads without asking.
BOOL IsKnownTargetUnit(const CString& szUnit) {
    static const char16_t* const s_aszUnits[] = {u"Galvor", u"Galvix", u"Temrin", u"Temrix"};
    for (const char16_t* szKnown : s_aszUnits) {
        if (szUnit.CompareNoCase(szKnown) == 0) return TRUE;
    }
    return FALSE;
}

}  // namespace

BOOL CKNXFirmware::AskToContinue(const CString& szText) {
    return AfxMessageBox(szText, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

void CKNXFirmware::OnStart() { StartUpload(); }

void CKNXFirmware::StartUpload() {
    // Start is disabled while the worker runs (a second worker is never started beside it)
    // and while there are no rows to send.
    if (m_bUploading || m_HexRowList.IsEmpty()) return;
    ShowUploadState(RunStartSteps(), CString());
}

int CKNXFirmware::RunStartSteps() {
    CKnxComControl* pLink = m_pKnxComControl;
    m_ProgressFW->setValue(0);
    if (pLink == nullptr) return FW_STATE_NOT_UPLOADED;
    pLink->m_bUploadRun = TRUE;

    CString szText;
    int nFWVers = -1;
    CString szFWVers(u"?.?");
    if (!pLink->KNXConv_GetFWVers(&nFWVers, &szFWVers, FALSE)) {
        szText.Format(u"Error receiving FW version from converter:\n%s\nDo you want to continue?",
                      pLink->m_szLastError);
        if (!AskToContinue(szText)) return FW_STATE_NOT_UPLOADED;
    }

    int nFileVers = ParseVersion(m_szNewVersFW);
    if (IsKnownTargetUnit(m_szTargetUnit) && nFileVers >= 0) {
        // An unread converter version (-1) is never higher than the file's.
        if (nFileVers < nFWVers) {
            szText.Format(
                u"Warning, hex file \"%s\" contains an old firmware version (%s) then %s converter (%s). Do you want "
                u"to continue?",
                m_szHexFileName, m_szNewVersFW, m_szTargetUnit, szFWVers);
            if (!AskToContinue(szText)) return FW_STATE_NOT_UPLOADED;
        }
    } else {
        szText.Format(
            u"Warning, hex file \"%s\" isn't designed for Temrin or Temrix converter. Do you want to continue?",
            m_szHexFileName);
        if (!AskToContinue(szText)) return FW_STATE_NOT_UPLOADED;
    }

    ShowUploadState(FW_STATE_SWITCHING, CString());
    m_ProgressFW->setValue(0);

    int nFreeMemForFW = 0;
    CString szVersBootldr(u"?.?");
    if (pLink->KNXConv_SwitchToBootloader(&nFreeMemForFW, &szVersBootldr)) {
        szText.Format(u"%i / %i B", m_nImageSize, nFreeMemForFW);
        ::SetWindowText(m_StaticMemory, szText);
        // The switch reads no hardware version of its own: the one read when the dialog opened.
        szText.Format(u"Bootloader version: %s, HW version: %s", szVersBootldr, ::GetWindowText(m_StaticHWVers));
        ::SetWindowText(m_StaticStatus, szText);
        if (nFreeMemForFW < m_nImageSize) {
            szText.Format(u"Insufficient memory in CPU for FW upload!\n\nAvailable in CPU: %i B, firmware length: %i B",
                          nFreeMemForFW, m_nImageSize);
            szText += u"\nDo you want to continue?";
            if (!AskToContinue(szText)) return FW_STATE_NOT_UPLOADED;
        }
    } else {
        szText = u"Cann\u00B4t switch Temrin converter to bootloader mode!";
        if (nFWVers < s_nFirstBootloaderVersion) {
            CString szLine;
            szLine.Format(u"\nBootloader mode is supported from firmware v.1.0, actually version is %s.", szFWVers);
            szText += szLine;
        }
        szText += u"\nDo you want to continue?";
        if (!AskToContinue(szText)) return FW_STATE_NOT_UPLOADED;
    }

    m_ProgressFW->setValue(100);
    if (!pLink->StartUploadFWThread(&m_HexRowList, &m_szUploadError, GetSafeHwnd(), s_nUploadReserved)) {
        return FW_STATE_NOT_UPLOADED;
    }
    // From here until the final report the worker uses the link, the rows and the error text.
    m_bUploading = TRUE;
    m_BtnOK->setEnabled(false);
    m_BtnStart->setEnabled(false);
    return FW_STATE_UPLOADING;
}

LRESULT CKNXFirmware::OnUploadMsg(WPARAM wParam, LPARAM lParam) {
    int nKind = ByteToSigned(LOBYTE(HIWORD(wParam)));
    int nPercentage = ByteToSigned(HIBYTE(HIWORD(wParam)));
    if (nKind == UPLOADFW_FINISHED) {
        // A failed end carries its own copy of the text, which is ours to free.
        BOOL bFailed = lParam != 0;
        CString szReason = CKnxComControl::TakeUploadFWErrorText(lParam);
        m_bUploading = FALSE;
        if (bFailed) {
            ShowUploadState(FW_STATE_FAILED, szReason);
        } else {
            ShowUploadState(FW_STATE_UPLOADED, CString());
        }
        m_BtnOK->setEnabled(true);
        m_BtnStart->setEnabled(!m_HexRowList.IsEmpty());
    } else if (nKind == UPLOADFW_STOPPED) {
        m_bUploading = FALSE;
        ShowUploadState(FW_STATE_STOPPED, CString());
        m_BtnOK->setEnabled(true);
        m_BtnStart->setEnabled(!m_HexRowList.IsEmpty());
        if (m_pKnxComControl != nullptr) m_pKnxComControl->m_bUploadRun = TRUE;
    }
    if (nPercentage >= 0) m_ProgressFW->setValue(nPercentage);
    return 0;
}
