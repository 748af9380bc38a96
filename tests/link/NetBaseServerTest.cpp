/*
 * Tests CNetBase's server-side calls and its one-shot requests over loopback sockets: bind,
 * listen, accept, datagram receipt, address text, SendToServer and SendToServer_RawData request
 * and answer exchanges, and the Art-Net header check. The helpers at the top build loopback
 * addresses, pick a free port and drain whatever a peer sends. COneShotServer runs a scripted peer
 * on its own thread for one accepted connection, and the tests then check what that peer received.
 * Many tests capture stderr and search it for CNetBase's log lines, so they depend on the exact
 * log texts. Answer buffers handed back by CNetBase are freed with delete[].
 */
#include "link/NetBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <sys/socket.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

void Pause(int nMs) { std::this_thread::sleep_for(milliseconds(nMs)); }

// Port 0 lets bind pick a free ephemeral port; the port and address are put in network byte order.
sockaddr_in Loopback(int nPort) {
    sockaddr_in xAddr{};
    xAddr.sin_family = AF_INET;
    xAddr.sin_port = htons(static_cast<uint16_t>(nPort));
    xAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return xAddr;
}

// Reads back the port the socket is bound to. The result of getsockname is not checked, so if it
// fails the zeroed address yields 0.
int LocalPort(SOCKET h) {
    sockaddr_in xAddr{};
    socklen_t nLen = sizeof(xAddr);
    getsockname(h, reinterpret_cast<sockaddr*>(&xAddr), &nLen);
    return ntohs(xAddr.sin_port);
}

// A TCP port on which nobody listens right now.
int FreePort() {
    // Binds to port 0 so the system picks a port, reads it, then closes the socket. The port is
    // only known to be free at the moment of closing, so another socket could take it before the
    // test uses it.
    SOCKET h = SocketCreate(AF_INET, SOCK_STREAM, 0);
    sockaddr_in xAddr = Loopback(0);
    bind(h, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr));
    int nPort = LocalPort(h);
    closesocket(h);
    return nPort;
}

// What the peer sends within nFirstWaitMs and after that until it closes or goes quiet.
std::string ReadAll(SOCKET hPeer, int nFirstWaitMs, int nQuietMs = 100) {
    std::string szData;
    char szBuffer[4096];
    // While nothing has arrived, the wait is nFirstWaitMs; once data has come, each further wait
    // is nQuietMs. The read therefore ends nQuietMs after the last chunk, or at once when recv
    // reports a close or an error.
    while (SocketWaitReadable(hPeer, szData.empty() ? nFirstWaitMs : nQuietMs) == 1) {
        int n = SocketRecv(hPeer, szBuffer, sizeof(szBuffer), 0);
        if (n <= 0) break;
        szData.append(szBuffer, n);
    }
    return szData;
}

// A loopback server for the one-shot requests: accepts one connection and runs its script.
class COneShotServer {
public:
    // nRecvBuffer > 0: a small receive buffer, so that a peer that reads nothing stalls a sender soon.
    explicit COneShotServer(std::function<void(SOCKET)> fnScript, int nRecvBuffer = 0) {
        // The receive buffer is set on the listening socket before listen, so an accepted
        // connection inherits it, and the small window exists from the handshake on.
        m_hListen = SocketCreate(AF_INET, SOCK_STREAM, 0);
        if (nRecvBuffer > 0) SocketSetIntOption(m_hListen, SOL_SOCKET, SO_RCVBUF, nRecvBuffer);
        sockaddr_in xAddr = Loopback(0);
        bind(m_hListen, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr));
        listen(m_hListen, 4);
        // m_hListen and m_nPort are set before the thread starts, because the thread reads
        // m_hListen through this.
        m_nPort = LocalPort(m_hListen);
        m_xThread = std::thread([this, fnScript] {
            // If no client comes within 5 s, the thread exits without running the script. State
            // the script writes then keeps whatever value the test gave it.
            if (SocketWaitReadable(m_hListen, 5000) != 1) return;
            SOCKET hPeer = SocketAccept(m_hListen, nullptr, nullptr);
            if (hPeer == INVALID_SOCKET) return;
            // The script runs on the server thread; the peer socket is closed only after the
            // script returns.
            fnScript(hPeer);
            closesocket(hPeer);
        });
    }
    ~COneShotServer() {
        // Joining first blocks until the script finishes or the 5 s wait ends. The listening
        // socket is then closed only once the thread no longer uses it. Test state captured by
        // reference must be declared before the server so it outlives this join.
        m_xThread.join();
        closesocket(m_hListen);
    }
    int Port() const { return m_nPort; }

