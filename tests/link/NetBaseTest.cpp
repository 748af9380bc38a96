#include "link/NetBase.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A one-connection server on 127.0.0.1: accepts, runs its script on the connection, closes.
class CTestServer {
public:
    // Binding with a zero port lets the system pick a free one, which getsockname then reads back
    // for Port(). The socket listens before the thread starts, so a client can connect as soon as
    // the constructor returns.
    explicit CTestServer(std::function<void(SOCKET)> fnScript) {
        m_hListen = SocketCreate(AF_INET, SOCK_STREAM, 0);
        sockaddr_in xAddr{};
        xAddr.sin_family = AF_INET;
        xAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        SocketSetIntOption(m_hListen, SOL_SOCKET, SO_REUSEADDR, 1);
        bind(m_hListen, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr));
        listen(m_hListen, 4);
        socklen_t nLen = sizeof(xAddr);
        getsockname(m_hListen, reinterpret_cast<sockaddr*>(&xAddr), &nLen);
        m_nPort = ntohs(xAddr.sin_port);
        // The thread waits at most 5000 ms for a client and returns without running the script if
        // none comes or accept fails, so the destructor's join ends even when a test never
        // connects.
        m_xThread = std::thread([this, fnScript] {
            if (SocketWaitReadable(m_hListen, 5000) != 1) return;
            SOCKET hPeer = accept(m_hListen, nullptr, nullptr);
            if (hPeer < 0) return;
            // The script runs on the server thread, and the peer is closed only after it returns,
            // so a Pause in a script keeps the connection open for the client.
            fnScript(hPeer);
            closesocket(hPeer);
        });
    }
    ~CTestServer() {
        // Joins first because the thread may still be waiting on or accepting from the listen
        // socket.
        m_xThread.join();
        closesocket(m_hListen);
    }
    int Port() const { return m_nPort; }

private:
    SOCKET m_hListen;
    int m_nPort = 0;
    std::thread m_xThread;
};

void Pause(int nMs) { std::this_thread::sleep_for(milliseconds(nMs)); }

// A port on which nobody listens.
int ClosedPort() {
    // Binds to a free port and closes without listening, so a connect to the returned port is
    // refused.
    SOCKET h = SocketCreate(AF_INET, SOCK_STREAM, 0);
    sockaddr_in xAddr{};
    xAddr.sin_family = AF_INET;
    xAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(h, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr));
    socklen_t nLen = sizeof(xAddr);
    getsockname(h, reinterpret_cast<sockaddr*>(&xAddr), &nLen);
    closesocket(h);
    return ntohs(xAddr.sin_port);
}

// The computer's own address as the send path sees it.
class CLocalAddress {
public:
    explicit CLocalAddress(const char* szAddress) {
        // The lambda keeps its own copy, so the caller's string may go away. The previous source
        // is restored in the destructor, so instances must be destroyed in reverse order of
        // creation.
        std::string szCopy = szAddress;
        m_fnPrevious = SetLocalHostEntrySource([szCopy](std::string* pName, in_addr* pAddr) {
            if (pName != nullptr) *pName = "testhost";
            if (pAddr != nullptr) pAddr->s_addr = inet_addr(szCopy.c_str());
            return TRUE;
        });
    }
    ~CLocalAddress() { SetLocalHostEntrySource(m_fnPrevious); }

private:
    LocalHostEntrySource m_fnPrevious;
};

class NetBase : public testing::Test {
protected:
    CNetBase m_xNet;  // starts the library and the close lock
    // Each fixture test starts with a non-loopback local address, which the send path needs before
    // it sends anything.
    CLocalAddress m_xAddress{"10.0.0.17"};
};

