/*
 * Runs CConverterSim over TCP on a free local port and talks to it as a client would, through the
 * SimTestClient helpers. The fixture starts the listener and connects once. Reconnect closes and
 * connects again to the same simulator, whose table, fault occurrences and request log carry over
 * from one connection to the next. Tests queue faults with AddFault, change settings with
 * UpdateSettings, exchange frames, and then inspect the log, slots or image the simulator
 * recorded.
 */
#include "tests/sim/ConverterSim.h"
#include "tests/sim/tests/SimTestClient.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

class SimTcp : public ::testing::Test {
protected:
    void SetUp() override {
        std::string szError;
        // Port 0 lets the system choose, and GetTcpPort reports the port actually bound.
        ASSERT_TRUE(m_xSim.StartTcp(0, &szError)) << szError;
        ASSERT_GT(m_xSim.GetTcpPort(), 0);
        m_nFd = SimConnect(m_xSim.GetTcpPort());
        ASSERT_GE(m_nFd, 0);
    }
    void TearDown() override {
        if (m_nFd >= 0) close(m_nFd);
    }
    void Reconnect() {
        close(m_nFd);
        m_nFd = SimConnect(m_xSim.GetTcpPort());
        ASSERT_GE(m_nFd, 0);
    }

    CConverterSim m_xSim;
    int m_nFd = -1;
};

}  // namespace

TEST_F(SimTcp, ServesTheTableOverOneConnectionAfterAnother) {
    // The echo of the write, C1, carries the same data. Slot 5 is then read from a second
    // connection.
    EXPECT_EQ(SimExchange(m_nFd, SimF("4100051A11018D")), SimF("C100051A11010D"));
    Reconnect();
    // Slot 13 was never written and reads as 0xFF 0xFF 0 0.
    EXPECT_EQ(SimExchange(m_nFd, SimF("50000DA2")), SimBuildFrame(0xD0, SimBytes({0, 13, 0xFF, 0xFF, 0, 0})));
    EXPECT_EQ(SimExchange(m_nFd, SimF("400005BA")), SimF("C000051A11010E"));
    EXPECT_EQ(m_xSim.GetSlot(5), CSimSlot::Group(3, 2, 17, 1));
    EXPECT_EQ(m_xSim.CountRequests(), 3);

    // Stopped and started again, on a new port, with the same converter.
    close(m_nFd);
    m_nFd = -1;
    // After Stop the port reads as 0, and a new StartTcp keeps the table written before.
    m_xSim.Stop();
    EXPECT_EQ(m_xSim.GetTcpPort(), 0);
    ASSERT_TRUE(m_xSim.StartTcp(0));
    m_nFd = SimConnect(m_xSim.GetTcpPort());
    EXPECT_EQ(SimExchange(m_nFd, SimF("400005BA")), SimF("C000051A11010E"));
}