private:
    SOCKET m_hListen;
    int m_nPort = 0;
    std::thread m_xThread;
};

class NetBaseServer : public testing::Test {
protected:
    // Only CheckArtDmxPacket is called through this instance; every other CNetBase call in these
    // tests is static.
    CNetBase m_xNet;
};

TEST_F(NetBaseServer, BindListenAcceptAndExchange) {
    int nPort = FreePort();
    SOCKET hListen = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::CreateSocket(&hListen, FALSE, 0));
    testing::internal::CaptureStderr();
    // The captured log must show 65536 (64 * 1024) as the receive buffer after the change.
    ASSERT_TRUE(CNetBase::ConnectForServer(hListen, nPort, TRUE, 64 * 1024));
    std::string szLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(szLog.find("po zmene: 0, 65536 [B], zmena uspesna: -1, 1"), std::string::npos) << szLog;
    EXPECT_EQ(LocalPort(hListen), nPort);

    std::string szAnswer;
    // The client connects, sends "hello\r" and waits up to 2 s for an answer ending in '\r'.
    // szAnswer is read only after join, so the two threads never touch it at once.
    std::thread xClient([&] {
        SOCKET hClient = INVALID_SOCKET;
        if (!CNetBase::OpenClientSocket(u"127.0.0.1", nPort, &hClient, FALSE, 1)) return;
        CNetBase::Send(hClient, "hello\r", 6);
        char* pMessage = nullptr;
        if (CNetBase::ReadMsgFromNet(&hClient, &pMessage, nullptr, '\r', 2000, nullptr, nullptr)) szAnswer = pMessage;
        delete[] pMessage;
        CNetBase::CloseSocket(&hClient);
    });
    SOCKET hPeer = INVALID_SOCKET;
    sockaddr_in xPeer{};
    int nWaiting = 0;
    // The client thread is joined before FAIL returns, because destroying a joinable std::thread
    // calls std::terminate.
    if (!CNetBase::IsReadible(hListen, &nWaiting, 3000) || !nWaiting) {
        xClient.join();
        FAIL() << "no client came";
    }
    EXPECT_TRUE(CNetBase::Accept(hListen, &hPeer, &xPeer));
    ASSERT_NE(hPeer, INVALID_SOCKET);
    // With TRUE the address comes back without the port, as the SockAddrToString test shows.
    EXPECT_EQ(CNetBase::SockAddrToString(xPeer, TRUE), u"127.0.0.1");
    char* pMessage = nullptr;
    int nLength = 0;
    EXPECT_TRUE(CNetBase::ReadMsgFromNet(&hPeer, &pMessage, &nLength, '\r', 2000, nullptr, nullptr));
    // The message handed back includes its '\r' terminator.
    EXPECT_STREQ(pMessage, "hello\r");
    delete[] pMessage;
    EXPECT_TRUE(CNetBase::Send(hPeer, "world\r", 6));
    xClient.join();
    EXPECT_EQ(szAnswer, "world\r");
    CNetBase::CloseSocket(&hPeer);

    // The port is taken now: binding it again fails and says why.
    SOCKET hSecond = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::CreateSocket(&hSecond, FALSE, 0));
    testing::internal::CaptureStderr();
    // hListen is still bound and listening on nPort here, so this bind must fail and log the port
    // and the error code.
    EXPECT_FALSE(CNetBase::ConnectForServer(hSecond, nPort, TRUE, 0));
    szLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(szLog.find("chyba pri napojovani socketu (port: " + std::to_string(nPort) + ", error kod: 10048)!"),
              std::string::npos)
        << szLog;
    // A port beyond 16 bits would land on another one.
    EXPECT_FALSE(CNetBase::ConnectForServer(hSecond, 65536 + nPort, FALSE, 0));
    // The failed bind leaves WSAEINVAL as the last socket error.
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    // Listening without a bind takes any free port.
    EXPECT_TRUE(CNetBase::Listen(hSecond));
    CNetBase::CloseSocket(&hSecond);
    CNetBase::CloseSocket(&hListen);

    testing::internal::CaptureStderr();
    // Each call given INVALID_SOCKET fails and logs its own line.
    EXPECT_FALSE(CNetBase::ConnectForServer(INVALID_SOCKET, -5, TRUE, 0));
    EXPECT_FALSE(CNetBase::Listen(INVALID_SOCKET));
    // Preset to 7 so the check shows that Accept overwrites the out handle with INVALID_SOCKET on
    // failure.
    SOCKET hNone = 7;
    EXPECT_FALSE(CNetBase::Accept(INVALID_SOCKET, &hNone, nullptr));
    EXPECT_EQ(hNone, INVALID_SOCKET);
    szLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(szLog.find("CNetBase::ConnectForServer() - predany socket je INVALID_SOCKET (port: -5)!"),
              std::string::npos);
    EXPECT_NE(szLog.find("CNetBase::Listen() - predany socket je INVALID_SOCKET!"), std::string::npos);
    EXPECT_NE(szLog.find("CNetBase::Accept() - predany socket je INVALID_SOCKET!"), std::string::npos);
}

