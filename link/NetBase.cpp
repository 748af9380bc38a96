#include "link/NetBase.h"

#include "common/SysOut.h"

// Made once at start and never deleted: any thread may still be closing a socket when an
// object ends, and there is no moment at which a first object could create it unobserved.
std::mutex* g_pNetLock = new std::mutex;

CNetBase::CNetBase()
    : m_nPort(23),
      m_hServerSocket(INVALID_SOCKET),
      m_pOrvNetResult(&m_xOrvNetList),
      m_xSearchDone(FALSE, FALSE),
      m_bStopSearch(FALSE),
      m_pSearchThread(nullptr),
      m_bSearchOptA(FALSE),
      m_bSearchOptB(FALSE),
      m_nOrvNetFound(-1),
      m_bWinSockStarted(FALSE) {
    m_bWinSockStarted = InitWinSock();
}

CNetBase::~CNetBase() {
    KillOrvNetSearchThread();
    // A failed start has nothing to balance.
    if (m_bWinSockStarted) WSACleanup();
}

BOOL CNetBase::InitWinSock() {
    WSADATA xData;
    if (WSAStartup(MAKEWORD(2, 2), &xData) != 0) {
        WriteLnErrToLog(
            u"CNetBase::InitWinSock() - nepodarila se inicializace knihovny Winsock (selhala fce WSAStartup())!");
        return FALSE;
    }
    if (LOBYTE(xData.wVersion) != 2 || HIBYTE(xData.wVersion) != 2) {
        WSACleanup();
        WriteLnErrToLog(
            u"CNetBase::InitWinSock() - nepodarila se inicializace knihovny Winsock (verze knihovny neni 2.2!)");
        return FALSE;
    }
    return TRUE;
}
