// The link object: construction, opening and closing, and the two transport primitives
// (send one frame, read one frame) on whichever transport the link has.

#include "link/KnxComControl.h"

#include "platform/LastError.h"

#include "common/SysOut.h"
#include "link/KnxComControlFrame.h"
#include "link/KnxComControlText.h"
#include "link/NetBase.h"

#include <cstring>
#include <mutex>
#include <set>

#ifndef ERROR_INSUFFICIENT_BUFFER
// The code used by ReadMsgFromNetOnce for an over-long reply, where the platform headers lack it.
#define ERROR_INSUFFICIENT_BUFFER 122L
#endif

namespace {

// Live link objects, for the run-time check of a worker's parameter.
std::mutex& LiveLinksLock() {
    // Function-local statics are built on first use, which C++11 makes thread-safe, so the set and
    // its lock exist before any link is constructed.
    static std::mutex s_xLock;
    return s_xLock;
}

std::set<const void*>& LiveLinks() {
    static std::set<const void*> s_xLinks;
    return s_xLinks;
}

}  // namespace

// With bNoOpen, the port name and host stay empty and m_nPort is -1, but the COM scan still probes
// the ports. m_nExtraDelay at -2 gives ReplyWaitMs 5 ms, AddrWriteReplyWaitMs 0 ms and a 1 ms
// ReadMsg pause.
CKnxComControl::CKnxComControl(BOOL bNet, CString szPortOrHost, int nSpeedOrPort, CWndTarget* pParent, BOOL bNoOpen)
    : m_bUploadRun(TRUE), m_bStopListen(FALSE), m_bStopSend(FALSE), m_bUploadReported(FALSE) {
    WriteToLog(u"Jsem v konstruktoru tridy CKnxComControl().\n");
    m_bNet = bNet;
    if (!bNet) {
        if (!bNoOpen) m_szComPort = szPortOrHost;
        m_nPort = -1;
    } else {
        if (!bNoOpen) m_szHost = szPortOrHost;
        m_nPort = bNoOpen ? -1 : nSpeedOrPort;
    }
    m_pParent = pParent;
    m_pListenThread = nullptr;
    m_pSendThread = nullptr;
    m_pUploadFWThread = nullptr;
    m_pStraySendThread = nullptr;
    m_pStrayListenThread = nullptr;
    m_pUploadRowList = nullptr;
    m_pUploadErrorText = nullptr;
    m_pNetBase = new CNetBase();
    m_nExtraDelay = -2;
    m_nUploadEraseWaitMs = UPLOADFW_ERASE_WAIT_MS;
    m_hCom = INVALID_HANDLE_VALUE;
    m_hSocket = INVALID_SOCKET;
    m_bComOpened = FALSE;
    m_bNetOpened = FALSE;
    m_bParamsChanged = FALSE;
    m_hNotifyWnd = nullptr;
    {
        std::lock_guard<std::mutex> xGuard(LiveLinksLock());
        // The link is registered before the scan and the open, so FromThreadParam accepts it from
        // then on.
        LiveLinks().insert(this);
    }

    FindPresentPorts(m_szPresentPorts);
    WriteLnToLog(u"CKnxComControl::CKnxComControl() - pritomne porty od COM1 do COM10: %s", m_szPresentPorts);

    if (!bNoOpen) {
        if (m_bNet) {
            // The open's outcome is kept only in m_bNetOpened or m_bComOpened; a constructor
            // cannot return it.
            OpenNet(m_szHost, m_nPort, FALSE);
        } else {
            OpenCom(m_szComPort, nSpeedOrPort, FALSE);
        }
    }
}

CKnxComControl::~CKnxComControl() {
    WriteToLog(u"Jsem v destruktoru tridy CKnxComControl().\n");
    // No worker may go on with a deleted link: each is asked to stop and waited for (its
    // final report included) while the link still counts as alive for a worker starting up.
    StopAllWorkers(KNX_WORKER_END_WAIT_MS);
    {
        std::lock_guard<std::mutex> xGuard(LiveLinksLock());
        // Erased only after the workers are stopped and before the transport closes; from here on
        // FromThreadParam gives null for this address.
        LiveLinks().erase(this);
    }
    // m_bNet follows the last OpenCom, OpenNet, CloseCom or CloseNet, so only that transport is
    // closed here.
    if (m_bNet) {
        CloseNet();
    } else {
        CloseCom();
    }
    delete m_pNetBase;
    m_pNetBase = nullptr;
}

CKnxComControl* CKnxComControl::FromThreadParam(LPVOID pParam) {
    std::lock_guard<std::mutex> xGuard(LiveLinksLock());
    // Only the address is compared, under the same lock as insert and erase, so a deleted link is
    // never touched for the check.
    return LiveLinks().count(pParam) != 0 ? static_cast<CKnxComControl*>(pParam) : nullptr;
}