TEST_F(NetBaseServer, ReceiveQueueSizeAndSocketInfo) {
    SOCKET hSocket = INVALID_SOCKET;
    // The TRUE flag gives a datagram socket, the same kind the datagram test sends through with
    // SocketSendTo.
    ASSERT_TRUE(CNetBase::CreateSocket(&hSocket, TRUE, 0));
    testing::internal::CaptureStderr();
    // The receive buffer reads back as set (not doubled as Linux keeps it).
    EXPECT_TRUE(CNetBase::SetSystemRecvQueueSize(hSocket, -1, 32768));
    // The largest message size can be read, not set.
    EXPECT_FALSE(CNetBase::SetSystemRecvQueueSize(hSocket, 1000, -1));
    // GetSocketInfo logs the socket's options; the expected line shows a maximum message size of
    // 65507.
    EXPECT_TRUE(CNetBase::GetSocketInfo(hSocket));
    std::string szLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(szLog.find("SO_MAX_MSG_SIZE=65507, SO_RCVBUF="), std::string::npos) << szLog;
    // A request of -1 leaves the first value alone and reports -1 as its result, while the 32768
    // buffer change reports success.
    EXPECT_NE(szLog.find("pozadov. hodnoty: -1, 32768, po zmene: 0, 32768 [B], zmena uspesna: -1, 1"),
              std::string::npos)
        << szLog;
    EXPECT_NE(szLog.find("fce setsockopt() pro param. SO_MAX_MSG_SIZE vratila chybu: 10042!"), std::string::npos);
    EXPECT_NE(szLog.find("po zmene: 65507, 0 [B], zmena uspesna: 0, -1"), std::string::npos) << szLog;
    EXPECT_NE(szLog.find("CNetBase::GetSocketInfo() - error_code Value: 0"), std::string::npos);
    CNetBase::CloseSocket(&hSocket);
    // Both calls reject INVALID_SOCKET without touching a socket.
    EXPECT_FALSE(CNetBase::SetSystemRecvQueueSize(INVALID_SOCKET, -1, 1));
    EXPECT_FALSE(CNetBase::GetSocketInfo(INVALID_SOCKET));
}