TEST_F(NetBase, ConnectSendAndReadASplitMessage) {
    std::string szReceived;
    // The server reads the request, then sends the reply in three parts 60 ms apart, so the
    // client's read has to join several receives before it sees the 0x0D. The last pause keeps the
    // connection open, so the read ends on the terminator and not on the close.
    CTestServer xServer([&](SOCKET hPeer) {
        char szBuffer[64] = {};
        if (SocketWaitReadable(hPeer, 3000) == 1) szReceived.assign(szBuffer, SocketRecv(hPeer, szBuffer, 63, 0));
        // The literal is split so that the hex escape ends after 02 and does not take the A and B
        // as more hex digits.
        for (const char* szPart : {"\x02"
                                   "AB",
                                   "CD", "EF\r"}) {
            SocketSend(hPeer, szPart, static_cast<int>(strlen(szPart)), 0);
            Pause(60);
        }
        Pause(300);
    });
    SOCKET hSocket = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::OpenClientSocket(u"127.0.0.1", xServer.Port(), &hSocket, FALSE, 1));
    ASSERT_NE(hSocket, INVALID_SOCKET);
    // A request goes out at once, not after the ACK of the one before.
    int nNoDelay = 0;
    EXPECT_TRUE(SocketGetIntOption(hSocket, IPPROTO_TCP, TCP_NODELAY, &nNoDelay));
    EXPECT_NE(nNoDelay, 0);
    int nSent = -1;
    // On a stream an empty message sends nothing, and that is no failure.
    EXPECT_TRUE(CNetBase::SendMsgToNet(&hSocket, u"127.0.0.1", xServer.Port(), "", 0, &nSent, 3));
    EXPECT_EQ(nSent, 0);
    EXPECT_TRUE(CNetBase::SendMsgToNet(&hSocket, u"127.0.0.1", xServer.Port(), "\x02Q1\r", 4, &nSent, 3));
    EXPECT_EQ(nSent, 4);

    char* pMessage = nullptr;
    int nLength = -1;
    int bReopen = -1;
    int bNoData = -1;
    // The time-out -1 is the value the silent-peer case times at between 1150 and 2500 ms.
    EXPECT_TRUE(CNetBase::ReadMsgFromNet(&hSocket, &pMessage, &nLength, 0x0D, -1, &bReopen, &bNoData));
    ASSERT_NE(pMessage, nullptr);
    EXPECT_STREQ(pMessage,
                 "\x02"
                 "ABCDEF\r");
    // 8 counts the leading byte, six letters and the 0x0D. The message is also zero-terminated,
    // and the caller frees it with delete[].
    EXPECT_EQ(nLength, 8);
    EXPECT_EQ(bReopen, 0);
    EXPECT_EQ(bNoData, 0);
    delete[] pMessage;
    EXPECT_TRUE(CNetBase::CloseSocket(&hSocket));
    EXPECT_EQ(hSocket, INVALID_SOCKET);
    EXPECT_EQ(szReceived, "\x02Q1\r");
}

TEST_F(NetBase, PeerThatClosesOrSendsNothing) {
    // Nothing within the time-out: no data, the connection is not suspect.
    CTestServer xSilent([](SOCKET hPeer) { SocketWaitReadable(hPeer, 3000); });
    SOCKET hSocket = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::OpenClientSocket(u"localhost", xSilent.Port(), &hSocket, FALSE, 1));
    // Starts as a non-null value, so the test can see a failed read reset it to nullptr.
    char* pMessage = reinterpret_cast<char*>(1);
    int nLength = -1;
    int bReopen = -1;
    int bNoData = -1;
    auto tStart = steady_clock::now();
    EXPECT_FALSE(CNetBase::ReadMsgFromNet(&hSocket, &pMessage, &nLength, 0x0D, -1, &bReopen, &bNoData));
    auto tTaken = steady_clock::now() - tStart;
    EXPECT_GE(tTaken, milliseconds(1150));
    EXPECT_LT(tTaken, milliseconds(2500));
    EXPECT_EQ(pMessage, nullptr);
    EXPECT_EQ(nLength, 0);
    EXPECT_EQ(bReopen, 0);
    EXPECT_EQ(bNoData, 1);
    CNetBase::CloseSocket(&hSocket);  // the server's wait ends with it

    // The peer closes in the middle of a message: reopen.
    CTestServer xClosing([](SOCKET hPeer) {
        // Three bytes with no 0x0D, after which the server closes the peer, so the read meets the
        // close in the middle of a message.
        SocketSend(hPeer,
                   "\x02"
                   "AB",
                   3, 0);
    });
    ASSERT_TRUE(CNetBase::OpenClientSocket(u"127.0.0.1", xClosing.Port(), &hSocket, TRUE, 1));
    EXPECT_FALSE(CNetBase::ReadMsgFromNet(&hSocket, &pMessage, &nLength, 0x0D, 1000, &bReopen, &bNoData));
    EXPECT_EQ(nLength, 0);
    EXPECT_EQ(bReopen, 1);
    EXPECT_EQ(bNoData, 0);
    EXPECT_NE(hSocket, INVALID_SOCKET);  // a failed read leaves closing to the caller
    CNetBase::CloseSocket(&hSocket);

    // An invalid handle is a suspect connection too.
    EXPECT_FALSE(CNetBase::ReadMsgFromNet(&hSocket, nullptr, nullptr, 0x0D, 10, &bReopen, &bNoData));
    EXPECT_EQ(bReopen, 1);
    EXPECT_FALSE(CNetBase::ReadMsgFromNet(nullptr, nullptr, nullptr, 0x0D, 10, nullptr, nullptr));
}