BOOL CKnxComControl::OpenCom(CString szPort, int nBaud, BOOL bQuiet) {
    m_szComPort = szPort;
    m_bComOpened = OpenPort(m_szComPort, &m_hCom, nBaud, bQuiet);
    // The transport switches to COM even when the open fails, so later sends and reads go to the
    // COM port.
    m_bNet = FALSE;
    return m_bComOpened;
}

BOOL CKnxComControl::OpenNet(CString szHost, int nPort, BOOL bQuiet) {
    m_szHost = szHost;
    m_nPort = nPort;
    m_bNetOpened = CNetBase::OpenClientSocket(m_szHost, m_nPort, &m_hSocket, bQuiet, 1);
    m_bNet = TRUE;
    return m_bNetOpened;
}

void CKnxComControl::CloseCom() {
    ClosePort(&m_hCom);
    m_bComOpened = FALSE;
    m_bNet = FALSE;
}

void CKnxComControl::CloseNet() {
    CNetBase::CloseSocket(&m_hSocket);
    m_bNetOpened = FALSE;
    m_bNet = FALSE;
}

// Both the handle and the flag must agree; CloseNet and a network open leave m_bComOpened FALSE.
BOOL CKnxComControl::IsPortOpen() { return m_hCom != INVALID_HANDLE_VALUE && m_bComOpened; }

void CKnxComControl::FindPresentPorts(WCHAR* szPresent) {
    if (szPresent == nullptr) return;
    for (int n = 1; n <= KNX_SCAN_PORT_COUNT; n++) {
        CString szName;
        szName.Format(u"COM%d", n);
        HANDLE hProbe = INVALID_HANDLE_VALUE;
        // Each probe opens quietly with baud -1. For example, when only COM3 opens, the result is
        // "nnannnnnnn" followed by the terminator.
        szPresent[n - 1] = OpenPort(szName, &hProbe, -1, TRUE) ? u'a' : u'n';
        // Also a probe that got a handle but failed a later step.
        ClosePort(&hProbe);
    }
    szPresent[KNX_SCAN_PORT_COUNT] = 0;
}

BOOL CKnxComControl::SendMsg(const char* szFrame, int nLength) {
    // A negative nLength becomes a huge UINT, and SendMsgToNet refuses it at its KNX_MSG_MAX_LEN
    // check (for example, -1 becomes 4294967295).
    return m_bNet ? SendMsgToNet(szFrame, static_cast<UINT>(nLength))
                  : SendMsgToCOM(szFrame, static_cast<UINT>(nLength));
}

BOOL CKnxComControl::ReconnectNet() {
    // The old socket is closed before the new open, and closed again after a failed open, so no
    // half-open handle remains.
    CNetBase::CloseSocket(&m_hSocket);
    BOOL bOpened = CNetBase::OpenClientSocket(m_szHost, m_nPort, &m_hSocket, TRUE, 1);
    if (!bOpened) CNetBase::CloseSocket(&m_hSocket);
    m_bNetOpened = bOpened;
    return bOpened;
}

BOOL CKnxComControl::SendMsgToNet(const char* szFrame, UINT nLength) {
    // A socket that an earlier send error closed is connected again first, so that the link
    // does not stay dead while its caller goes on with its attempts.
    if (m_hSocket == INVALID_SOCKET && m_bNet && !m_szHost.IsEmpty()) ReconnectNet();
    if (m_hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(
            u"CKnxComControl::SendMsgToNet() - chyba při odesílání zprávy do jednotky - socket není otevřen!\n");
        return FALSE;
    }
    if (szFrame == nullptr || nLength > KNX_MSG_MAX_LEN) return FALSE;
    int nWritten = 0;
    if (CNetBase::SendMsgToNet(&m_hSocket, m_szHost, m_nPort, szFrame, static_cast<int>(nLength), &nWritten, 3)) {
        WriteLnToLog(u"CKnxComControl::SendMsgToNet() - odeslana zprava: \"%s\" (%iB)", KnxMsgToText(szFrame),
                     static_cast<int>(nLength));
        return TRUE;
    }
    // The error is saved before the log call, which may change it, and restored for callers such
    // as ExchangeFrame that format it.
    DWORD nError = GetLastError();
    WriteLnToLog(u"CKnxComControl::SendMsgToNet() - chyba pri odesilani zpravy \"%s\" (%iB)", KnxMsgToText(szFrame),
                 static_cast<int>(nLength));
    // A hard send error has closed the socket: the flag says so until a reconnect succeeds.
    if (m_hSocket == INVALID_SOCKET) m_bNetOpened = FALSE;
    SetLastError(nError);
    return FALSE;
}