TEST_F(NetBaseServer, DatagramsWithTheirSender) {
    SOCKET hReceiver = INVALID_SOCKET;
    SOCKET hSender = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::CreateSocket(&hReceiver, TRUE, 0));
    ASSERT_TRUE(CNetBase::CreateSocket(&hSender, TRUE, 0));
    sockaddr_in xAddr = Loopback(0);
    // The receiver gets an ephemeral port, which xTo then targets.
    ASSERT_EQ(SocketBind(hReceiver, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr)), 0);
    sockaddr_in xTo = Loopback(LocalPort(hReceiver));
    auto fnSend = [&](const std::string& szData) {
        return SocketSendTo(hSender, szData.data(), static_cast<int>(szData.size()), 0,
                            reinterpret_cast<sockaddr*>(&xTo), sizeof(xTo));
    };

    // The guard array right after the 16-byte data area catches any write past the length
    // ReadDatagram is given.
    struct {
        char m_szData[16];
        char m_szGuard[32];
    } xBuffer;
    // Filling everything with 'G' lets the guard check compare against 32 'G's.
    memset(&xBuffer, 'G', sizeof(xBuffer));
    CString szSender;
    int nLength = 0;
    fnSend(std::string("abc\0d", 5));
    // The embedded zero byte does not cut the length, which counts all 5 bytes.
    EXPECT_TRUE(CNetBase::ReadDatagram(&hReceiver, xBuffer.m_szData, 16, &szSender, &nLength));
    EXPECT_EQ(nLength, 5);
    EXPECT_EQ(std::string(xBuffer.m_szData, 5), std::string("abc\0d", 5));
    EXPECT_EQ(szSender, u"127.0.0.1");

    // Exactly the buffer's size is fine; one byte more fails and nothing lands beyond it.
    fnSend(std::string(16, 'x'));
    // A null sender pointer is accepted when the caller does not want the address.
    EXPECT_TRUE(CNetBase::ReadDatagram(&hReceiver, xBuffer.m_szData, 16, nullptr, &nLength));
    EXPECT_EQ(nLength, 16);
    fnSend(std::string(40, 'y'));
    testing::internal::CaptureStderr();
    // A 40-byte datagram does not fit in 16 bytes. The read fails, sets the length to -1, clears
    // the sender and logs the error code, and the guard stays all 'G'.
    EXPECT_FALSE(CNetBase::ReadDatagram(&hReceiver, xBuffer.m_szData, 16, &szSender, &nLength));
    std::string szLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nLength, -1);
    EXPECT_EQ(szSender, u"");
    EXPECT_EQ(std::string(xBuffer.m_szGuard, sizeof(xBuffer.m_szGuard)), std::string(32, 'G'));
    EXPECT_NE(szLog.find("CNetBase::ReadDatagram() - nastala chyba pri cteni ze socketu (error kod: 10040)."),
              std::string::npos)
        << szLog;

    // A receive time-out is a time-out (a short pause), not a would-block (a second's pause).
    SocketSetReceiveTimeout(hReceiver, 100);
    auto tStart = steady_clock::now();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CNetBase::ReadDatagram(&hReceiver, xBuffer.m_szData, 16, &szSender, &nLength));
    szLog = testing::internal::GetCapturedStderr();
    // With a 100 ms receive time-out the failed read must return well under 800 ms and log a
    // different code than the oversized read.
    EXPECT_LT(steady_clock::now() - tStart, milliseconds(800));
    EXPECT_NE(szLog.find("(error kod: 10060)"), std::string::npos) << szLog;

    // An empty send on a connected datagram socket is an empty datagram, also through the send
    // with attempts, and it arrives before the data sent after it.
    ASSERT_EQ(SocketConnect(hSender, reinterpret_cast<sockaddr*>(&xTo), sizeof(xTo)), 0);
    EXPECT_TRUE(CNetBase::Send(hSender, "", 0));
    // This overload takes the socket by pointer and sends a null buffer of length 0 with up to 3
    // attempts.
    EXPECT_TRUE(CNetBase::SendToServer_RawData(&hSender, u"127.0.0.1", LocalPort(hReceiver), nullptr, 0, 3));
    EXPECT_TRUE(CNetBase::Send(hSender, "x", 1));
    // The order of expected lengths, 0, 0, 1, checks that the two empty datagrams arrive, in send
    // order, before the one-byte datagram.
    for (int nExpected : {0, 0, 1}) {
        nLength = -1;
        EXPECT_TRUE(CNetBase::ReadDatagram(&hReceiver, xBuffer.m_szData, 16, &szSender, &nLength));
        EXPECT_EQ(nLength, nExpected);
        EXPECT_EQ(szSender, u"127.0.0.1");
    }
    EXPECT_EQ(xBuffer.m_szData[0], 'x');

    SOCKET hClosed = INVALID_SOCKET;
    // A closed handle, a null handle pointer and a null buffer are each rejected.
    EXPECT_FALSE(CNetBase::ReadDatagram(&hClosed, xBuffer.m_szData, 16, &szSender, &nLength));
    EXPECT_FALSE(CNetBase::ReadDatagram(nullptr, xBuffer.m_szData, 16, &szSender, &nLength));
    EXPECT_FALSE(CNetBase::ReadDatagram(&hReceiver, nullptr, 16, &szSender, &nLength));
    CNetBase::CloseSocket(&hReceiver);
    CNetBase::CloseSocket(&hSender);
}

