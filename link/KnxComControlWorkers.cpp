// The link's worker threads: their start and stop, and the two service workers that no flow
// of the configurator starts (SendThread idles until stopped, ListenThread keeps
// re-establishing the TCP connection).
//
// The link keeps every worker's thread object instead of letting it delete itself, so that a
// wait on its handle is always on a live handle; it deletes the object once the thread has
// ended. A thread cannot be ended from outside: a worker that does not end within the stop's
// wait is logged and kept as a stray (all of its waits are bounded and watch its stop flag).
// No new worker of its kind starts while a stray runs, and the link's destructor waits for
// strays as for every other worker.

#include "link/KnxComControl.h"

#include "platform/MessageBox.h"

#include "common/CommonDateWait.h"
#include "common/SysOut.h"
#include "link/NetBase.h"

namespace {

// How long StopThreads waits for each worker.
const DWORD g_nStopWaitMs = 1500;
const int g_nSendIdleMs = 40;
const int g_nListenPauseMs = 500;

}  // namespace

CWinThread* CKnxComControl::BeginWorker(AFX_THREADPROC pfnProc) {
    CWinThread* pThread = AfxBeginThread(pfnProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (pThread == nullptr) return nullptr;
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    return pThread;
}

void CKnxComControl::StopWorker(CWinThread** ppThread, CWinThread** ppStray, std::atomic<BOOL>* pbStop, DWORD nWaitMs,
                                LPCWSTR szEndedLog, LPCWSTR szGoneLog, LPCWSTR szStuckLog) {
    *pbStop = TRUE;
    CWinThread* pThread = *ppThread;
    if (pThread == nullptr) return;
    *ppThread = nullptr;
    const DWORD nWait = WaitForSingleObject(pThread->m_hThread, nWaitMs);
    if (nWait == WAIT_OBJECT_0) {
        WriteToLog(u"%s\n", szEndedLog);
    } else if (nWait == WAIT_FAILED) {
        WriteToLog(u"%s\n", szGoneLog);
    } else {
        WriteToLog(u"%s\n", szStuckLog);
        WriteLnErrToLog(u"CKnxComControl::StopThreads() - vlakno neskoncilo do %i ms, nechavam ho dobehnout samo!",
                        static_cast<int>(nWaitMs));
        // It still uses the link: the link must know of it until it has ended. No new worker of
        // its kind starts while it runs, so there is never an older stray here.
        delete *ppStray;
        *ppStray = pThread;
        return;
    }
    delete pThread;
}

BOOL CKnxComControl::ReapStray(CWinThread** ppStray, DWORD nWaitMs) {
    if (*ppStray == nullptr) return TRUE;
    if (WaitForSingleObject((*ppStray)->m_hThread, nWaitMs) == WAIT_TIMEOUT) return FALSE;
    delete *ppStray;
    *ppStray = nullptr;
    return TRUE;
}

void CKnxComControl::StopAllWorkers(DWORD nWaitMs) {
    // Every worker is asked first, so that they end side by side.
    if (IsUploadFWRunning()) m_bUploadRun = FALSE;
    if (m_pSendThread != nullptr || m_pStraySendThread != nullptr) m_bStopSend = TRUE;
    if (m_pListenThread != nullptr || m_pStrayListenThread != nullptr) m_bStopListen = TRUE;

    if (m_pUploadFWThread != nullptr) {
        if (!StopUploadFW(nWaitMs)) {
            WriteLnErrToLog(
                u"CKnxComControl::~CKnxComControl() - vlakno pro nahravani firmwaru neskoncilo do %i ms, nechavam ho "
                u"dobehnout samo!",
                static_cast<int>(nWaitMs));
        }
        delete m_pUploadFWThread;
        m_pUploadFWThread = nullptr;
    }
    if (m_pSendThread != nullptr || m_pListenThread != nullptr) StopServiceWorkers(nWaitMs);
    for (CWinThread** ppStray : {&m_pStraySendThread, &m_pStrayListenThread}) {
        if (ReapStray(ppStray, nWaitMs)) continue;
        WriteLnErrToLog(
            u"CKnxComControl::~CKnxComControl() - vlakno neskoncilo ani do %i ms, nechavam ho dobehnout samo!",
            static_cast<int>(nWaitMs));
        delete *ppStray;
        *ppStray = nullptr;
    }
}

void CKnxComControl::StopServiceWorkers(DWORD nWaitMs) {
    StopWorker(&m_pSendThread, &m_pStraySendThread, &m_bStopSend, nWaitMs,
               u"CKnxComControl::StopThreads() - vlakno SendThread skoncilo dobrovolne.",
               u"CKnxComControl::StopThreads() - vlakno SendThread skoncilo samo.",
               u"CKnxComControl::StopThreads() - vlakno m_pSendThread odstreleno.");
    StopWorker(&m_pListenThread, &m_pStrayListenThread, &m_bStopListen, nWaitMs,
               u"CKnxComControl::StopThreads() - vlakno ListenThread skoncilo dobrovolne.",
               u"CKnxComControl::StopThreads() - vlakno ListenThread skoncilo samo.",
               u"CKnxComControl::StopThreads() - vlakno ListenThread odstreleno.");
}

BOOL CKnxComControl::StartThreads() {
    // One left running by a stop would go on with the cleared flag beside the new one.
    if (!ReapStray(&m_pStraySendThread, 0)) {
        WriteLnErrToLog(
            u"CKnxComControl::StartThreads() - predchozi vlakno SendThread jeste neskoncilo, nove nespoustim!");
        return FALSE;
    }
    // A SendThread that runs already goes on; one that has ended is replaced.
    if (m_pSendThread != nullptr) {
        if (WaitForSingleObject(m_pSendThread->m_hThread, 0) == WAIT_TIMEOUT) return TRUE;
        delete m_pSendThread;
        m_pSendThread = nullptr;
    }
    m_bStopSend = FALSE;
    m_pSendThread = BeginWorker(SendThreadProc);
    if (m_pSendThread == nullptr) {
        WriteLnErrToLog(
            u"CKnxComControl::StartThreads() - nepodařilo se vytvořit posílací vlákno pro obsluhu COM portu!");
        AfxMessageBox(u"CKnxComControl::StartThreads() - nepodařilo se vytvořit posílací vlákno pro obsluhu COM portu!",
                      MB_OK | MB_ICONERROR);
        ClosePort(&m_hCom);
        m_bComOpened = FALSE;
        return FALSE;
    }
    return TRUE;
}

BOOL CKnxComControl::StartListenThread() {
    // One left running by a stop would go on with the cleared flag beside the new one and
    // share the link's socket with it.
    if (!ReapStray(&m_pStrayListenThread, 0)) {
        WriteLnErrToLog(
            u"CKnxComControl::StartListenThread() - predchozi vlakno ListenThread jeste neskoncilo, nove nespoustim!");
        return FALSE;
    }
    if (m_pListenThread != nullptr) {
        if (WaitForSingleObject(m_pListenThread->m_hThread, 0) == WAIT_TIMEOUT) return TRUE;
        delete m_pListenThread;
        m_pListenThread = nullptr;
    }
    m_bStopListen = FALSE;
    m_pListenThread = BeginWorker(ListenThreadProc);
    if (m_pListenThread == nullptr) {
        WriteLnErrToLog(u"CKnxComControl::StartListenThread() - nepodařilo se vytvořit vlákno ListenThread!");
        return FALSE;
    }
    return TRUE;
}

void CKnxComControl::StopThreads() { StopServiceWorkers(g_nStopWaitMs); }

UINT CKnxComControl::SendThreadProc(LPVOID pParam) {
    CKnxComControl* pLink = FromThreadParam(pParam);
    if (pLink != nullptr) pLink->SendThread();
    return 1;
}

UINT CKnxComControl::ListenThreadProc(LPVOID pParam) {
    CKnxComControl* pLink = FromThreadParam(pParam);
    if (pLink != nullptr) pLink->ListenThread();
    return 1;
}

void CKnxComControl::SendThread() {
    while (!m_bStopSend) Wait(g_nSendIdleMs);
}

void CKnxComControl::ListenThread() {
    while (!m_bStopListen) {
        // Every pass drops the connection and makes it anew, working or not.
        ReconnectNet();
        if (m_bStopListen) break;
        SleepWithStopFlag(g_nListenPauseMs, &m_bStopListen);
    }
    m_bStopListen = FALSE;
}