TEST_F(NetBase, LongMessageGrowsAndEndlessOneStopsAtTheLimit) {
    // 2999 bytes plus the 0x0D make the 3000 that must come back whole in one buffer.
    std::string szLong(2999, 'x');
    szLong += '\r';
    CTestServer xServer([&](SOCKET hPeer) {
        SocketSend(hPeer, szLong.data(), static_cast<int>(szLong.size()), 0);
        Pause(300);
    });
    SOCKET hSocket = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::OpenClientSocket(u"127.0.0.1", xServer.Port(), &hSocket, FALSE, 1));
    char* pMessage = nullptr;
    int nLength = 0;
    // Null reopen and no-data flags are accepted.
    EXPECT_TRUE(CNetBase::ReadMsgFromNet(&hSocket, &pMessage, &nLength, 0x0D, 1200, nullptr, nullptr));
    EXPECT_EQ(nLength, 3000);
    ASSERT_NE(pMessage, nullptr);
    EXPECT_EQ(std::string(pMessage), szLong);
    delete[] pMessage;
    CNetBase::CloseSocket(&hSocket);

    // A peer that never sends the terminator cannot make the read grow without end.
    CTestServer xEndless([](SOCKET hPeer) {
        // Sends 64 KiB chunks for up to 5 s. Each send waits at most 100 ms for room, and the loop
        // stops once a send fails, which happens after the client closes.
        std::string szChunk(64 * 1024, 'y');
        auto tEnd = steady_clock::now() + milliseconds(5000);
        while (steady_clock::now() < tEnd) {
            if (SocketWaitWritable(hPeer, 100) != 1) continue;
            if (SocketSend(hPeer, szChunk.data(), static_cast<int>(szChunk.size()), 0) < 0) break;
        }
    });
    ASSERT_TRUE(CNetBase::OpenClientSocket(u"127.0.0.1", xEndless.Port(), &hSocket, FALSE, 1));
    int bReopen = 0;
    // The read must give up and ask for a reconnect instead of growing its buffer while the data
    // keeps coming.
    EXPECT_FALSE(CNetBase::ReadMsgFromNet(&hSocket, &pMessage, &nLength, 0x0D, 1200, &bReopen, nullptr));
    EXPECT_EQ(bReopen, 1);
    CNetBase::CloseSocket(&hSocket);  // the server's sends fail and it ends
}

