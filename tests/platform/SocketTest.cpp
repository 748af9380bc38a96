/*
 * Tests the Winsock-style socket layer on loopback TCP. It covers startup version checks, the
 * mapping of errno values to WSA codes, and connect failures by refusal and by deadline. It also
 * covers readiness waits before and after a peer closes. LoopbackAddress builds the addresses, and
 * Listen binds to port 0 so the system picks a free port, then reads that port back for the
 * client. Failures show as SOCKET_ERROR, with the cause read through WSAGetLastError.
 */
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include <unistd.h>

namespace {

sockaddr_in LoopbackAddress(int nPort) {
    sockaddr_in xAddr{};
    xAddr.sin_family = AF_INET;
    // Port and address are stored in network byte order.
    xAddr.sin_port = htons(static_cast<uint16_t>(nPort));
    xAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return xAddr;
}

// A listener on a free loopback port; nBacklog 0 with queued connections makes a peer that
// never answers a connect.
SOCKET Listen(int nBacklog, int* pPort) {
    SOCKET s = SocketCreate(AF_INET, SOCK_STREAM, 0);
    sockaddr_in xAddr = LoopbackAddress(0);
    // Port 0 lets the system choose; the function returns -1 if binding or listening fails.
    if (bind(s, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr)) != 0 || listen(s, nBacklog) != 0) return -1;
    socklen_t nLen = sizeof(xAddr);
    // getsockname gives the port actually assigned.
    getsockname(s, reinterpret_cast<sockaddr*>(&xAddr), &nLen);
    *pPort = ntohs(xAddr.sin_port);
    return s;
}

TEST(Socket, StartupAndErrorCodes) {
    WSADATA xData;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &xData), 0);
    EXPECT_EQ(xData.wVersion, MAKEWORD(2, 2));
    // A request for version 0.9 is refused with WSAVERNOTSUPPORTED.
    EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &xData), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WsaErrorFromErrno(ECONNRESET), WSAECONNRESET);
    // A broken pipe is reported like a reset connection.
    EXPECT_EQ(WsaErrorFromErrno(EPIPE), WSAECONNRESET);
    EXPECT_EQ(WsaErrorFromErrno(ECONNABORTED), WSAECONNABORTED);
    EXPECT_EQ(WsaErrorFromErrno(EAGAIN), WSAEWOULDBLOCK);
    EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
    // The failure of closesocket on INVALID_SOCKET is kept for WSAGetLastError.
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(SocketWaitReadable(INVALID_SOCKET, 0), SOCKET_ERROR);
}

TEST(Socket, RefusedAndSilentPeers) {
    int nPort = 0;
    SOCKET sListen = Listen(1, &nPort);
    ASSERT_GE(sListen, 0);
    // Closing the listener leaves a port that was free a moment ago, so a connect to it is
    // refused.
    closesocket(sListen);  // nobody listens there now
    SOCKET s = SocketCreate(AF_INET, SOCK_STREAM, 0);
    sockaddr_in xAddr = LoopbackAddress(nPort);
    EXPECT_EQ(SocketConnect(s, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(s);

    // A listener whose queue is full lets a connect wait: the deadline ends it.
    sListen = Listen(0, &nPort);
    ASSERT_GE(sListen, 0);
    xAddr = LoopbackAddress(nPort);
    std::vector<SOCKET> xQueued;
    // The previous deadline is returned and restored after the loop, so later tests see it
    // unchanged.
    DWORD dwOld = SetSocketConnectTimeout(300);
    BOOL bTimedOut = FALSE;
    // Up to eight connects fill the backlog, and each client stays open in xQueued to hold its
    // place. The loop stops at the first connect that fails, which must be a timeout well inside
    // 2000 ms against the 300 ms deadline.
    for (int i = 0; i < 8 && !bTimedOut; i++) {
        SOCKET sClient = SocketCreate(AF_INET, SOCK_STREAM, 0);
        auto tStart = std::chrono::steady_clock::now();
        int nResult = SocketConnect(sClient, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr));
        auto tTaken = std::chrono::steady_clock::now() - tStart;
        if (nResult == SOCKET_ERROR) {
            EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
            EXPECT_LT(tTaken, std::chrono::milliseconds(2000));
            bTimedOut = TRUE;
        }
        xQueued.push_back(sClient);
    }
    SetSocketConnectTimeout(dwOld);
    for (SOCKET sClient : xQueued) closesocket(sClient);
    closesocket(sListen);
    if (!bTimedOut) GTEST_SKIP() << "this system accepts every queued connect";
}

TEST(Socket, ReadinessAndPeerClose) {
    int nPort = 0;
    SOCKET sListen = Listen(4, &nPort);
    ASSERT_GE(sListen, 0);
    SOCKET s = SocketCreate(AF_INET, SOCK_STREAM, 0);
    sockaddr_in xAddr = LoopbackAddress(nPort);
    ASSERT_EQ(SocketConnect(s, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr)), 0);
    SOCKET sPeer = accept(sListen, nullptr, nullptr);
    ASSERT_GE(sPeer, 0);
    // Nothing has been sent yet, so the readable wait gives 0 after 50 ms, while the connected
    // socket is writable at once (1).
    EXPECT_EQ(SocketWaitReadable(s, 50), 0);
    EXPECT_EQ(SocketWaitWritable(s, 50), 1);
    ASSERT_EQ(SocketSend(sPeer, "ab", 2, 0), 2);
    EXPECT_EQ(SocketWaitReadable(s, 1000), 1);
    char szBuffer[8] = {};
    EXPECT_EQ(SocketRecv(s, szBuffer, sizeof(szBuffer), 0), 2);
    // A peer that closed makes the socket readable with nothing to read.
    closesocket(sPeer);
    EXPECT_EQ(SocketWaitReadable(s, 1000), 1);
    EXPECT_EQ(SocketRecv(s, szBuffer, sizeof(szBuffer), 0), 0);
    closesocket(s);
    closesocket(sListen);
}

}  // namespace