TEST(NetBaseServerText, SockAddrToString) {
    sockaddr_in xAddr{};
    xAddr.sin_family = AF_INET;
    xAddr.sin_addr.s_addr = inet_addr("192.0.2.7");
    xAddr.sin_port = htons(23);
    // FALSE appends ":port", and 65535 checks that the highest port prints unsigned.
    EXPECT_EQ(CNetBase::SockAddrToString(xAddr, FALSE), u"192.0.2.7:23");
    EXPECT_EQ(CNetBase::SockAddrToString(xAddr, TRUE), u"192.0.2.7");
    xAddr.sin_port = htons(65535);
    EXPECT_EQ(CNetBase::SockAddrToString(xAddr, FALSE), u"192.0.2.7:65535");
    xAddr.sin_addr.s_addr = INADDR_NONE;
    // INADDR_NONE is printed by name whether or not the port is asked for.
    EXPECT_EQ(CNetBase::SockAddrToString(xAddr, FALSE), u"INADDR_NONE");
    EXPECT_EQ(CNetBase::SockAddrToString(xAddr, TRUE), u"INADDR_NONE");
}

TEST_F(NetBaseServer, SendToServerWithAnswer) {
    std::string szReceived;
    // The server reads the whole request, then sends the answer in two pieces 50 ms apart, so
    // SendToServer must join them up to "\r". The final ReadAll keeps the connection open until
    // the client closes.
    COneShotServer xServer([&](SOCKET hPeer) {
        szReceived = ReadAll(hPeer, 2000);
        SocketSend(hPeer, "po", 2, 0);
        Pause(50);
        SocketSend(hPeer, "ng\r", 3, 0);
        ReadAll(hPeer, 2000);
    });
    char* pAnswer = nullptr;
    int nLength = -1;
    EXPECT_TRUE(CNetBase::SendToServer(u"127.0.0.1", xServer.Port(), u"ping \u017Elu\u0165", TRUE, &pAnswer, &nLength,
                                       "\r", nullptr, 3));
    ASSERT_NE(pAnswer, nullptr);
    EXPECT_STREQ(pAnswer, "pong\r");
    EXPECT_EQ(nLength, 5);
    delete[] pAnswer;
    // The UTF-8 bytes and a zero byte.
    EXPECT_EQ(szReceived, std::string("ping \xC5\xBElu\xC5\xA5\0", 12));
}

TEST_F(NetBaseServer, SendToServerWithoutTerminatorTakesTheFirstData) {
    // The 400 ms pause makes "cd" arrive after the first chunk has been taken, so the expected
    // answer is "ab" alone.
    COneShotServer xServer([](SOCKET hPeer) {
        ReadAll(hPeer, 2000);
        SocketSend(hPeer, "ab", 2, 0);
        Pause(400);
        SocketSend(hPeer, "cd", 2, 0);
    });
    char* pAnswer = nullptr;
    int nLength = -1;
    EXPECT_TRUE(
        CNetBase::SendToServer(u"127.0.0.1", xServer.Port(), u"q", TRUE, &pAnswer, &nLength, nullptr, nullptr, -1));
    EXPECT_STREQ(pAnswer, "ab");
    EXPECT_EQ(nLength, 2);
    delete[] pAnswer;
}