TEST_F(SimTcp, InjectsFaultsByCommandAndOccurrence) {
    // The third argument picks the occurrence: only the second 0x01 goes unanswered, while the
    // first and third are answered normally.
    m_xSim.AddFault(CSimFault(ESimFault::NoReply, 0x01, 2));
    m_xSim.AddFault(CSimFault(ESimFault::BadChecksum, 0x49));
    m_xSim.AddFault(CSimFault(ESimFault::LowerCaseCommand, 0x41));
    m_xSim.AddFault(CSimFault(ESimFault::CorruptData, 0x51));
    CSimFault xLate(ESimFault::LateReply, 0x48);
    xLate.m_nDelayMs = 120;
    m_xSim.AddFault(xLate);

    EXPECT_EQ(SimExchange(m_nFd, SimF("01FE")), SimF("8103007B"));
    EXPECT_EQ(SimExchange(m_nFd, SimF("01FE"), 150), "");
    EXPECT_EQ(SimExchange(m_nFd, SimF("01FE")), SimF("8103007B"));
    // Only the checksum is damaged: the PTY test gets C9010134 for the same request.
    EXPECT_EQ(SimExchange(m_nFd, SimF("49B6")), SimF("C9010135"));
    // LowerCaseCommand turns the reply's command digits into c1.
    EXPECT_EQ(SimExchange(m_nFd, SimF("4100051A11018D")), SimF("c100051A11010D"));
    // CorruptData alters the reply's first data byte from 0 to 0x10. The slot check below shows
    // the slot was stored as sent.
    EXPECT_EQ(SimExchange(m_nFd, SimF("5100051A1101017C")), SimBuildFrame(0xD1, SimBytes({0x10, 5, 0x1A, 0x11, 1, 1})));
    // The 120 ms delay outlasts this 60 ms read. The next read sends nothing and collects the late
    // reply.
    EXPECT_EQ(SimExchange(m_nFd, SimF("48B7"), 60), "");
    EXPECT_EQ(SimExchange(m_nFd, "", 500), SimF("C8010234"));

    // The unanswered request had no effect; the faulted ones did.
    const std::vector<CSimRequest> xLog = m_xSim.GetLog();
    // There are eight exchanges but seven requests, because the last exchange sent nothing.
    ASSERT_EQ(xLog.size(), 7u);
    EXPECT_EQ(xLog[1].m_nFlags, static_cast<unsigned>(SIM_REQ_FAULT));
    EXPECT_FALSE(xLog[1].m_bAnswered);
    EXPECT_EQ(m_xSim.GetSlot(5), CSimSlot::Group(3, 2, 17, 1, 1));
    // This allows 5 ms below the 120 ms delay that was set.
    EXPECT_GE(SimMs(xLog[6].m_tReceived, xLog[6].m_tReplyStart), 115.0);
}

TEST_F(SimTcp, DropsAndResetsTheConnection) {
    // Both faults target 0x01 and are counted across connections: the first request is dropped,
    // the second is reset and the third is answered.
    m_xSim.AddFault(CSimFault(ESimFault::DropConnection, 0x01, 1));
    m_xSim.AddFault(CSimFault(ESimFault::ResetConnection, 0x01, 2));
    int nResult = 1;
    ASSERT_EQ(write(m_nFd,
                    "\x02"
                    "01FE\r",
                    6),
              6);
    EXPECT_TRUE(SimReadChunks(m_nFd, 1000, &nResult).empty());
    // A drop is an orderly close, so read returns 0. A reset makes read fail with ECONNRESET.
    EXPECT_EQ(nResult, 0);

    Reconnect();
    ASSERT_EQ(write(m_nFd,
                    "\x02"
                    "01FE\r",
                    6),
              6);
    EXPECT_TRUE(SimReadChunks(m_nFd, 1000, &nResult).empty());
    EXPECT_EQ(nResult, -1);
    EXPECT_EQ(errno, ECONNRESET);

    Reconnect();
    EXPECT_EQ(SimExchange(m_nFd, SimF("01FE")), SimF("8103007B"));
}

