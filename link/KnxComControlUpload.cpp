// The firmware upload: a worker thread sends the rows of an Intel-HEX file one by one as 0x71
// records and reports progress, the end or a stop to the window that started it.
//
// The worker never outlives what it uses: the link keeps the worker's thread object, refuses
// a second upload while one runs (a worker that has posted its final report is waited for
// instead, so that the window may start the next upload as it handles that report), and its
// destructor clears the run flag and waits for the worker's end
// (link/KnxComControlWorkers.cpp). The worker's only long wait, the flash erase before the
// first row's reply, runs to its end even when the run flag is cleared meanwhile: the exchange
// finishes, so that the converter's late reply is not left on the line for the next request.

#include "link/KnxComControl.h"

#include "platform/LastError.h"
#include "platform/MessageBox.h"

#include "common/CommonMath.h"
#include "common/SysOut.h"
#include "link/KnxComControlFrame.h"
#include "link/KnxComControlReply.h"
#include "link/KnxComControlText.h"

#include <cstring>

namespace {

const int g_nRecordAttempts = 3;
// After a reply that did not accept the row.
const int g_nRefusedWaitMs = 20;
// Byte 0 and byte 1 of every report's wParam: both give 0xFF.
const int g_nReportByte0 = -1;
const int g_nReportByte1 = 255;
// The percentage byte of a report without one: 0xFF.
const int g_nNoPercentage = -1;
// How long a new start waits for a worker that has posted its final report to end.
const DWORD g_nReportedEndWaitMs = 2000;

}  // namespace

BOOL CKnxComControl::BuildUploadFWMsg(CString szRow, char* szFrame, int* pnLength) {
    char szBuild[KNX_MSG_BUF_SIZE];
    int nLength = 0;
    if (!BuildKnxFWRecordMsg(szRow, szBuild, sizeof(szBuild), &nLength)) return FALSE;
    if (szFrame != nullptr) memcpy(szFrame, szBuild, static_cast<size_t>(nLength) + 1);
    if (pnLength != nullptr) *pnLength = nLength;
    return TRUE;
}

BOOL CKnxComControl::PostUploadMsg(int nKind, int nByte0, int nPercentage, LPARAM lParam, int nByte1) {
    if (m_hNotifyWnd == nullptr) return FALSE;
    // The 32-bit value is widened with its sign, as the receiver reads it.
    const LONG nPacked = MAKELONG(MAKEWORD(nByte0, nByte1), MAKEWORD(nKind, nPercentage));
    return PostMessage(m_hNotifyWnd, WM_UPLOADFW_MSG, static_cast<WPARAM>(static_cast<LONG_PTR>(nPacked)), lParam);
}

CString CKnxComControl::TakeUploadFWErrorText(LPARAM lParam) {
    CString* pText = reinterpret_cast<CString*>(lParam);
    if (pText == nullptr) return CString();
    CString szText = *pText;
    delete pText;
    return szText;
}

BOOL CKnxComControl::IsUploadFWRunning() {
    return m_pUploadFWThread != nullptr && WaitForSingleObject(m_pUploadFWThread->m_hThread, 0) == WAIT_TIMEOUT;
}

BOOL CKnxComControl::StopUploadFW(DWORD nWaitMs) {
    if (!IsUploadFWRunning()) return TRUE;
    m_bUploadRun = FALSE;
    return WaitForSingleObject(m_pUploadFWThread->m_hThread, nWaitMs) == WAIT_OBJECT_0;
}