TEST_F(NetBaseServer, SendToServerRepeatsWhenNoAnswerEnds) {
    std::atomic<int> nMessages{0};
    // "par" never contains the "\r" terminator. With 2 attempts the server should see the request
    // twice and then stop when the client closes or after 2.5 s of quiet.
    COneShotServer xServer([&](SOCKET hPeer) {
        // Each attempt sends again after its read has waited out the idle time.
        while (!ReadAll(hPeer, 2500).empty()) {
            nMessages++;
            SocketSend(hPeer, "par", 3, 0);
        }
    });
    char* pAnswer = nullptr;
    int nLength = -1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CNetBase::SendToServer(u"127.0.0.1", xServer.Port(), u"x", TRUE, &pAnswer, &nLength, "\r", "\n", 2));
    std::string szLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nMessages, 2);
    // What the last attempt received.
    EXPECT_STREQ(pAnswer, "par");
    EXPECT_EQ(nLength, 3);
    delete[] pAnswer;
    // The log names the attempt count, 2 of 2, followed by the message text "x".
    EXPECT_NE(szLog.find("prijato: \"par\", pokus c. 2 ze 2. Zprava:\nx"), std::string::npos) << szLog;
}

TEST_F(NetBaseServer, SendToServerFailures) {
    // Nobody listens: the answer buffer is handed over all the same, empty.
    char* pAnswer = nullptr;
    int nLength = -1;
    testing::internal::CaptureStderr();
    // FreePort gives a port nobody listens on, so the connection is refused and the log must carry
    // the code matched below.
    EXPECT_FALSE(CNetBase::SendToServer(u"127.0.0.1", FreePort(), u"x", TRUE, &pAnswer, &nLength, "\r", nullptr, 3));
    std::string szLog = testing::internal::GetCapturedStderr();
    ASSERT_NE(pAnswer, nullptr);
    EXPECT_STREQ(pAnswer, "");
    EXPECT_EQ(nLength, 0);
    delete[] pAnswer;
    EXPECT_NE(szLog.find("(error kod: 10061), stanice byla patrne odpojena ze site!"), std::string::npos) << szLog;

    // A peer that takes nothing: the message never goes out whole, which is a failure.
    std::atomic<bool> bClientDone{false};
    // The 4096-byte receive buffer and a script that never reads make the 6 M-character send
    // stall. The script polls bClientDone every 20 ms for at most 250 * 20 = 5000 ms, so the
    // server thread ends soon after the client gives up.
    COneShotServer xServer(
        [&](SOCKET) {
            for (int i = 0; i < 250 && !bClientDone; i++) Pause(20);
        },
        4096);
    CString szHuge(std::u16string(6 * 1024 * 1024, u'z').c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        CNetBase::SendToServer(u"127.0.0.1", xServer.Port(), szHuge, FALSE, nullptr, nullptr, nullptr, nullptr, 3));
    bClientDone = true;
    szLog = testing::internal::GetCapturedStderr();
    // Only the first 300 characters are printed on failure, because the captured log may hold the
    // huge message.
    EXPECT_NE(szLog.find("(error kod: 10060), pokus c. 1 ze 3, vracim chybu!"), std::string::npos)
        << szLog.substr(0, 300);
}

