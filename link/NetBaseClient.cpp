// The TCP client side of the socket layer: creating and connecting sockets, closing them under
// the shared lock, readiness tests, sending and reading terminated messages.

#include "link/NetBase.h"

#include "common/CommonNet.h"
#include "common/CommonText.h"
#include "common/SysOut.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <netinet/in.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Host texts go to the name look-up through a buffer of this size, terminator included.
const int HOST_TEXT_LIMIT = 2048;

void SleepMs(int nMilliseconds) { std::this_thread::sleep_for(milliseconds(nMilliseconds)); }

DWORD ElapsedMs(steady_clock::time_point tStart) {
    return static_cast<DWORD>(std::chrono::duration_cast<milliseconds>(steady_clock::now() - tStart).count());
}

}  // namespace

BOOL CNetBase::CreateSocket(SOCKET* phSocket, BOOL bDatagram, int nRecvTimeoutMs) {
    ASSERT(phSocket != nullptr);
    if (phSocket == nullptr) return FALSE;
    *phSocket = SocketCreate(AF_INET, bDatagram ? SOCK_DGRAM : SOCK_STREAM, bDatagram ? IPPROTO_UDP : IPPROTO_TCP);
    if (*phSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::CreateSocket() - chyba pri otevirani %s socketu (c.%i)!",
                        bDatagram ? u"UDP" : u"TCP/IP", WSAGetLastError());
        return FALSE;
    }
    if (!bDatagram) {
        if (nRecvTimeoutMs > 0 && !SocketSetReceiveTimeout(*phSocket, static_cast<DWORD>(nRecvTimeoutMs))) return FALSE;
        return TRUE;
    }
    // Only the last setting decides. Linux hands broadcasts to a bound datagram socket without a
    // separate receive-broadcast option.
    SocketSetIntOption(*phSocket, SOL_SOCKET, SO_BROADCAST, 1);
    SocketSetIntOption(*phSocket, SOL_SOCKET, SO_REUSEADDR, 1);
    return SocketSetReceiveTimeout(*phSocket, 5000);
}

BOOL CNetBase::OpenClientSocket(CString szHost, int nPort, SOCKET* phSocket, BOOL bQuiet, int nAttempts) {
    ASSERT(phSocket != nullptr);
    if (phSocket == nullptr) return FALSE;
    if (nPort <= 0) nPort = 23;
    if (nAttempts <= 0) nAttempts = nPort == 23 ? 1 : 3;
    if (!CreateSocket(phSocket, FALSE, 0)) {
        if (!bQuiet) {
            WriteErrToLog(
                u"CNetBase::OpenClientSocket() - chyba pri vytvareni klientskeho socketu pro server %s:%i "
                u"(error kod: %i), znovu to nezkousim!\n",
                szHost, nPort, WSAGetLastError());
        }
        *phSocket = INVALID_SOCKET;
        return FALSE;
    }
    if (!ConnectForClient(*phSocket, szHost, nPort, nAttempts)) {
        if (!bQuiet) {
            WriteErrToLog(
                u"CNetBase::OpenClientSocket() - chyba pri pripojovani se (connectu) na server %s:%i, (error kod: "
                u"%i)!\n",
                szHost, nPort, WSAGetLastError());
        }
        CloseSocket(phSocket);
        return FALSE;
    }
    // A request is one small write: it goes out at once instead of waiting for the ACK of the
    // one before. The error of a socket that refuses stays out of the caller's last error.
    int nError = WSAGetLastError();
    SocketSetNoDelay(*phSocket, TRUE);
    WSASetLastError(nError);
    return TRUE;
}