BOOL CKnxComControl::StartUploadFWThread(CList<CString, CString&>* pRows, CString* pszErrorText, HWND hNotify,
                                         int /*nReserved*/) {
    // Two workers on one link would mix their frames and replies. A worker that has posted its
    // final report has only its return left: it is waited for.
    if (IsUploadFWRunning() && (!m_bUploadReported || WaitForSingleObject(m_pUploadFWThread->m_hThread,
                                                                          g_nReportedEndWaitMs) == WAIT_TIMEOUT)) {
        WriteLnErrToLog(u"CKnxComControl::StartUploadFWThread() - nahravani firmwaru uz bezi, dalsi nespoustim!");
        return FALSE;
    }
    delete m_pUploadFWThread;
    m_pUploadFWThread = nullptr;
    m_pUploadRowList = pRows;
    m_pUploadErrorText = pszErrorText;
    m_hNotifyWnd = hNotify;
    m_bUploadReported = FALSE;
    m_pUploadFWThread = BeginWorker(UploadFWThreadProc);
    if (m_pUploadFWThread == nullptr) {
        AfxMessageBox(u"Nepodařilo se vytvořit posílací vlákno pro obsluhu COM portu!", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

UINT CKnxComControl::UploadFWThreadProc(LPVOID pParam) {
    CKnxComControl* pLink = FromThreadParam(pParam);
    if (pLink != nullptr) pLink->KNXConv_UploadFW(pLink->m_pUploadRowList, pLink->m_pUploadErrorText);
    return 1;
}

BOOL CKnxComControl::KNXConv_UploadFW(CList<CString, CString&>* pRows, CString* pszErrorText) {
    BOOL bResult = TRUE;
    // Set when the cleared run flag ended the run.
    BOOL bStopped = FALSE;
    if (pRows == nullptr) {
        m_szLastError = u"Internal error while uploading firmware.";
        bResult = FALSE;
    } else if (pRows->IsEmpty()) {
        m_szLastError = u"Empty hex file.";
        bResult = FALSE;
    } else {
        const int nRows = static_cast<int>(pRows->GetCount());
        char szFrame[KNX_MSG_BUF_SIZE];
        char szReply[KNX_MSG_BUF_SIZE];
        int nRow = 1;
        for (POSITION pos = pRows->GetHeadPosition(); pos != nullptr; nRow++) {
            if (!m_bUploadRun) {
                bStopped = TRUE;
                break;
            }
            // The row without its ':' and its own checksum.
            const CString& szFull = pRows->GetNext(pos);
            const CString szRow = szFull.GetLength() > 3 ? szFull.Mid(1, szFull.GetLength() - 3) : CString();
            int nFrameLen = 0;
            if (!BuildUploadFWMsg(szRow, szFrame, &nFrameLen)) {
                m_szLastError = u"Internal message error while uploading firmware.";
                bResult = FALSE;
                break;
            }
            BOOL bAccepted = FALSE;
            BOOL bSendFailed = FALSE;
            for (int nAttempt = 1; nAttempt <= g_nRecordAttempts && !bAccepted; nAttempt++) {
                if (!m_bUploadRun) {
                    bStopped = TRUE;
                    break;
                }
                if (!SendMsg(szFrame, nFrameLen)) {
                    DWORD nError = GetLastError();
                    WriteLnErrToLog(u"CKnxComControl::KNXConv_UploadFW() - nepodařilo se odeslat zprávu \"%s\"!",
                                    KnxMsgToText(szFrame));
                    m_szLastError = FormatKnxSendFailed(szFrame, nFrameLen, nError);
                    bSendFailed = TRUE;
                    break;
                }
                // The first row waits for the flash erase. A stop lets the exchange finish, so that
                // the converter's reply does not stay on the line for the next request.
                Wait(nRow == 1 ? m_nUploadEraseWaitMs : ReplyWaitMs());
                UINT nReplyLen = 0;
                if (!ReadMsg(szReply, &nReplyLen, KNX_STX, KNX_CR, -1, -1)) {
                    m_szLastError = FormatKnxReceiveFailed(szReply, static_cast<int>(nReplyLen), GetLastError());
                    break;
                }
                if (CheckKnxFWRecordReply(szReply, static_cast<int>(nReplyLen)) == KNX_REPLY_OK) {
                    bAccepted = TRUE;
                } else if (nAttempt < g_nRecordAttempts) {
                    Wait(g_nRefusedWaitMs);
                }
            }
            // A row that the cleared run flag kept from being retried, or whose failed exchange
            // finished after a stop, ends the run as stopped.
            if (!bAccepted && !m_bUploadRun) bStopped = TRUE;
            if (bStopped || bSendFailed) {
                bResult = FALSE;
                break;
            }
            if (!bAccepted) {
                m_szLastError.Format(u"Converter refused hex row n.%i!", nRow);
                bResult = FALSE;
                break;
            }
            PostUploadMsg(UPLOADFW_PROGRESS, g_nReportByte0, DivRound(nRow * 100, nRows), 0, g_nReportByte1);
        }
    }

    // The end: the caller's text first, then exactly one final report. A run that failed after
    // the run flag was cleared reports the stop, whichever path ended it; one that accepted
    // every row is complete all the same.
    if (!bResult && !m_bUploadRun) bStopped = TRUE;
    if (pszErrorText != nullptr) *pszErrorText = m_szLastError;
    m_bUploadReported = TRUE;
    if (bStopped) {
        PostUploadMsg(UPLOADFW_STOPPED, g_nReportByte0, g_nNoPercentage, 0, g_nReportByte1);
    } else if (bResult) {
        PostUploadMsg(UPLOADFW_FINISHED, g_nReportByte0, 100, 0, g_nReportByte1);
    } else {
        // The text travels with the report: the link may be gone by the time it is read.
        CString* pText = m_hNotifyWnd != nullptr ? new CString(m_szLastError) : nullptr;
        if (!PostUploadMsg(UPLOADFW_FINISHED, g_nReportByte0, g_nNoPercentage, reinterpret_cast<LPARAM>(pText),
                           g_nReportByte1)) {
            delete pText;
        }
    }
    return bResult;
}