TEST_F(NetBaseServer, NoAttemptsSendNothing) {
    // Both one-shot requests, asked for no attempt: nothing goes out and the result is FALSE;
    // the answer is handed over empty all the same.
    for (bool bRaw : {false, true}) {
        // Presetting "-" separates a script that never ran from one that read nothing; the check
        // below expects the second case.
        std::string szReceived = "-";
        char* pAnswer = nullptr;
        int nLength = -1;
        BOOL bResult = TRUE;
        {
            COneShotServer xServer([&](SOCKET hPeer) {
                szReceived = ReadAll(hPeer, 1000);
                // The answer ends with both "\r" and "\x17\x03", so either request kind would find
                // its ending if anything were sent.
                SocketSend(hPeer, "ok\r\x17\x03", 5, 0);
            });
            bResult =
                bRaw ? CNetBase::SendToServer_RawData(u"127.0.0.1", xServer.Port(), "T", 1, TRUE, &pAnswer, &nLength, 0)
                     : CNetBase::SendToServer(u"127.0.0.1", xServer.Port(), u"x", TRUE, &pAnswer, &nLength, "\r",
                                              nullptr, 0);
        }
        EXPECT_FALSE(bResult) << bRaw;
        EXPECT_EQ(szReceived, "") << bRaw;
        ASSERT_NE(pAnswer, nullptr) << bRaw;
        EXPECT_STREQ(pAnswer, "") << bRaw;
        EXPECT_EQ(nLength, 0) << bRaw;
        delete[] pAnswer;
    }
}

TEST_F(NetBaseServer, RawRequestWithAnswer) {
    std::string szReceived;
    std::string szLongAnswer(5000, 'a');
    // An answer ending in these two bytes counts as complete for the raw request, so nLength is
    // 5000 + 2 = 5002.
    szLongAnswer += "\x17\x03";
    COneShotServer xServer([&](SOCKET hPeer) {
        szReceived = ReadAll(hPeer, 2000);
        SocketSend(hPeer, szLongAnswer.data(), static_cast<int>(szLongAnswer.size()), 0);
        ReadAll(hPeer, 2000);
    });
    char* pAnswer = nullptr;
    int nLength = -1;
    EXPECT_TRUE(
        CNetBase::SendToServer_RawData(u"127.0.0.1", xServer.Port(), "T\0\x01\xFF", 4, TRUE, &pAnswer, &nLength, 3));
    EXPECT_EQ(szReceived, std::string("T\0\x01\xFF", 4));
    EXPECT_EQ(nLength, 5002);
    ASSERT_NE(pAnswer, nullptr);
    // std::string(pAnswer) stops at the first zero byte, so this comparison works only because the
    // answer has none.
    EXPECT_EQ(std::string(pAnswer), szLongAnswer);
    delete[] pAnswer;
}

TEST_F(NetBaseServer, RawRequestWithoutAnswerEnd) {
    std::atomic<int> nMessages{0};
    COneShotServer xServer([&](SOCKET hPeer) {
        // The script counts each request it receives. A second request within 2.5 s after "no end"
        // would raise the count to 2.
        if (ReadAll(hPeer, 2000).empty()) return;
        nMessages++;
        SocketSend(hPeer, "no end", 6, 0);
        if (!ReadAll(hPeer, 2500).empty()) nMessages++;
    });
    char* pAnswer = nullptr;
    int nLength = -1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CNetBase::SendToServer_RawData(u"127.0.0.1", xServer.Port(), "T", 1, TRUE, &pAnswer, &nLength, 3));
    std::string szLog = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(pAnswer, "");
    EXPECT_EQ(nLength, 0);
    delete[] pAnswer;
    // An answer without its ending is logged as received and not retried, so the server counts one
    // message and the caller gets an empty answer of length 0.
    EXPECT_NE(szLog.find("prijato: \"no end\", nezkousim znova."), std::string::npos) << szLog;
    EXPECT_EQ(nMessages, 1);

    // Without an answer wanted the bytes go out and nothing is handed over.
    std::string szReceived;
    {
        COneShotServer xQuiet([&](SOCKET hPeer) { szReceived = ReadAll(hPeer, 2000); });
        // With FALSE for the answer and -1 attempts, the bytes are sent and nothing is handed
        // back.
        EXPECT_TRUE(CNetBase::SendToServer_RawData(u"127.0.0.1", xQuiet.Port(), "abc", 3, FALSE, nullptr, nullptr, -1));
    }
    EXPECT_EQ(szReceived, "abc");
    // The pAnswer freed above is overwritten by this call, which hands back an empty buffer even
    // though the connection is refused.
    EXPECT_FALSE(CNetBase::SendToServer_RawData(u"127.0.0.1", FreePort(), "abc", 3, TRUE, &pAnswer, &nLength, 1));
    EXPECT_STREQ(pAnswer, "");
    delete[] pAnswer;
}

