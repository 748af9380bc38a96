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
#include <memory>
#include <mutex>

class COrvNetSearchLink;
struct COrvNetSearchRun;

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

    // Server, datagram and one-shot side.

    // Binds to the port (<= 0: 6666) on every local IPv4 address; with bListen also listens. A
    // receive buffer size above 0 is set (a failure there is only logged).
    static BOOL ConnectForServer(SOCKET hSocket, int nPort, BOOL bListen, int nRecvBufferSize);
    static BOOL Listen(SOCKET hSocket);
    // Waits for one connection; *phAccepted holds it, or INVALID_SOCKET. pPeer is optional.
    static BOOL Accept(SOCKET hListen, SOCKET* phAccepted, sockaddr_in* pPeer);
    // A UDP socket (broadcast allowed) connected to 255.255.255.255 and the port (<= 0: 23).
    static BOOL OpenClientBcastSocket(int nPort, SOCKET* phSocket, BOOL bQuiet);
    // One datagram, at most nBufferSize bytes (a longer one fails), with its sender's dotted
    // address (empty after a failure). *pnLength is -1 after a failure.
    static BOOL ReadDatagram(SOCKET* phSocket, char* pBuffer, int nBufferSize, CString* pszSender, int* pnLength);
    // "INADDR_NONE" for the none-address, else the dotted address and, unless bWithoutPort, ":port".
    static CString SockAddrToString(sockaddr_in xAddr, BOOL bWithoutPort);
    // One connection for one text message (its UTF-8 bytes and a zero byte). The answer, read up to
    // a terminator (none: the first data), is a new[] buffer in *ppAnswer that the caller releases,
    // handed over even when nothing came. TRUE when the message went out at least once; with
    // nAttempts 0 nothing is sent (< 0: 3 attempts).
    static BOOL SendToServer(LPCWSTR szHost, int nPort, CString szMessage, BOOL bAnswer, char** ppAnswer,
                             int* pnAnswerLength, const char* szTerminator, const char* szTerminator2, int nAttempts);
    // One connection for one block of bytes; the answer ends with ETB ETX. TRUE when the bytes went
    // out (the answer is empty when none came); *ppAnswer and nAttempts as for SendToServer.
    static BOOL SendToServer_RawData(LPCWSTR szHost, int nPort, const char* pData, int nLength, BOOL bAnswer,
                                     char** ppAnswer, int* pnAnswerLength, int nAttempts);
    // Logs the socket's pending error.
    static BOOL GetSocketInfo(SOCKET hSocket);
    // Sets the largest message size and the receive buffer size (< 0: leave); TRUE when every one
    // asked for reads back as asked.
    static BOOL SetSystemRecvQueueSize(SOCKET hSocket, int nMaxMsgSize, int nRecvBufferSize);
    // An Art-Net ArtDmx packet: its header, and a DMX data length (even, 2-512) within the packet.
    BOOL CheckArtDmxPacket(const char* pPacket, int nBufferSize, int nPacketLength, int* pnDataLength, int* pnUniverse);

    // Network-converter discovery.

    // Starts a run on a worker thread (an earlier one is stopped first); m_xSearchDone is set when
    // it has ended and its results are in the lists.
    void StartOrvNetSearching(BOOL bOptA, BOOL bOptB);
    // The worker's entry; its parameter is the run's hold on the object that
    // StartOrvNetSearching made. 0 without one, else 1.
    static UINT SearchOrvNetThreadProc(LPVOID pParam);
    // One run on the calling thread.
    void SearchOrvNetThread();
    // Stops the discovery thread by the stop flag and waits up to 1200 ms for it; a run that
    // ends within the wait hands its results over as usual. From its return on the run no
    // longer touches this object, even when the thread ends only later.
    void KillOrvNetSearchThread();
    static void SortOrvNetList(CList<OrvNetInfo, OrvNetInfo&>* pList);
    // -1 without a list, 0 for an empty address, else the records with that address.
    static int CountOrvNetIP(CString szAddress, CList<OrvNetInfo, OrvNetInfo&>* pList);
    static CString GetOrvNetInfoText(const OrvNetInfo* pInfo, BOOL bSpaced);
    static CString GetOrvNetIPList(CList<OrvNetInfo, OrvNetInfo&>* pList);
    static CString GetConverterTypeName(int nType, BOOL bSecondGen);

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
    // Shared with the running discovery; KillOrvNetSearchThread lets it go.
    std::shared_ptr<COrvNetSearchLink> m_pSearchLink;
};
