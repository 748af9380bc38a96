// The server and datagram side of the socket layer: binding, listening and accepting, the UDP
// broadcast client, datagrams with their sender, two one-shot TCP requests, socket diagnostics
// and the check of an Art-Net ArtDmx header.

#include "link/NetBase.h"

#include "common/CommonText.h"
#include "common/SysOut.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// The answer buffer of a one-shot request before it grows.
const int ANSWER_BUFFER_SIZE = 2048;
// Growth step and idle wait that CAnswer::Read hands to CNetBase::ReadResponse for every answer of
// a one-shot request.
const int ANSWER_GROW_STEP = 4096;
const UINT ANSWER_IDLE_MS = 1200;
// The raw request's answer ends with ETB ETX.
const char RAW_ANSWER_END[] = "\x17\x03";
// The all-ones IPv4 broadcast address, used as the peer that OpenClientBcastSocket connects its
// socket to.
const WCHAR BROADCAST_HOST[] = u"255.255.255.255";

void SleepMs(int nMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds)); }

// Builds log text from received bytes. The length is given, so the bytes need no terminating zero,
// and they are decoded as UTF-8. A null pointer or a length of zero or less gives an empty string.
CString BytesAsText(const char* pData, int nLength) {
    if (pData == nullptr || nLength <= 0) return CString();
    return Utf8ToCString(CStringA(pData, nLength));
}

// The answer of a one-shot request: a fixed first buffer, and the grown one once a read outgrew
// it. Whatever the caller is not handed is released.
class CAnswer {
public:
    // The first buffer always exists, and its first byte is zeroed so that Text() reads as an
    // empty string before any read.
    CAnswer() : m_pBase(new char[ANSWER_BUFFER_SIZE]) { m_pBase[0] = 0; }
    // After HandOver one of the two pointers is null, so the buffer the caller received is not
    // freed here; the other buffer still is.
    ~CAnswer() {
        delete[] m_pBase;
        delete[] m_pGrown;
    }
    CAnswer(const CAnswer&) = delete;
    CAnswer& operator=(const CAnswer&) = delete;

    // Each send attempt starts from an empty answer. A grown buffer left by an earlier read is
    // freed, and the first buffer is kept for reuse.
    void Clear() {
        delete[] m_pGrown;
        m_pGrown = nullptr;
        m_pBase[0] = 0;
        m_nLength = 0;
    }
    // Once ReadResponse has reported a larger buffer through &m_pGrown, that buffer holds the
    // text, not m_pBase.
    const char* Text() const { return m_pGrown != nullptr ? m_pGrown : m_pBase; }
    // ReadResponse gets the fixed buffer with its size and the address of m_pGrown, so it can
    // store a larger buffer there; the byte count lands in m_nLength.
    BOOL Read(SOCKET hSocket, const char* szTerminator, const char* szTerminator2) {
        return CNetBase::ReadResponse(hSocket, m_pBase, ANSWER_BUFFER_SIZE, szTerminator, &m_pGrown, &m_nLength,
                                      ANSWER_IDLE_MS, szTerminator2, ANSWER_GROW_STEP);
    }
    // The current buffer goes to *ppAnswer (when asked for) and belongs to the caller then.
    void HandOver(char** ppAnswer, int* pnLength) {
        // The length is reported even when the caller wants no buffer.
        if (pnLength != nullptr) *pnLength = m_nLength;
        if (ppAnswer == nullptr) return;
        // Only the buffer that holds the text is handed over, and its pointer is nulled. For
        // example, after a grown read the caller owns m_pGrown and the destructor frees m_pBase.
        if (m_pGrown != nullptr) {
            *ppAnswer = m_pGrown;
            m_pGrown = nullptr;
        } else {
            *ppAnswer = m_pBase;
            m_pBase = nullptr;
        }
    }

    // Public so that callers can log the bytes received so far together with Text().
    int m_nLength = 0;

private:
    // Owned until HandOver gives it away; null afterwards.
    char* m_pBase;
    // Null until a read outgrows the first buffer.
    char* m_pGrown = nullptr;
};

}  // namespace

