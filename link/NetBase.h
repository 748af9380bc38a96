#pragma once
// The socket layer beneath the converter link: an object starts the socket library for its
// life and holds the state of the network-converter discovery; everything else is static
// operations on plain socket handles that report by their result. A socket handle belongs to
// the caller; the operations store a new socket in it or INVALID_SOCKET after closing it.

#include "link/OrvNetInfo.h"
#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/Event.h"
#include "platform/Socket.h"
#include "platform/Thread.h"
#include "platform/Types.h"

#include <atomic>
#include <mutex>

// Held only while a socket is being closed. It lives for the whole program, so no object's end
// can pull it from under another's close.
extern std::mutex* g_pNetLock;

// A read that keeps receiving without its terminator fails once it holds this much.
#define NET_READ_LIMIT (1024 * 1024)

class CNetBase {
public:
    CNetBase();
    virtual ~CNetBase();
    CNetBase(const CNetBase&) = delete;
    CNetBase& operator=(const CNetBase&) = delete;

    // Socket library 2.2 started; logs and returns FALSE otherwise.
    static BOOL InitWinSock();
    // An IPv4 stream (TCP) or datagram (UDP) socket; for TCP a receive time-out when > 0.
    static BOOL CreateSocket(SOCKET* phSocket, BOOL bDatagram, int nRecvTimeoutMs);
    // A connected TCP socket in *phSocket, or FALSE with INVALID_SOCKET there. Port <= 0 is 23;
    // attempts <= 0 are 1 for port 23, else 3 (only a refused connect is tried again).
    static BOOL OpenClientSocket(CString szHost, int nPort, SOCKET* phSocket, BOOL bQuiet, int nAttempts);
    // Connects a socket to a dotted address or host name; every connect has a deadline.
    static BOOL ConnectForClient(SOCKET hSocket, LPCWSTR szHost, int nPort, int nAttempts);
    // *phSocket is INVALID_SOCKET afterwards, whatever happened.
    static BOOL CloseSocket(SOCKET* phSocket);
    // The test itself worked; the flag (1 ready, 0 time-out) is left alone when it did not.
    static BOOL IsReadible(SOCKET hSocket, int* pnReadable, UINT nTimeoutMs);
    static BOOL IsWritable(SOCKET hSocket, int* pnWritable, UINT nTimeoutMs);
    // Writable within 200 ms and then readable within 200 ms.
    static BOOL IsSocketReady(SOCKET hSocket);
    // Every byte sent, or FALSE (the socket error says why).
    static BOOL Send(SOCKET hSocket, const char* pData, int nLength);
    // What the receive returned: bytes, 0 when the peer closed, -1 on error; 0 for no socket.
    static int Receive(SOCKET hSocket, char* pBuffer, int nSize);
    // Reads until a terminator is in the text (an empty one: the first data). The text grows
    // beyond pBuffer into new[] buffers held by *ppGrown (the caller releases the last one);
    // it fails after nIdleTimeoutMs without data, when the peer closes, on an error and at
    // NET_READ_LIMIT bytes. *pnLength is the text's length up to its first zero byte.
    static BOOL ReadResponse(SOCKET hSocket, char* pBuffer, int nBufferSize, const char* szTerminator, char** ppGrown,
                             int* pnLength, UINT nIdleTimeoutMs, const char* szTerminator2, int nGrowStep);
    // One message ended by chEnd in a new[] buffer (zero-terminated) for the caller. On FALSE,
    // *pbConnError is 1 when the connection is suspect (reconnect), *pbNoData 1 when merely
    // nothing came within the time-out (negative: 1200 ms).
    static BOOL ReadMsgFromNet(SOCKET* phSocket, char** ppMessage, int* pnLength, char chEnd, int nTimeoutMs,
                               int* pbConnError, int* pbNoData);
    // Sends on the open socket; host and port serve the log only. A reset or aborted
    // connection is tried again 200 ms later (attempts < 0: 3); any other failure closes it.
    static BOOL SendToServer_RawData(SOCKET* phSocket, LPCWSTR szHost, int nPort, const char* pData, int nLength,
                                     int nAttempts);
    // As SendToServer_RawData, but nothing is sent when the computer has no address besides
    // the loopback; *pnSent is the length on success, else 0.
    static BOOL SendMsgToNet(SOCKET* phSocket, CString szHost, int nPort, const char* pData, int nLength, int* pnSent,
                             int nAttempts);
    // Stops the discovery thread (waits up to 1200 ms).
    void KillOrvNetSearchThread();

    // The sink for diagnostic notes that are switched off.
    template <typename... Args>
    static void NoLog(LPCWSTR /*szFormat*/, const Args&... /*args*/) {}

    int m_nPort;
    SOCKET m_hServerSocket;
    CList<OrvNetInfo, OrvNetInfo&> m_xOrvNetList;
    CList<OrvNetInfo, OrvNetInfo&> m_xOrvNetList2;
    CList<OrvNetInfo, OrvNetInfo&>* m_pOrvNetResult;
    CEvent m_xSearchDone;
    std::atomic<BOOL> m_bStopSearch;
    CWinThread* m_pSearchThread;
    BOOL m_bSearchOptA;
    BOOL m_bSearchOptB;
    int m_nOrvNetFound;

private:
    BOOL m_bWinSockStarted;
};