BOOL CNetBase::ConnectForClient(SOCKET hSocket, LPCWSTR szHost, int nPort, int nAttempts) {
    if (nAttempts < 0) nAttempts = 3;
    if (nAttempts == 0) nAttempts = 1;
    CString szHostText = szHost != nullptr ? szHost : u"";
    if (hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::ConnectForClient() - predany socket je INVALID_SOCKET (IP: %s, port: %i)!",
                        szHostText, nPort);
        return FALSE;
    }
    if (nPort <= 0) nPort = 6666;
    // A larger number would land on another port once cut to 16 bits.
    if (nPort > 65535) {
        WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    CStringA szUtf8 = CStringToUtf8(szHostText);
    in_addr xAddr{};
    xAddr.s_addr = inet_addr(szUtf8);
    // INADDR_NONE is also the value of "255.255.255.255": the look-up answers that one. A text
    // longer than the look-up's buffer is not cut short into another name.
    if (xAddr.s_addr == INADDR_NONE && (szUtf8.GetLength() + 1 > HOST_TEXT_LIMIT || !ResolveHostIPv4(szUtf8, &xAddr))) {
        WSASetLastError(WSAEINVAL);
        WriteErrToLog(
            u"CNetBase::ConnectForClient() - chyba pri ziskavani IP adresy ze jmenne \"%s\" (port: %i, error kod: "
            u"%i)!\n",
            szHostText, nPort, WSAEINVAL);
        return FALSE;
    }
    sockaddr_in xTarget{};
    xTarget.sin_family = AF_INET;
    xTarget.sin_port = htons(static_cast<uint16_t>(nPort));
    xTarget.sin_addr = xAddr;
    for (int nAttempt = 0; nAttempt < nAttempts; nAttempt++) {
        auto tStart = steady_clock::now();
        int nResult = SocketConnect(hSocket, reinterpret_cast<const sockaddr*>(&xTarget), sizeof(xTarget));
        int nError = WSAGetLastError();
        DWORD dwTaken = ElapsedMs(tStart);
        if (nPort == 5567 && dwTaken > 5000) {
            WriteLnWarnToLog(
                u"CNetBase::ConnectForClient() - volani connect() na port Tesselu trvalo %lu ms (dopadlo: %i)!",
                dwTaken, nResult == 0 ? 1 : 0);
            WSASetLastError(nError);
        }
        if (nResult == 0) return TRUE;
        if (nError != WSAECONNREFUSED) return FALSE;
        if (nAttempt + 1 < nAttempts) {
            SleepMs(200);
            if (!SocketRenew(hSocket)) return FALSE;
        }
    }
    WSASetLastError(WSAECONNREFUSED);
    return FALSE;
}

BOOL CNetBase::CloseSocket(SOCKET* phSocket) {
    // Before any CNetBase exists there is no lock to take.
    std::unique_lock<std::mutex> xLock;
    if (g_pNetLock != nullptr) xLock = std::unique_lock<std::mutex>(*g_pNetLock);
    if (phSocket == nullptr || *phSocket == INVALID_SOCKET) return TRUE;
    BOOL bResult = TRUE;
    if (closesocket(*phSocket) != 0) {
        WriteErrToLog(u"CNetBase::CloseSocket() - socket %i se nepodarilo uzavrit (error kod: %i)!\n", *phSocket,
                      WSAGetLastError());
        bResult = FALSE;
    }
    *phSocket = INVALID_SOCKET;
    return bResult;
}

BOOL CNetBase::IsReadible(SOCKET hSocket, int* pnReadable, UINT nTimeoutMs) {
    if (hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::IsReadible() - predany socket je INVALID_SOCKET!");
        return FALSE;
    }
    int nResult = SocketWaitReadable(hSocket, nTimeoutMs);
    if (nResult == SOCKET_ERROR) return FALSE;
    if (pnReadable != nullptr) *pnReadable = nResult > 0 ? 1 : 0;
    return TRUE;
}

BOOL CNetBase::IsWritable(SOCKET hSocket, int* pnWritable, UINT nTimeoutMs) {
    if (hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::IsWritable() - predany socket je INVALID_SOCKET!");
        return FALSE;
    }
    int nResult = SocketWaitWritable(hSocket, nTimeoutMs);
    if (nResult == SOCKET_ERROR) return FALSE;
    if (pnWritable != nullptr) *pnWritable = nResult > 0 ? 1 : 0;
    return TRUE;
}

BOOL CNetBase::IsSocketReady(SOCKET hSocket) {
    if (hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::IsSocketReady() - predany socket je INVALID_SOCKET!");
        return FALSE;
    }
    int nWritable = 0;
    if (!IsWritable(hSocket, &nWritable, 200)) {
        WriteErrToLog(u"CNetBase::IsSocketReady() - nastala nejaka chyba pri kontrole zapisovatelnosti do socketu.\n");
        return FALSE;
    }
    if (!nWritable) {
        WriteErrToLog(
            u"CNetBase::IsSocketReady() - socket neni zapisovatelny (s cil. stanici nelze navazat spojeni)!\n");
        return FALSE;
    }
    int nReadable = 0;
    if (!IsReadible(hSocket, &nReadable, 200)) {
        WriteErrToLog(u"CNetBase::IsSocketReady() - nastala nejaka chyba pri kontrole citelnosti ze socketu.\n");
        return FALSE;
    }
    if (!nReadable) {
        WriteErrToLog(u"CNetBase::IsSocketReady() - socket je citelny, ale zadna data nejsou prijata.\n");
        return FALSE;
    }
    return TRUE;
}