// Binds the socket to nPort on every local IPv4 interface. It can then set the receive buffer size
// and switch the socket to listening. Only bind and listen failures make the result FALSE; a
// failure to set the buffer size is logged and otherwise ignored.
BOOL CNetBase::ConnectForServer(SOCKET hSocket, int nPort, BOOL bListen, int nRecvBufferSize) {
    if (hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::ConnectForServer() - predany socket je INVALID_SOCKET (port: %i)!", nPort);
        return FALSE;
    }
    // A port of zero or less falls back to 6666.
    if (nPort <= 0) nPort = 6666;
    sockaddr_in xAddr{};
    xAddr.sin_family = AF_INET;
    xAddr.sin_addr.s_addr = htonl(INADDR_ANY);
    xAddr.sin_port = htons(static_cast<uint16_t>(nPort));
    // A larger number would bind another port once cut to 16 bits.
    int nResult = SOCKET_ERROR;
    if (nPort > 65535) {
        // Setting WSAEINVAL makes the log below show a real reason for the refusal, since no bind
        // was attempted.
        WSASetLastError(WSAEINVAL);
    } else {
        nResult = SocketBind(hSocket, reinterpret_cast<const sockaddr*>(&xAddr), sizeof(xAddr));
    }
    if (nResult != 0) {
        WriteErrToLog(u"CNetBase::ConnectForServer() - chyba pri napojovani socketu (port: %i, error kod: %i)!\n",
                      nPort, WSAGetLastError());
        return FALSE;
    }
    // -1 leaves SO_MAX_MSG_SIZE as it is, so only SO_RCVBUF is changed. A buffer size of zero or
    // less skips the call.
    if (nRecvBufferSize > 0 && !SetSystemRecvQueueSize(hSocket, -1, nRecvBufferSize)) {
        WriteErrToLog(
            u"CNetBase::ConnectForServer() - chyba pri nastavov. velikosti system. bufferu na %iB (port: %i, error "
            u"kod: "
            u"%i)!\n",
            nRecvBufferSize, nPort, WSAGetLastError());
    }
    // Listening only when asked lets a datagram socket stop after the bind. The backlog is
    // SOMAXCONN.
    if (bListen && SocketListen(hSocket, SOMAXCONN) != 0) {
        WriteErrToLog(u"CNetBase::ConnectForServer() - chyba pri prepnuti do listen (port: %i, error kod: %i)!\n",
                      nPort, WSAGetLastError());
        return FALSE;
    }
    return TRUE;
}

BOOL CNetBase::Listen(SOCKET hSocket) {
    if (hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::Listen() - predany socket je INVALID_SOCKET!");
        return FALSE;
    }
    // Unlike ConnectForServer, a listen failure here is not logged; only the result reports it.
    return SocketListen(hSocket, SOMAXCONN) == 0;
}

// *phAccepted always receives either the new socket or INVALID_SOCKET. pPeer is written even when
// the accept failed, so check the result before using it.
BOOL CNetBase::Accept(SOCKET hListen, SOCKET* phAccepted, sockaddr_in* pPeer) {
    ASSERT(phAccepted != nullptr);
    // Without a place for it an accepted connection could only be dropped.
    if (phAccepted == nullptr) return FALSE;
    if (hListen == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::Accept() - predany socket je INVALID_SOCKET!");
        *phAccepted = INVALID_SOCKET;
        return FALSE;
    }
    sockaddr_in xPeer{};
    socklen_t nPeerLen = sizeof(xPeer);
    *phAccepted = SocketAccept(hListen, reinterpret_cast<sockaddr*>(&xPeer), &nPeerLen);
    if (pPeer != nullptr) *pPeer = xPeer;
    return *phAccepted != INVALID_SOCKET;
}

// Creates a client socket and connects it to the broadcast address at nPort (23 when zero or
// less). Every failure closes the socket and returns FALSE. bQuiet silences only the log.
BOOL CNetBase::OpenClientBcastSocket(int nPort, SOCKET* phSocket, BOOL bQuiet) {
    ASSERT(phSocket != nullptr);
    if (phSocket == nullptr) return FALSE;
    if (nPort <= 0) nPort = 23;
    if (!CreateSocket(phSocket, TRUE, 5000)) {
        int nError = WSAGetLastError();
        if (!bQuiet) {
            WriteErrToLog(
                u"CNetBase::OpenClientBcastSocket() - chyba pri vytvareni klientskeho UDP socketu pro Bcast (error "
                u"kod: "
                u"%i), znovu to nezkousim!\n",
                nError);
        }
        // A socket whose last option failed is still open: it is not left behind.
        CloseSocket(phSocket);
        return FALSE;
    }
    // Connecting a datagram socket fixes its peer, so later sends on it go to the broadcast
    // address and this port.
    if (!ConnectForClient(*phSocket, BROADCAST_HOST, nPort, -1)) {
        if (!bQuiet) {
            WriteErrToLog(
                u"CNetBase::OpenClientBcastSocket() - chyba pri pripojovani se (connectu) na server %s:%i pres UDP, "
                u"(error kod: %i)!\n",
                BROADCAST_HOST, nPort, WSAGetLastError());
        }
        CloseSocket(phSocket);
        return FALSE;
    }
    return TRUE;
}

