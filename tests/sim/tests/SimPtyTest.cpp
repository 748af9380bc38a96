#include "tests/sim/ConverterSim.h"
#include "tests/sim/tests/SimTestClient.h"

#include <gtest/gtest.h>

namespace {

class SimPty : public ::testing::Test {
protected:
    void SetUp() override {
        CSimSettings xSettings;
        xSettings.m_nFWVersion = 0x0102;
        m_pSim = std::make_unique<CConverterSim>(xSettings);
        std::string szError;
        ASSERT_TRUE(m_pSim->StartPty(&szError)) << szError;
        m_nFd = SimOpenSlave(m_pSim->GetPtyPath(), B19200);
        ASSERT_GE(m_nFd, 0);
    }
    void TearDown() override {
        if (m_nFd >= 0) close(m_nFd);
    }

    std::unique_ptr<CConverterSim> m_pSim;
    int m_nFd = -1;
};

}  // namespace

TEST_F(SimPty, AnswersOnlyAtTheConvertersSpeed) {
    EXPECT_EQ(SimExchange(m_nFd, SimF("01FE")), SimF("8101027B"));
    SimSetSpeed(m_nFd, B38400);
    EXPECT_EQ(SimExchange(m_nFd, SimF("01FE"), 100), "");
    // The simulator sees the line's speed when it takes the request in, which a busy machine may
    // put off past the silence above: the line keeps its speed until then.
    ASSERT_TRUE(m_pSim->WaitForRequests(2, 5000));

    // Writing the speed: the echo still comes at 19200, then only 38400 is answered.
    SimSetSpeed(m_nFd, B19200);
    EXPECT_EQ(SimExchange(m_nFd, SimF("4502B8")), SimF("C50238"));
    ASSERT_TRUE(m_pSim->WaitForHandled(5000));
    EXPECT_EQ(m_pSim->GetPortSpeed(), 38400);
    EXPECT_EQ(SimExchange(m_nFd, SimF("01FE"), 100), "");
    ASSERT_TRUE(m_pSim->WaitForRequests(4, 5000));
    SimSetSpeed(m_nFd, B38400);
    EXPECT_EQ(SimExchange(m_nFd, SimF("01FE")), SimF("8101027B"));
    EXPECT_EQ(m_pSim->GetPortSpeed(), 38400);

    const std::vector<CSimRequest> xLog = m_pSim->GetLog();
    ASSERT_EQ(xLog.size(), 5u);
    EXPECT_EQ(xLog[1].m_nFlags, static_cast<unsigned>(SIM_REQ_WRONG_SPEED));
    EXPECT_EQ(xLog[1].m_nLineSpeed, 38400);
    EXPECT_EQ(xLog[3].m_nFlags, static_cast<unsigned>(SIM_REQ_WRONG_SPEED));
    EXPECT_EQ(m_pSim->CountRequests(0x01), 4);
    EXPECT_EQ(m_pSim->CountMalformed(), 0);
}

// The speed is taken after the reply's last byte: the wait for a request lasts until then, times
// out while a reply is still due, and ends for a request that a stop gave up (which changes nothing).
TEST_F(SimPty, WaitForHandledLastsUntilTheReplyIsOutAndTheSpeedTaken) {
    CSimFault xLate(ESimFault::LateReply, 0x45, 1);
    xLate.m_nDelayMs = 300;
    m_pSim->AddFault(xLate);
    const std::string szTo38400 = SimF("4502B8");
    ASSERT_EQ(write(m_nFd, szTo38400.data(), szTo38400.size()), static_cast<ssize_t>(szTo38400.size()));
    ASSERT_TRUE(m_pSim->WaitForRequests(1, 5000));
    ASSERT_TRUE(m_pSim->WaitForHandled(5000));
    const auto tHandled = std::chrono::steady_clock::now();
    EXPECT_EQ(m_pSim->GetPortSpeed(), 38400);
    const CSimRequest xReq = m_pSim->GetLog().at(0);
    ASSERT_NE(xReq.m_tReplyEnd, CSimClock::time_point());
    EXPECT_GE(SimMs(xReq.m_tReplyEnd, tHandled), 0.0);
    std::string szReply;
    for (const CSimChunk& xChunk : SimReadChunks(m_nFd, 1000)) szReply += xChunk.m_szBytes;
    EXPECT_EQ(szReply, SimF("C50238"));

    xLate.m_nDelayMs = 10000;
    m_pSim->AddFault(xLate);
    SimSetSpeed(m_nFd, B38400);
    const std::string szTo19200 = SimF("4501B9");
    ASSERT_EQ(write(m_nFd, szTo19200.data(), szTo19200.size()), static_cast<ssize_t>(szTo19200.size()));
    ASSERT_TRUE(m_pSim->WaitForRequests(2, 5000));
    EXPECT_FALSE(m_pSim->WaitForHandled(100));
    m_pSim->Stop();
    EXPECT_TRUE(m_pSim->WaitForHandled(0));
    EXPECT_EQ(m_pSim->GetPortSpeed(), 38400);
}