TEST_F(NetBase, ReadResponseEdges) {
    CTestServer xServer([](SOCKET hPeer) {
        SocketSend(hPeer, "ab", 2, 0);
        Pause(300);
    });
    SOCKET hSocket = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::OpenClientSocket(u"127.0.0.1", xServer.Port(), &hSocket, FALSE, 1));
    char szTiny[1];
    char* pGrown = nullptr;
    int nLength = -1;
    // No room beside the terminating zero: nothing can be read.
    EXPECT_FALSE(CNetBase::ReadResponse(hSocket, szTiny, 1, "\r", &pGrown, &nLength, 500, nullptr, 0));
    char szBuffer[16];
    // With an empty terminator the two bytes come back zero-terminated in the caller's buffer, and
    // pGrown stays null because they fit.
    EXPECT_TRUE(CNetBase::ReadResponse(hSocket, szBuffer, sizeof(szBuffer), "", &pGrown, &nLength, 1000, nullptr, 16));
    EXPECT_EQ(nLength, 2);
    EXPECT_STREQ(szBuffer, "ab");
    EXPECT_EQ(pGrown, nullptr);
    // A null buffer fails. After CloseSocket, the invalid handle fails too.
    EXPECT_FALSE(CNetBase::ReadResponse(hSocket, nullptr, 16, "", &pGrown, &nLength, 10, nullptr, 16));
    CNetBase::CloseSocket(&hSocket);
    EXPECT_FALSE(CNetBase::ReadResponse(hSocket, szBuffer, 16, "", &pGrown, &nLength, 10, nullptr, 16));
}