BOOL CKnxComControl::ReadMsgFromNetOnce(char* szBuffer, UINT* pnLength, char chEnd, int nTimeoutMs) {
    char* pMsg = nullptr;
    int nLen = 0;
    int nWantReopen = 0;
    // The reply buffer comes from ReadMsgFromNet and is freed here with delete[] on every path.
    // The caller's buffer needs room for nLen plus the terminator.
    BOOL bRead = CNetBase::ReadMsgFromNet(&m_hSocket, &pMsg, &nLen, chEnd, nTimeoutMs, &nWantReopen, nullptr);
    DWORD nError = GetLastError();
    szBuffer[0] = 0;
    *pnLength = 0;
    if (bRead) {
        if (pMsg != nullptr && nLen >= 0 && nLen <= KNX_MSG_MAX_LEN) {
            memcpy(szBuffer, pMsg, static_cast<size_t>(nLen));
            szBuffer[nLen] = 0;
            *pnLength = static_cast<UINT>(nLen);
        } else {
            // No reply of the converter is this long: the attempt fails rather than cutting it.
            WriteLnErrToLog(u"CKnxComControl::ReadMsg() - prijata zprava je delsi nez buffer (%iB), zahazuji ji!",
                            nLen);
            bRead = FALSE;
            nError = ERROR_INSUFFICIENT_BUFFER;
        }
    }
    delete[] pMsg;
    // A reconnect that the read asks for happens even after a successful read, and the read's
    // error is restored after it.
    if (nWantReopen != 0) ReconnectNet();
    SetLastError(nError);
    return bRead;
}

BOOL CKnxComControl::ReadMsg(char* szBuffer, UINT* pnLength, char chStart, char chEnd, int nAttempts, int nTimeoutMs) {
    if (szBuffer == nullptr || pnLength == nullptr) return FALSE;
    szBuffer[0] = 0;
    *pnLength = 0;
    // With both values at -1, a network read makes 3 attempts of 1200 ms each. nAttempts 0 reads
    // nothing and returns FALSE with an empty buffer.
    if (nTimeoutMs < 0) nTimeoutMs = 1200;
    if (nAttempts < 0) nAttempts = 3;
    const int nPause = m_nExtraDelay > 0 ? m_nExtraDelay : 1;
    BOOL bRead = FALSE;
    for (int i = 0; i < nAttempts && !bRead; i++) {
        if (m_bNet) {
            bRead = ReadMsgFromNetOnce(szBuffer, pnLength, chEnd, nTimeoutMs);
        } else {
            bRead = ReadMsgFromCOM(szBuffer, pnLength, chStart, chEnd);
        }
        if (!bRead) {
            DWORD nError = GetLastError();
            // The pause follows every failed attempt, the last one included, and the error is kept
            // across it.
            Wait(nPause);
            SetLastError(nError);
        }
    }
    return bRead;
}

// The :: qualifier is needed because this member hides the free function of the same name.
BOOL CKnxComControl::CheckMsgCRC(const char* szFrame, int nLength) { return ::CheckMsgCRC(szFrame, nLength); }

int CKnxComControl::ReplyWaitMs() const { return m_nExtraDelay > 0 ? m_nExtraDelay : 5; }

BOOL CKnxComControl::ExchangeFrame(const char* szRequest, int nRequestLen, LPCWSTR szSendFailLog, LPCWSTR szRecvFailLog,
                                   char* szReply, UINT* pnReplyLen) {
    if (!SendMsg(szRequest, nRequestLen)) {
        DWORD nError = GetLastError();
        WriteLnErrToLog(szSendFailLog, KnxMsgToText(szRequest));
        m_szLastError = FormatKnxSendFailed(szRequest, nRequestLen, nError);
        return FALSE;
    }
    // The reply pause is 5 ms unless m_nExtraDelay is positive; ReadMsg then runs with its default
    // attempts and timeout.
    Wait(ReplyWaitMs());
    *pnReplyLen = 0;
    if (!ReadMsg(szReply, pnReplyLen, KNX_STX, KNX_CR, -1, -1)) {
        // The error is taken before the log call, which could change it.
        DWORD nError = GetLastError();
        if (szRecvFailLog != nullptr) {
            WriteLnErrToLog(szRecvFailLog, KnxMsgToText(szReply), static_cast<int>(*pnReplyLen),
                            static_cast<int>(nError));
        }
        m_szLastError = FormatKnxReceiveFailed(szReply, static_cast<int>(*pnReplyLen), nError);
        return FALSE;
    }
    return TRUE;
}

int CKnxComControl::AddrWriteReplyWaitMs() const {
    // -2 or below gives no wait, -1 or 0 gives 5 ms, and a positive value is used as it is. With
    // the default -2, this gives 0 while ReplyWaitMs gives 5.
    if (m_nExtraDelay <= -2) return 0;
    return m_nExtraDelay > 0 ? m_nExtraDelay : 5;
}