TEST_F(NetBaseServer, ArtDmxHeader) {
    // Builds a packet from a fixed 12-byte header, leaves bytes 12 and 13 zero, then sets the two
    // universe bytes and the big-endian data length. For example, 512 becomes 0x02 then 0x00.
    // Valid cases use a packet length of 18 + data length.
    auto fnPacket = [](int nDataLength, int nPacketLength) {
        std::string szPacket(static_cast<size_t>(nPacketLength), '\0');
        memcpy(szPacket.data(), "Art-Net\0\x00\x50\x00\x0E", 12);
        szPacket[14] = 0x05;  // SubUni
        szPacket[15] = 0x01;  // Net
        szPacket[16] = static_cast<char>(nDataLength >> 8);
        szPacket[17] = static_cast<char>(nDataLength & 0xFF);
        return szPacket;
    };
    struct {
        int m_nDataLength;
        int m_nPacketLength;
        // The case table rejects 511, 514 and 0, and packets one byte short of 18 + data length.
        // It also rejects a patch to any of bytes 0 and 7 through 11, while patches to bytes 12
        // and 13 still pass.
        int m_nPatchAt;  // -1: none
        char m_chPatch;
        BOOL m_bValid;
    } xCases[] = {
        {512, 530, -1, 0, TRUE},  {200, 218, -1, 0, TRUE},  {2, 20, -1, 0, TRUE},     {511, 530, -1, 0, FALSE},
        {0, 530, -1, 0, FALSE},   {514, 532, -1, 0, FALSE}, {512, 529, -1, 0, FALSE}, {2, 19, -1, 0, FALSE},
        {2, 20, 7, 'x', FALSE},   {2, 20, 0, 'a', FALSE},   {2, 20, 8, 0x01, FALSE},  {2, 20, 9, 0x51, FALSE},
        {2, 20, 10, 0x01, FALSE}, {2, 20, 11, 0x0F, FALSE}, {2, 20, 12, 0x7F, TRUE},  {2, 20, 13, 0x7F, TRUE},
    };
    for (const auto& xCase : xCases) {
        std::string szPacket = fnPacket(xCase.m_nDataLength, xCase.m_nPacketLength);
        if (xCase.m_nPatchAt >= 0) szPacket[static_cast<size_t>(xCase.m_nPatchAt)] = xCase.m_chPatch;
        int nLength = -1;
        int nUniverse = -1;
        EXPECT_EQ(m_xNet.CheckArtDmxPacket(szPacket.data(), static_cast<int>(szPacket.size()),
                                           static_cast<int>(szPacket.size()), &nLength, &nUniverse),
                  xCase.m_bValid)
            << xCase.m_nDataLength << " in " << xCase.m_nPacketLength << ", patch at " << xCase.m_nPatchAt;
        if (xCase.m_bValid) {
            EXPECT_EQ(nLength, xCase.m_nDataLength);
            // 261 = 0x01 * 256 + 0x05, from the Net and SubUni bytes fnPacket writes.
            EXPECT_EQ(nUniverse, 261);
        } else {
            // On failure the length out value must be set to -1.
            EXPECT_EQ(nLength, -1);
        }
    }
    std::string szPacket = fnPacket(200, 218);
    // A 200-byte payload needs 218 bytes, so a received length of 217 fails. Null out pointers are
    // accepted when the caller wants only the verdict.
    EXPECT_FALSE(m_xNet.CheckArtDmxPacket(szPacket.data(), 217, 218, nullptr, nullptr));  // beyond the buffer
    EXPECT_TRUE(m_xNet.CheckArtDmxPacket(szPacket.data(), 218, 218, nullptr, nullptr));
    EXPECT_FALSE(m_xNet.CheckArtDmxPacket(nullptr, 218, 218, nullptr, nullptr));
}

}  // namespace