TEST_F(NetBase, RefusedConnectionsAndAttempts) {
    int nPort = ClosedPort();
    // Starts as an arbitrary value, so the test can see the failed open set it to INVALID_SOCKET.
    SOCKET hSocket = 12345;
    testing::internal::CaptureStderr();
    auto tStart = steady_clock::now();
    EXPECT_FALSE(CNetBase::OpenClientSocket(u"127.0.0.1", nPort, &hSocket, FALSE, 0));
    auto tTaken = steady_clock::now() - tStart;
    std::string szLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hSocket, INVALID_SOCKET);
    // Three attempts for a port other than 23, 200 ms apart.
    EXPECT_GE(tTaken, milliseconds(390));
    EXPECT_LT(tTaken, milliseconds(2000));
    // The log line names the host, the port and the error code of the refused connect.
    EXPECT_NE(szLog.find("chyba pri pripojovani se (connectu) na server 127.0.0.1:" + std::to_string(nPort) +
                         ", (error kod: 10061)!"),
              std::string::npos)
        << szLog;

    testing::internal::CaptureStderr();
    // With these arguments the same refused open fails without writing to stderr.
    EXPECT_FALSE(CNetBase::OpenClientSocket(u"127.0.0.1", nPort, &hSocket, TRUE, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // quiet

    // ConnectForClient rejects an invalid handle, a 3000-character host name (leaving WSAEINVAL as
    // the last error) and a port above 65535.
    EXPECT_FALSE(CNetBase::ConnectForClient(INVALID_SOCKET, u"127.0.0.1", nPort, 1));
    SOCKET hFresh = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::CreateSocket(&hFresh, FALSE, 0));
    EXPECT_FALSE(CNetBase::ConnectForClient(hFresh, std::u16string(3000, u'a').c_str(), nPort, 1));
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_FALSE(CNetBase::ConnectForClient(hFresh, u"127.0.0.1", 70000, 1));
    CNetBase::CloseSocket(&hFresh);
    // Closing what is closed already is fine and silent.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CNetBase::CloseSocket(&hFresh));
    EXPECT_TRUE(CNetBase::CloseSocket(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(NetBase, SendAfterThePeerReset) {
    CTestServer xServer([](SOCKET hPeer) {
        // Let the client finish its connect before the reset, or the connect itself sees it.
        Pause(200);
        linger xLinger{1, 0};  // close with a reset
        setsockopt(hPeer, SOL_SOCKET, SO_LINGER, &xLinger, sizeof(xLinger));
    });
    SOCKET hSocket = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::OpenClientSocket(u"127.0.0.1", xServer.Port(), &hSocket, FALSE, 1));
    int bReopen = 0;
    // The read sees the reset (or the close) and asks for a reconnect.
    EXPECT_FALSE(CNetBase::ReadMsgFromNet(&hSocket, nullptr, nullptr, 0x0D, 1000, &bReopen, nullptr));
    EXPECT_EQ(bReopen, 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CNetBase::SendToServer_RawData(&hSocket, u"127.0.0.1", xServer.Port(), "\x02Q1\r", 4, 3));
    std::string szLog = testing::internal::GetCapturedStderr();
    // A reset connection is tried three times and left open for the caller.
    EXPECT_NE(hSocket, INVALID_SOCKET);
    EXPECT_NE(szLog.find("pokus c. 3 ze 3"), std::string::npos) << szLog;
    CNetBase::CloseSocket(&hSocket);
    // A closed handle makes the send fail.
    EXPECT_FALSE(CNetBase::SendToServer_RawData(&hSocket, u"h", 23, "x", 1, 3));
}

TEST_F(NetBase, HardSendErrorClosesTheSocket) {
    // A peer that reads nothing: once the buffers are full the socket does not become writable
    // within 200 ms, which is not a reset, so the socket is closed at once.
    CTestServer xServer([](SOCKET) { Pause(1500); });
    SOCKET hSocket = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::OpenClientSocket(u"127.0.0.1", xServer.Port(), &hSocket, FALSE, 1));
    std::string szChunk(64 * 1024, 'z');
    // Non-blocking sends of up to 1000 chunks of 64 KiB stop at the first send that does not go
    // through, which leaves the socket buffers full because the peer never reads.
    for (int i = 0; i < 1000 && SocketSend(hSocket, szChunk.data(), static_cast<int>(szChunk.size()), MSG_DONTWAIT) > 0;
         i++) {
    }
    auto tStart = steady_clock::now();
    EXPECT_FALSE(CNetBase::SendToServer_RawData(&hSocket, u"h", 23, "x", 1, 3));
    // Well under the time three attempts would take.
    EXPECT_LT(steady_clock::now() - tStart, milliseconds(1000));  // one attempt
    EXPECT_EQ(hSocket, INVALID_SOCKET);
}

TEST_F(NetBase, NothingIsSentFromALoopbackOnlyComputer) {
    CTestServer xServer([](SOCKET hPeer) { SocketWaitReadable(hPeer, 1000); });
    SOCKET hSocket = INVALID_SOCKET;
    ASSERT_TRUE(CNetBase::OpenClientSocket(u"127.0.0.1", xServer.Port(), &hSocket, FALSE, 1));
    CLocalAddress xLoopbackOnly("127.0.0.1");
    int nSent = -1;
    // When the only local address is loopback, the send fails and reports 0 bytes sent.
    EXPECT_FALSE(CNetBase::SendMsgToNet(&hSocket, u"127.0.0.1", xServer.Port(), "x", 1, &nSent, 3));
    EXPECT_EQ(nSent, 0);
    CNetBase::CloseSocket(&hSocket);
}

// A plain test without the fixture, so it alone decides when the two CNetBase objects are made and
// deleted.
TEST(NetBaseLife, CloseLockOutlivesTheObjects) {
    auto* pFirst = new CNetBase;
    auto* pSecond = new CNetBase;
    // Fresh defaults: port 23, no server socket, a found count of -1, and the result pointer aimed
    // at the object's own list.
    EXPECT_EQ(pFirst->m_nPort, 23);
    EXPECT_EQ(pFirst->m_hServerSocket, INVALID_SOCKET);
    EXPECT_EQ(pFirst->m_nOrvNetFound, -1);
    EXPECT_EQ(pFirst->m_pOrvNetResult, &pFirst->m_xOrvNetList);
    delete pFirst;
    // The lock survives the first object's deletion, and CloseSocket still works with it. It is
    // still there after the last object is deleted.
    ASSERT_NE(g_pNetLock, nullptr);
    SOCKET hSocket = SocketCreate(AF_INET, SOCK_STREAM, 0);
    EXPECT_TRUE(CNetBase::CloseSocket(&hSocket));
    pSecond->KillOrvNetSearchThread();  // no discovery thread: nothing to stop
    EXPECT_TRUE(pSecond->m_bStopSearch);
    delete pSecond;
    EXPECT_NE(g_pNetLock, nullptr);
}

}  // namespace