BOOL CNetBase::Send(SOCKET hSocket, const char* pData, int nLength) {
    if (hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::Send() - predany socket je INVALID_SOCKET!");
        return FALSE;
    }
    if (nLength < 0 || (pData == nullptr && nLength > 0)) {
        WSASetLastError(WSAEFAULT);
        return FALSE;
    }
    int nWritable = 0;
    if (!IsWritable(hSocket, &nWritable, 200)) return FALSE;
    // A frame sent in part is not sent: the rest follows as the socket takes it, and a socket
    // that takes nothing more for 200 ms fails the send. The first call is made even with
    // nothing to send: on a datagram socket that is an empty datagram, a message of its own,
    // and on a stream it sends nothing.
    int nSent = 0;
    while (nWritable) {
        int nResult = SocketSend(hSocket, pData + nSent, nLength - nSent, MSG_DONTWAIT);
        if (nResult != SOCKET_ERROR) {
            nSent += nResult;
            if (nSent >= nLength) return TRUE;
        } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
            return FALSE;
        }
        // The rest, or a datagram the call would have blocked on (nothing of it was handed
        // over, even when it is empty), goes when the socket takes more.
        if (!IsWritable(hSocket, &nWritable, 200)) return FALSE;
    }
    WSASetLastError(WSAETIMEDOUT);
    return FALSE;
}

int CNetBase::Receive(SOCKET hSocket, char* pBuffer, int nSize) {
    if (hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::Receive() - predany socket je INVALID_SOCKET!");
        return 0;
    }
    return SocketRecv(hSocket, pBuffer, nSize, 0);
}

BOOL CNetBase::ReadResponse(SOCKET hSocket, char* pBuffer, int nBufferSize, const char* szTerminator, char** ppGrown,
                            int* pnLength, UINT nIdleTimeoutMs, const char* szTerminator2, int nGrowStep) {
    // Without room for the terminating zero nothing can be read.
    if (pBuffer == nullptr || ppGrown == nullptr || nBufferSize < 1) return FALSE;
    if (hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::ReadResponse() - predany socket je INVALID_SOCKET!");
        return FALSE;
    }
    char* pWork = pBuffer;
    int nCapacity = nBufferSize;
    int nLength = 0;
    pWork[0] = 0;
    auto tLastData = steady_clock::now();
    BOOL bResult = FALSE;
    for (;;) {
        if (ElapsedMs(tLastData) > nIdleTimeoutMs) break;
        int nReadable = 0;
        if (!IsReadible(hSocket, &nReadable, nIdleTimeoutMs)) {
            NoLog(u"CNetBase::ReadResponse() - IsReadible() selhala (error kod: %i)\n", WSAGetLastError());
            break;
        }
        if (!nReadable) {
            SleepMs(200);
            continue;
        }
        int nAsk = nCapacity - nLength - 1;
        if (nAsk < 0) nAsk = 0;
        int nReceived = Receive(hSocket, pWork + nLength, nAsk);
        if (nReceived < 0) break;
        if (nReceived == 0) {
            NoLog(u"CNetBase::ReadResponse() - spojeni uzavreno protistranou\n");
            break;
        }
        // The quick ACK is not kept for good: asked again, so that a peer holding the rest of
        // the reply until this part is acknowledged need not wait for the delayed ACK.
        SocketRequestQuickAck(hSocket);
        nLength += nReceived;
        tLastData = steady_clock::now();
        pWork[nLength] = 0;
        if (nReceived == nAsk) {
            if (nGrowStep <= 0 || nCapacity > NET_READ_LIMIT - nGrowStep) break;
            int nNewCapacity = nCapacity + nGrowStep;
            char* pNew = new char[static_cast<size_t>(nNewCapacity)];
            memcpy(pNew, pWork, static_cast<size_t>(nLength) + 1);
            delete[] * ppGrown;
            *ppGrown = pNew;
            pWork = pNew;
            nCapacity = nNewCapacity;
        }
        if (szTerminator == nullptr || szTerminator[0] == 0 || strstr(pWork, szTerminator) != nullptr ||
            (szTerminator2 != nullptr && szTerminator2[0] != 0 && strstr(pWork, szTerminator2) != nullptr)) {
            bResult = TRUE;
            break;
        }
    }
    pWork[nLength] = 0;
    if (pnLength != nullptr) *pnLength = static_cast<int>(strlen(pWork));
    return bResult;
}

