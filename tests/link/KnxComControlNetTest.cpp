// The link over TCP against the simulator on 127.0.0.1: reconnects, silence, over-long replies, a peer
// that writes its replies in pieces.

#include "link/KnxComControl.h"

#include "link/NetBase.h"
#include "tests/link/LinkTestKit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using std::chrono::steady_clock;

const char g_szFWRequest[] =
    "\x02"
    "01FE\r";

class KnxNet : public LinkTest {
protected:
    void SetUp() override { Open(ELinkTransport::Tcp); }
};

}  // namespace

TEST_F(KnxNet, NetworkLinkIsNoPortAndClosesCleanly) {
    EXPECT_TRUE(m_pLink->m_bNet);
    EXPECT_FALSE(m_pLink->IsPortOpen());
    EXPECT_EQ(m_pLink->m_szHost, CString(u"127.0.0.1"));
    EXPECT_EQ(m_pLink->m_nPort, m_xSim.GetTcpPort());
    EXPECT_NE(m_pLink->m_hSocket, INVALID_SOCKET);
    int nValue = 0;
    EXPECT_TRUE(m_pLink->KNXConv_GetFWVers(&nValue, nullptr));
    EXPECT_EQ(nValue, 0x0300);

    m_pLink->CloseNet();
    EXPECT_FALSE(m_pLink->m_bNetOpened);
    EXPECT_FALSE(m_pLink->m_bNet);
    EXPECT_EQ(m_pLink->m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
}

TEST_F(LinkTest, NetworkLinkToNoListenerStaysClosed) {
    StartTcp();
    const int nPort = m_xSim.GetTcpPort();
    m_xSim.Stop();
    CKnxComControl xLink(TRUE, CString(u"127.0.0.1"), nPort, nullptr, FALSE);
    EXPECT_FALSE(xLink.m_bNetOpened);
    EXPECT_TRUE(xLink.m_bNet);
    EXPECT_EQ(xLink.m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
}

TEST_F(KnxNet, ReadReconnectsWhenThePeerClosedButReportsTheFailedAttempt) {
    m_xSim.AddFault(CSimFault(ESimFault::DropConnection, 0x01, 1));
    ASSERT_TRUE(m_pLink->SendMsg(g_szFWRequest, 6));
    char szBuffer[2048];
    UINT nLength = 0;
    const auto tStart = steady_clock::now();
    EXPECT_FALSE(m_pLink->ReadMsg(szBuffer, &nLength, 0x02, 0x0D, 1, -1));
    EXPECT_LT(MsSince(tStart), 1000.0);
    EXPECT_EQ(nLength, 0u);
    EXPECT_TRUE(m_pLink->m_bNetOpened);
    EXPECT_NE(m_pLink->m_hSocket, INVALID_SOCKET);

    // The new connection serves the next exchange.
    CString szText;
    EXPECT_TRUE(m_pLink->KNXConv_GetFWVers(nullptr, &szText));
    EXPECT_EQ(szText, CString(u"3.0"));
    EXPECT_EQ(m_xSim.CountRequests(0x01), 2);
}

TEST_F(KnxNet, SilentPeerCostsTheReadTimeOutPerAttempt) {
    m_xSim.AddFault(CSimFault(ESimFault::NoReply, 0x01, 1, 0));
    int nValue = 5;
    CString szText;
    const auto tStart = steady_clock::now();
    EXPECT_FALSE(m_pLink->KNXConv_GetFWVers(&nValue, &szText, TRUE));
    const double nMs = MsSince(tStart);
    // One request, three reads of 1200 ms each.
    EXPECT_GE(nMs, 3 * 1200.0 - 50.0);
    EXPECT_LT(nMs, 3 * 1200.0 + 900.0);
    EXPECT_EQ(m_xSim.CountRequests(0x01), 1);
    EXPECT_EQ(nValue, -1);
    EXPECT_EQ(szText, CString(u"?.?"));
    EXPECT_EQ(U8(m_pLink->m_szLastError).rfind("Receive message failed!", 0), 0u);
    EXPECT_TRUE(m_pLink->m_bNetOpened);
}

TEST_F(KnxNet, ReplyLongerThanTheBufferFailsWithoutOverrun) {
    CSimFault xLong(ESimFault::RawReply, 0x01);
    xLong.m_szBytes = "\x02" + std::string(2998, 'A') + "\r";
    m_xSim.AddFault(xLong);
    ASSERT_TRUE(m_pLink->SendMsg(g_szFWRequest, 6));
    // The caller's 2048 bytes, with a guard behind them.
    char szBuffer[2048 + 64];
    memset(szBuffer, 'G', sizeof(szBuffer));
    UINT nLength = 99;
    EXPECT_FALSE(m_pLink->ReadMsg(szBuffer, &nLength, 0x02, 0x0D, 1, -1));
    EXPECT_EQ(nLength, 0u);
    EXPECT_EQ(szBuffer[0], 0);
    EXPECT_EQ(std::string(szBuffer + 2048, 64), std::string(64, 'G'));

    // A reply of exactly 2047 characters still fits.
    CSimFault xFits(ESimFault::RawReply, 0x01);
    xFits.m_szBytes = "\x02" + std::string(2045, 'B') + "\r";
    m_xSim.AddFault(xFits);
    ASSERT_TRUE(m_pLink->SendMsg(g_szFWRequest, 6));
    EXPECT_TRUE(m_pLink->ReadMsg(szBuffer, &nLength, 0x02, 0x0D, 1, -1));
    EXPECT_EQ(nLength, 2047u);
    EXPECT_EQ(std::string(szBuffer, nLength), xFits.m_szBytes);
    EXPECT_EQ(szBuffer[2047], 0);

    // The connection is still in step.
    EXPECT_TRUE(m_pLink->KNXConv_GetFWVers(nullptr, nullptr));
}

TEST_F(KnxNet, SocketLostToASendErrorIsReconnectedBeforeTheNextAttempt) {
    // What a hard send error leaves behind: the socket layer closed the socket.
    CNetBase::CloseSocket(&m_pLink->m_hSocket);
    int nValue = 0;
    EXPECT_TRUE(m_pLink->KNXConv_GetHWVers(&nValue, nullptr));
    EXPECT_EQ(nValue, 0x0101);
    EXPECT_TRUE(m_pLink->m_bNetOpened);
    EXPECT_NE(m_pLink->m_hSocket, INVALID_SOCKET);

    // Nobody to reconnect to: the flag tells the truth and the command fails on its sends.
    CNetBase::CloseSocket(&m_pLink->m_hSocket);
    m_xSim.Stop();
    EXPECT_FALSE(m_pLink->KNXConv_GetHWVers(&nValue, nullptr));
    EXPECT_EQ(nValue, -1);
    EXPECT_FALSE(m_pLink->m_bNetOpened);
    EXPECT_EQ(m_pLink->m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(U8(m_pLink->m_szLastError)
                  .rfind("Send message failed! Sent msg: \"\x02"
                         "49B6\r\", length: 6B",
                         0),
              0u);
}

TEST_F(KnxNet, PeerWritingItsReplyInPiecesIsNotHeldUpByDelayedAcks) {
    // A serial-to-network converter: replies paced at the line rate and handed to a TCP stack
    // with Nagle's algorithm on, a few bytes at a time. Each piece after the first waits for our
    // ACK of the one before; an ACK that our side delays holds the reply up by tens of
    // milliseconds.
    m_xSim.UpdateSettings([](CSimSettings& xSettings) {
        xSettings.m_bLineRate = true;
        xSettings.m_nReplyLatencyUs = 2000;
        xSettings.m_nTcpPieceBytes = 3;
    });
    ASSERT_TRUE(m_pLink->KNXConv_GetFWVers(nullptr, nullptr));
    m_xSim.ClearLog();
    const int nExchanges = 50;
    for (int n = 0; n < nExchanges; n++) ASSERT_TRUE(m_pLink->KNXConv_GetFWVers(nullptr, nullptr)) << "exchange " << n;

    const std::vector<CSimRequest> xLog = m_xSim.GetLog();
    ASSERT_EQ(static_cast<int>(xLog.size()), nExchanges);
    // The time between the converter handing the last piece of a reply to its stack and the
    // next request arriving: our side's share of each exchange. The line times, the latency and
    // any lag of the simulator's own thread are recorded and left out.
    std::vector<double> xGaps;
    for (size_t n = 1; n < xLog.size(); n++) {
        ASSERT_EQ(xLog[n].m_szReply.size(), 10u);
        xGaps.push_back(
            std::chrono::duration<double, std::milli>(xLog[n].m_tFirstByte - xLog[n - 1].m_tReplyEnd).count());
    }
    double nTotal = 0.0;
    for (double nGap : xGaps) nTotal += nGap;
    std::sort(xGaps.begin(), xGaps.end());
    // A delayed ACK costs 40 ms a time (the kernel's least delay), at least 30 ms after the
    // reply's last piece: 49 of them are well above this bound, which leaves a busy machine
    // room for 15 ms of our side's lag per exchange.
    EXPECT_LT(nTotal, (nExchanges - 1) * 15.0) << "median gap " << xGaps[xGaps.size() / 2] << " ms";
}