// Receives one datagram into pBuffer. On success the sender's address (without port) and the byte
// count are returned. Both outputs are reset first, so after a failure the sender is empty and the
// length is -1.
BOOL CNetBase::ReadDatagram(SOCKET* phSocket, char* pBuffer, int nBufferSize, CString* pszSender, int* pnLength) {
    if (pszSender != nullptr) pszSender->Empty();
    if (pnLength != nullptr) *pnLength = -1;
    sockaddr_in xFrom{};
    socklen_t nFromLen = sizeof(xFrom);
    int nReceived = SOCKET_ERROR;
    if (phSocket == nullptr) {
        // A null handle is reported as WSAENOTSOCK and takes the same failure path as a failed
        // receive.
        WSASetLastError(WSAENOTSOCK);
    } else {
        // Never more than the buffer holds; a longer datagram fails instead of being cut short.
        nReceived = SocketRecvFrom(*phSocket, pBuffer, nBufferSize, 0, reinterpret_cast<sockaddr*>(&xFrom), &nFromLen);
    }
    if (nReceived == SOCKET_ERROR) {
        int nError = WSAGetLastError();
        WriteLnErrToLog(u"CNetBase::ReadDatagram() - nastala chyba pri cteni ze socketu (error kod: %i).", nError);
        // The sleeps slow a caller that loops on this call: a second after an empty non-blocking
        // read, and a millisecond after a receive timeout.
        if (nError == WSAEWOULDBLOCK) SleepMs(1000);
        if (nError == WSAETIMEDOUT) SleepMs(1);
        // The receive's error code is restored after logging and sleeping, so the caller reads
        // that code.
        WSASetLastError(nError);
        return FALSE;
    }
    if (pszSender != nullptr) *pszSender = SockAddrToString(xFrom, TRUE);
    if (pnLength != nullptr) *pnLength = nReceived;
    return TRUE;
}

CString CNetBase::SockAddrToString(sockaddr_in xAddr, BOOL bWithoutPort) {
    if (xAddr.sin_addr.s_addr == INADDR_NONE) return CString(u"INADDR_NONE");
    char szDotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &xAddr.sin_addr, szDotted, sizeof(szDotted));
    CString szText(szDotted);
    if (!bWithoutPort) {
        CString szPort;
        // The port is stored in network byte order; ntohs turns it back into a number.
        szPort.Format(u":%i", static_cast<int>(ntohs(xAddr.sin_port)));
        szText += szPort;
    }
    return szText;
}