TEST_F(SimPty, PacesRequestAndReplyAtTheLineRate) {
    m_pSim->SetPacing(true, 2000);
    const auto tStart = std::chrono::steady_clock::now();
    ASSERT_EQ(write(m_nFd,
                    "\x02"
                    "01FE\r",
                    6),
              6);
    const std::vector<CSimChunk> xChunks = SimReadChunks(m_nFd, 1000);
    ASSERT_FALSE(xChunks.empty());
    std::string szReply;
    for (const CSimChunk& xChunk : xChunks) szReply += xChunk.m_szBytes;
    EXPECT_EQ(szReply, SimF("8101027B"));
    // 6 request bytes, 2 ms, 10 reply bytes, 11 bits each at 19200 b/s: about 11.2 ms.
    const double nMs = SimMs(tStart, xChunks.back().m_tAt);
    EXPECT_GT(nMs, 10.5);
    EXPECT_LT(nMs, 300.0);
    // The reply took its own line time, byte by byte.
    const CSimRequest xReq = m_pSim->GetLog().at(0);
    EXPECT_GT(SimMs(xReq.m_tReplyStart, xReq.m_tReplyEnd), 5.5);
}

TEST_F(SimPty, SplitReplyAndBytesAroundTheFrame) {
    CSimFault xSplit(ESimFault::SplitReply, 0x01, 1);
    xSplit.m_nSplitAt = 3;
    xSplit.m_nDelayMs = 30;
    m_pSim->AddFault(xSplit);
    CSimFault xJunk(ESimFault::BytesBeforeStx, 0x49, 1);
    xJunk.m_szBytes = std::string("\xFF\x00", 2);
    m_pSim->AddFault(xJunk);
    m_pSim->AddFault(CSimFault(ESimFault::BytesAfterCr, 0x48, 1));

    ASSERT_EQ(write(m_nFd,
                    "\x02"
                    "01FE\r",
                    6),
              6);
    const std::vector<CSimChunk> xChunks = SimReadChunks(m_nFd, 1000);
    std::string szReply;
    for (const CSimChunk& xChunk : xChunks) szReply += xChunk.m_szBytes;
    EXPECT_EQ(szReply, SimF("8101027B"));
    // The rest is due 30 ms after the reply started: no byte of it arrives sooner, and a read
    // made before then holds the first piece whole. A busy machine may wake the reader so late
    // that both pieces come in one read.
    const CSimRequest xReq = m_pSim->GetLog().at(0);
    const auto tRestDue = xReq.m_tReplyStart + std::chrono::milliseconds(30);
    size_t nSoFar = 0;
    for (const CSimChunk& xChunk : xChunks) {
        nSoFar += xChunk.m_szBytes.size();
        if (nSoFar > 3) {
            EXPECT_GE(SimMs(tRestDue, xChunk.m_tAt), 0.0) << nSoFar;
        }
    }
    ASSERT_FALSE(xChunks.empty());
    if (xChunks[0].m_tAt < tRestDue) {
        EXPECT_EQ(xChunks[0].m_szBytes,
                  "\x02"
                  "81");
    }

    EXPECT_EQ(SimExchange(m_nFd, SimF("49B6")), std::string("\xFF\x00", 2) + SimF("C9010134"));
    EXPECT_EQ(SimExchange(m_nFd, SimF("48B7"), 150), SimF("C8010234") + "??");
}

TEST_F(SimPty, FlagsEchoedAndMalformedRequests) {
    close(m_nFd);
    m_nFd = SimOpenSlave(m_pSim->GetPtyPath(), B19200, true);
    ASSERT_GE(m_nFd, 0);
    ASSERT_EQ(write(m_nFd,
                    "\x02"
                    "01FE\r",
                    6),
              6);
    ASSERT_TRUE(m_pSim->WaitForRequests(2, 1000));
    ASSERT_EQ(write(m_nFd,
                    "\x02"
                    "4cb3\r",
                    6),
              6);
    ASSERT_TRUE(m_pSim->WaitForRequests(4, 1000));
    ASSERT_EQ(write(m_nFd,
                    "\x02"
                    "01FF\r",
                    6),
              6);
    ASSERT_TRUE(m_pSim->WaitForRequests(5, 1000));

    // Each reply comes back through the echoing line and is not taken for a request.
    const std::vector<CSimRequest> xLog = m_pSim->GetLog();
    EXPECT_TRUE(xLog[0].m_bAnswered);
    EXPECT_EQ(xLog[1].m_nFlags, static_cast<unsigned>(SIM_REQ_ECHO));
    EXPECT_FALSE(xLog[1].m_bAnswered);
    EXPECT_EQ(xLog[2].m_nFlags, static_cast<unsigned>(SIM_REQ_LOWER_HEX));
    EXPECT_TRUE(xLog[2].m_bAnswered);
    EXPECT_EQ(xLog[3].m_nFlags, static_cast<unsigned>(SIM_REQ_ECHO));
    EXPECT_EQ(xLog[4].m_nFlags, static_cast<unsigned>(SIM_REQ_BAD_CHECKSUM));
    EXPECT_FALSE(xLog[4].m_bAnswered);
    EXPECT_EQ(m_pSim->CountMalformed(), 4);
}