BOOL CNetBase::ReadMsgFromNet(SOCKET* phSocket, char** ppMessage, int* pnLength, char chEnd, int nTimeoutMs,
                              int* pbConnError, int* pbNoData) {
    if (nTimeoutMs < 0) nTimeoutMs = 1200;
    const char szTerminator[2] = {chEnd, 0};
    if (phSocket == nullptr) return FALSE;
    BOOL bConnError = FALSE;
    BOOL bNoData = FALSE;
    char szBuffer[2048];
    char* pGrown = nullptr;
    int nLength = 0;
    int nReadable = 0;
    // Sending our request put the system back to delaying its ACKs. A converter that hands its
    // reply to the network a few bytes at a time, each part held until we acknowledge the one
    // before, would lose that delay on every part.
    if (*phSocket != INVALID_SOCKET) SocketRequestQuickAck(*phSocket);
    if (*phSocket == INVALID_SOCKET) {
        bConnError = TRUE;
    } else if (!IsReadible(*phSocket, &nReadable, static_cast<UINT>(nTimeoutMs))) {
        WriteErrToLog(u"CNetBase::ReadMsgFromNet() - nastala nejaka chyba v met. IsReadible()! Error kod: %i\n",
                      WSAGetLastError());
        bConnError = TRUE;
    } else if (!nReadable) {
        bNoData = TRUE;
    } else if (ReadResponse(*phSocket, szBuffer, sizeof(szBuffer), szTerminator, &pGrown, &nLength,
                            static_cast<UINT>(nTimeoutMs), nullptr, 4096)) {
        WriteToLog(u"CNetBase::ReadMsgFromNet() - provedena ReadResponse(), vratila %i, nLen=%i\n", 1, nLength);
        const char* pText = pGrown != nullptr ? pGrown : szBuffer;
        if (ppMessage != nullptr) {
            char* pMessage = new char[static_cast<size_t>(nLength) + 1];
            memcpy(pMessage, pText, static_cast<size_t>(nLength) + 1);
            *ppMessage = pMessage;
        }
        delete[] pGrown;
        if (pnLength != nullptr) *pnLength = nLength;
        if (pbConnError != nullptr) *pbConnError = 0;
        if (pbNoData != nullptr) *pbNoData = 0;
        return TRUE;
    } else {
        WriteErrToLog(
            u"CNetBase::ReadMsgFromNet() - provedena ReadResponse(), vratila %i, nLen=%i, GetLastError(): %i\n", 0,
            nLength, WSAGetLastError());
        bConnError = TRUE;
    }
    delete[] pGrown;
    if (ppMessage != nullptr) *ppMessage = nullptr;
    if (pnLength != nullptr) *pnLength = 0;
    if (pbConnError != nullptr) *pbConnError = bConnError ? 1 : 0;
    if (pbNoData != nullptr) *pbNoData = bNoData ? 1 : 0;
    return FALSE;
}

BOOL CNetBase::SendToServer_RawData(SOCKET* phSocket, LPCWSTR szHost, int nPort, const char* pData, int nLength,
                                    int nAttempts) {
    if (nAttempts < 0) nAttempts = 3;
    if (nPort <= 0) nPort = 23;
    if (phSocket == nullptr || *phSocket == INVALID_SOCKET) return FALSE;
    int nTries = nAttempts > 0 ? nAttempts : 1;
    for (int nAttempt = 0; nAttempt < nTries; nAttempt++) {
        if (Send(*phSocket, pData, nLength)) return TRUE;
        int nError = WSAGetLastError();
        if (nError != WSAECONNRESET && nError != WSAECONNABORTED) {
            CloseSocket(phSocket);
            return FALSE;
        }
        CString szMessage = pData != nullptr && nLength > 0 ? Utf8ToCString(CStringA(pData, nLength)) : CString();
        WriteWarnToLog(
            u"CNetBase::SendToServer_RawData() - chyba WSAECONNRESET nebo WSAECONNABORTED pri posilani "
            u"prikazu na server %s:%i (error kod: %i), pokus c. %i ze %i, neprerusuji snazeni. Zprava:\n%s\n",
            szHost != nullptr ? szHost : u"", nPort, nError, nAttempt + 1, nAttempts, szMessage);
        if (nAttempt + 1 < nTries) SleepMs(200);
    }
    return FALSE;
}

BOOL CNetBase::SendMsgToNet(SOCKET* phSocket, CString szHost, int nPort, const char* pData, int nLength, int* pnSent,
                            int nAttempts) {
    if (pnSent != nullptr) *pnSent = 0;
    if (!GetLocalIpAddress(nullptr)) return FALSE;
    BOOL bResult = SendToServer_RawData(phSocket, szHost, nPort, pData, nLength, nAttempts);
    if (pnSent != nullptr) *pnSent = bResult ? nLength : 0;
    return bResult;
}