// Opens a connection, sends szMessage as UTF-8 and can wait for an answer ending in szTerminator
// or szTerminator2. A send that fails with reset or abort is retried on the same socket. Any other
// send error ends the loop with FALSE. A failed answer read sends the message again on the next
// attempt. The socket is closed before returning.
BOOL CNetBase::SendToServer(LPCWSTR szHost, int nPort, CString szMessage, BOOL bAnswer, char** ppAnswer,
                            int* pnAnswerLength, const char* szTerminator, const char* szTerminator2, int nAttempts) {
    // A negative count means three attempts; zero is kept.
    if (nAttempts < 0) nAttempts = 3;
    if (nPort <= 0) nPort = 6666;
    // A null host becomes an empty string for both the logs and ConnectForClient.
    CString szHostText = szHost != nullptr ? szHost : u"";
    // Kept whole: a terminator of any length is sought as it was given.
    std::string szEnd = szTerminator != nullptr ? szTerminator : "";
    std::string szEnd2 = szTerminator2 != nullptr ? szTerminator2 : "";
    CStringA szUtf8 = CStringToUtf8(szMessage);
    const char* pSend = szUtf8.GetString();
    // For example, "AB" is sent as the 3 bytes 'A', 'B', 0.
    int nSendLength = szUtf8.GetLength() + 1;  // with its zero byte
    CAnswer xAnswer;
    BOOL bSent = FALSE;
    SOCKET hSocket = INVALID_SOCKET;
    if (!CreateSocket(&hSocket, FALSE, 0)) {
        WriteErrToLog(
            u"CNetBase::SendToServer() - chyba pri vytvareni klientskeho socketu pro server %s:%i (error kod: %i), "
            u"znovu to nezkousim!\n",
            szHostText, nPort, WSAGetLastError());
    } else if (!ConnectForClient(hSocket, szHostText, nPort, -1)) {
        WriteErrToLog(
            u"CNetBase::SendToServer() - chyba pri pripojovani se (connectu) na server %s:%i (error kod: %i), stanice "
            u"byla patrne odpojena ze site!\n",
            szHostText, nPort, WSAGetLastError());
    } else {
        // No attempt asked for: nothing is sent, and the result is FALSE.
        const int nTries = nAttempts;
        for (int nAttempt = 1; nAttempt <= nTries; nAttempt++) {
            // A partial answer from an attempt whose read failed is dropped, so it does not mix
            // with the next one.
            xAnswer.Clear();
            if (!Send(hSocket, pSend, nSendLength)) {
                int nError = WSAGetLastError();
                // Only these two errors are worth another try. The socket is not reopened between
                // attempts.
                if (nError == WSAECONNRESET || nError == WSAECONNABORTED) {
                    WriteWarnToLog(
                        u"CNetBase::SendToServer() - chyba WSAECONNRESET nebo WSAECONNABORTED pri posilani zpravy na "
                        u"server %s:%i (error kod: %i), pokus c. %i ze %i, zkousim znova odeslat. Zprava:\n%s\n",
                        szHostText, nPort, nError, nAttempt, nAttempts, szMessage);
                    if (nAttempt < nTries) SleepMs(200);
                    continue;
                }
                WriteErrToLog(
                    u"CNetBase::SendToServer() - chyba pri posilani zpravy na server %s:%i (error kod: %i), pokus c. "
                    u"%i ze %i, vracim chybu! Zprava:\n%s\n",
                    szHostText, nPort, nError, nAttempt, nAttempts, szMessage);
                bSent = FALSE;
                break;
            }
            bSent = TRUE;
            // With no answer wanted, or no place to put it, the first successful send is the
            // result.
            if (!bAnswer || ppAnswer == nullptr) break;
            SleepMs(200);
            // A completed read ends the loop. Otherwise the next attempt sends the whole message
            // again.
            if (xAnswer.Read(hSocket, szEnd.c_str(), szEnd2.c_str())) break;
            WriteErrToLog(
                u"CNetBase::SendToServer() - chyba pri prijmu odpovedi na zpravu poslanou na server %s:%i (error kod: "
                u"%i), prijato: \"%s\", pokus c. %i ze %i. Zprava:\n%s\n",
                szHostText, nPort, WSAGetLastError(), BytesAsText(xAnswer.Text(), xAnswer.m_nLength), nAttempt,
                nAttempts, szMessage);
            if (nAttempt < nTries) SleepMs(200);
        }
    }
    // Reached on every path, including a failed socket creation.
    CloseSocket(&hSocket);
    // The buffer is handed over even when no answer came or the read failed, so the caller frees
    // whatever it receives.
    xAnswer.HandOver(ppAnswer, pnAnswerLength);
    return bSent;
}