TEST_F(SimTcp, UploadsFirmwareInTheBootloader) {
    // Makes the first firmware record wait 100 ms, which is checked below against 95 ms.
    m_xSim.UpdateSettings([](CSimSettings& xSettings) { xSettings.m_nEraseDelayMs = 100; });
    m_xSim.AddFault(CSimFault(ESimFault::RefuseRecord, 0x71, 2));

    // 0x72 is answered only in the bootloader, which is entered with 0x70.
    EXPECT_EQ(SimExchange(m_nFd, SimF("728D"), 100), "");  // not yet in the bootloader
    EXPECT_EQ(SimExchange(m_nFd, SimF("708F")), SimF("F00F"));
    EXPECT_TRUE(m_xSim.IsBootloader());
    EXPECT_EQ(SimExchange(m_nFd, SimF("728D")), SimF("F201000C"));
    EXPECT_EQ(SimExchange(m_nFd, SimF("738C")), SimF("F301808B"));

    // The record is count 2, address 0x0100, type 0, data 0x12 0x34, read back at 0x100 below.
    const std::string szRecord = SimBuildFrame(0x71, SimBytes({0x02, 0x01, 0x00, 0x00, 0x12, 0x34}));
    const auto tStart = std::chrono::steady_clock::now();
    EXPECT_EQ(SimExchange(m_nFd, szRecord), SimF("F1000E"));
    EXPECT_GE(SimMs(tStart, std::chrono::steady_clock::now()), 95.0);
    // The end-of-file record is refused as fault occurrence 2 and leaves the image incomplete.
    // Sending it again completes the image, and the refused copy still counts among the three 0x71
    // requests.
    EXPECT_EQ(SimExchange(m_nFd, SimF("71000000018D")), SimF("F1010D"));  // refused on purpose
    EXPECT_FALSE(m_xSim.GetImage().IsComplete());
    EXPECT_EQ(SimExchange(m_nFd, SimF("71000000018D")), SimF("F1000E"));

    const CSimImage xImage = m_xSim.GetImage();
    EXPECT_TRUE(xImage.IsComplete());
    EXPECT_EQ(xImage.GetRange(0x100, 2), SimBytes({0x12, 0x34}));
    EXPECT_EQ(m_xSim.CountRequests(0x71), 3);
    EXPECT_EQ(m_xSim.CountMalformed(), 0);
}

TEST_F(SimTcp, WritesRepliesInPiecesAtTheLineRate) {
    m_xSim.UpdateSettings([](CSimSettings& xSettings) {
        xSettings.m_bLineRate = true;
        xSettings.m_nTcpPieceBytes = 3;
    });
    CSimFault xSplit(ESimFault::SplitReply, 0x01, 2);
    xSplit.m_nSplitAt = 4;
    xSplit.m_nDelayMs = 80;
    m_xSim.AddFault(xSplit);

    EXPECT_EQ(SimExchange(m_nFd, SimF("01FE")), SimF("8103007B"));
    // A split still divides the reply: the pieces before it arrive before the gap.
    const std::string szRequest = SimF("01FE");
    ASSERT_EQ(write(m_nFd, szRequest.data(), szRequest.size()), static_cast<ssize_t>(szRequest.size()));
    const std::vector<CSimChunk> xChunks = SimReadChunks(m_nFd, 1000);
    ASSERT_FALSE(xChunks.empty());
    std::string szReply;
    for (const CSimChunk& xChunk : xChunks) szReply += xChunk.m_szBytes;
    EXPECT_EQ(szReply, SimF("8103007B"));
    // With pieces of 3 bytes and the split at byte 4, the first read can hold at most the bytes
    // before the split.
    EXPECT_LE(xChunks.front().m_szBytes.size(), 4u);

    // The last piece goes out when its last byte has crossed the line: 10 characters of 11 bits
    // at 19200 b/s after the reply was due.
    const std::vector<CSimRequest> xLog = m_xSim.GetLog();
    ASSERT_EQ(xLog.size(), 2u);
    // The first piece arrived before the simulator handed the last one to the line, 80 ms
    // later: judged by when the bytes left, as a busy machine may read the first one late.
    EXPECT_LT(xChunks.front().m_tAt, xLog[1].m_tReplyEnd);
    // 10 characters of 11 bits at 19200 b/s take 1100 / 19.2 ≈ 5.73 ms, less 0.1 ms. The second
    // reply adds the 80 ms gap to that.
    EXPECT_GE(SimMs(xLog[0].m_tReplyStart, xLog[0].m_tReplyEnd), 10 * 11 * 1000.0 / 19200 - 0.1);
    EXPECT_GE(SimMs(xLog[1].m_tReplyStart, xLog[1].m_tReplyEnd), 80.0 + 10 * 11 * 1000.0 / 19200 - 0.1);
}