// Sends pData exactly as given, with no zero byte added, to port 23 when nPort is zero or less. A
// wanted answer must end with ETB ETX. Only sends that fail with reset or abort are retried. A
// failed answer read is not repeated: its partial answer is cleared, and the result is still TRUE
// because the bytes went out.
BOOL CNetBase::SendToServer_RawData(LPCWSTR szHost, int nPort, const char* pData, int nLength, BOOL bAnswer,
                                    char** ppAnswer, int* pnAnswerLength, int nAttempts) {
    if (nAttempts < 0) nAttempts = 3;
    if (nPort <= 0) nPort = 23;
    CString szHostText = szHost != nullptr ? szHost : u"";
    CAnswer xAnswer;
    BOOL bSent = FALSE;
    SOCKET hSocket = INVALID_SOCKET;
    if (!CreateSocket(&hSocket, FALSE, 0)) {
        WriteErrToLog(
            u"CNetBase::SendToServer_RawData() - chyba pri vytvareni klientskeho socketu pro server %s:%i (error kod: "
            u"%i), znovu to nezkousim!\n",
            szHostText, nPort, WSAGetLastError());
    } else if (!ConnectForClient(hSocket, szHostText, nPort, -1)) {
        WriteErrToLog(
            u"CNetBase::SendToServer_RawData() - chyba pri pripojovani se (connectu) na server %s:%i, (error kod: "
            u"%i)!\n",
            szHostText, nPort, WSAGetLastError());
    } else {
        // No attempt asked for: nothing is sent, and the result is FALSE.
        const int nTries = nAttempts;
        for (int nAttempt = 1; nAttempt <= nTries; nAttempt++) {
            if (!Send(hSocket, pData, nLength)) {
                int nError = WSAGetLastError();
                // Any other send error ends the loop without a log entry, and bSent stays FALSE.
                if (nError != WSAECONNRESET && nError != WSAECONNABORTED) break;
                WriteWarnToLog(
                    u"CNetBase::SendToServer_RawData() - chyba WSAECONNRESET nebo WSAECONNABORTED pri posilani prikazu "
                    u"na synchronizaci casu na server %s:%i (error kod: %i), pokus c. %i ze %i, neprerusuji snazeni. "
                    u"Zprava:\n%s\n",
                    szHostText, nPort, nError, nAttempt, nAttempts, BytesAsText(pData, nLength));
                if (nAttempt < nTries) SleepMs(200);
                continue;
            }
            bSent = TRUE;
            if (!bAnswer || ppAnswer == nullptr) break;
            SleepMs(200);
            // The raw answer has one end marker only, so no second terminator is passed.
            if (xAnswer.Read(hSocket, RAW_ANSWER_END, nullptr)) break;
            WriteErrToLog(
                u"CNetBase::SendToServer_RawData() - chyba pri prijmu odpovedi na zpravu poslanou na server %s:%i "
                u"(error kod: %i), prijato: \"%s\", nezkousim znova. Zprava:\n%s\n",
                szHostText, nPort, WSAGetLastError(), BytesAsText(xAnswer.Text(), xAnswer.m_nLength),
                BytesAsText(pData, nLength));
            // The bytes went out; an answer without its end is no answer.
            xAnswer.Clear();
            break;
        }
    }
    CloseSocket(&hSocket);
    xAnswer.HandOver(ppAnswer, pnAnswerLength);
    return bSent;
}

// Logs the socket's pending SO_ERROR value. TRUE only means that the query worked. Reading
// SO_ERROR also clears the pending error.
BOOL CNetBase::GetSocketInfo(SOCKET hSocket) {
    int nError = 0;
    if (!SocketGetIntOption(hSocket, SOL_SOCKET, SO_ERROR, &nError)) {
        WriteLnErrToLog(u"CNetBase::GetSocketInfo() - stav socketu nelze zjistit (error kod: %i)!", WSAGetLastError());
        return FALSE;
    }
    WriteLnToLog(u"CNetBase::GetSocketInfo() - error_code Value: %i", nError);
    return TRUE;
}

// Reads both options first, sets each requested one (a negative value skips it), reads it back and
// logs before, requested and after values. The result is FALSE when any read fails or a requested
// value reads back differently. A system that rounds or doubles a buffer size therefore gives
// FALSE even though the set call succeeded.
BOOL CNetBase::SetSystemRecvQueueSize(SOCKET hSocket, int nMaxMsgSize, int nRecvBufferSize) {
    if (hSocket == INVALID_SOCKET) {
        WriteLnErrToLog(u"CNetBase::SetSystemRecvQueueSize() - predany socket je INVALID_SOCKET!");
        return FALSE;
    }
    // Reads one option; a failure is logged with the given text and the socket error code.
    auto fnGet = [hSocket](int nOption, int* pnValue, LPCWSTR szFailText) {
        if (SocketGetIntOption(hSocket, SOL_SOCKET, nOption, pnValue)) return TRUE;
        WriteLnErrToLog(szFailText, WSAGetLastError());
        return FALSE;
    };
    const WCHAR szGetMsgFail[] =
        u"CNetBase::SetSystemRecvQueueSize() - fce getsockopt() pro param. SO_MAX_MSG_SIZE vratila chybu: %u!";
    const WCHAR szGetBufFail[] =
        u"CNetBase::SetSystemRecvQueueSize() - fce getsockopt() pro param. SO_RCVBUF vratila chybu: %u!";
    int nMsgBefore = 0;
    int nBufBefore = 0;
    // If either starting value cannot be read, nothing is changed and the result is FALSE.
    if (!fnGet(SO_MAX_MSG_SIZE, &nMsgBefore, szGetMsgFail) || !fnGet(SO_RCVBUF, &nBufBefore, szGetBufFail)) {
        return FALSE;
    }
    int nMsgAfter = 0;
    int nBufAfter = 0;
    // -1 means not requested, 1 means it reads back as asked, and 0 means it differs. A skipped
    // option (-1) therefore counts as success.
    int bMsgOk = -1;
    int bBufOk = -1;
    if (nMaxMsgSize >= 0) {
        // A failed set is only logged; the read-back below decides the outcome.
        if (!SocketSetIntOption(hSocket, SOL_SOCKET, SO_MAX_MSG_SIZE, nMaxMsgSize)) {
            WriteLnErrToLog(
                u"CNetBase::SetSystemRecvQueueSize() - fce setsockopt() pro param. SO_MAX_MSG_SIZE vratila chybu: %u!",
                WSAGetLastError());
        }
        if (!fnGet(SO_MAX_MSG_SIZE, &nMsgAfter, szGetMsgFail)) return FALSE;
        bMsgOk = nMsgAfter == nMaxMsgSize ? 1 : 0;
    }
    if (nRecvBufferSize >= 0) {
        if (!SocketSetIntOption(hSocket, SOL_SOCKET, SO_RCVBUF, nRecvBufferSize)) {
            WriteLnErrToLog(
                u"CNetBase::SetSystemRecvQueueSize() - fce setsockopt() pro param. SO_RCVBUF vratila chybu: %u!",
                WSAGetLastError());
        }
        if (!fnGet(SO_RCVBUF, &nBufAfter, szGetBufFail)) return FALSE;
        bBufOk = nBufAfter == nRecvBufferSize ? 1 : 0;
    }
    WriteLnToLog(
        u"CNetBase::SetSystemRecvQueueSize() - pred zmenou: SO_MAX_MSG_SIZE=%u, SO_RCVBUF=%i, pozadov. hodnoty: %i, "
        u"%i, "
        u"po zmene: %u, %i [B], zmena uspesna: %i, %i",
        nMsgBefore, nBufBefore, nMaxMsgSize, nRecvBufferSize, nMsgAfter, nBufAfter, bMsgOk, bBufOk);
    return bMsgOk != 0 && bBufOk != 0;
}

// Accepts an ArtDmx packet and reports its data length and universe. The 18-byte header is: the
// 8-byte id, the opcode at 8..9, the version at 10..11, the universe at 14..15 and the length at
// 16..17; data starts at 18. The minimum of 20 bytes is that header plus 2 data bytes.
BOOL CNetBase::CheckArtDmxPacket(const char* pPacket, int nBufferSize, int nPacketLength, int* pnDataLength,
                                 int* pnUniverse) {
    if (pPacket == nullptr || nPacketLength < 20 || nPacketLength > nBufferSize) return FALSE;
    const BYTE* pBytes = reinterpret_cast<const BYTE*>(pPacket);
    static const BYTE xId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
    if (memcmp(pBytes, xId, sizeof(xId)) != 0) return FALSE;
    if (pBytes[8] != 0x00 || pBytes[9] != 0x50) return FALSE;  // OpDmx, low byte first
    if (pBytes[10] != 0 || pBytes[11] != 14) return FALSE;     // protocol version 14
    // The length is big-endian. For example, bytes 0x02 0x00 give 512.
    int nDataLength = pBytes[16] * 256 + pBytes[17];
    // The data must be an even count from 2 to 512, and all of it must lie within the received
    // packet.
    if (nDataLength % 2 != 0 || nDataLength < 2 || nDataLength > 512 || 18 + nDataLength > nPacketLength) {
        return FALSE;
    }
    if (pnDataLength != nullptr) *pnDataLength = nDataLength;
    // The universe is little-endian. For example, byte 14 = 0x03 and byte 15 = 0x01 give 259.
    if (pnUniverse != nullptr) *pnUniverse = pBytes[15] * 256 + pBytes[14];
    return TRUE;
}
