// The bootloader commands: the switch with its two queries on both transports, the version
// and memory placeholders, and the attempts of the free-memory query.

#include "link/KnxComControl.h"

#include "tests/link/LinkTestKit.h"

namespace {

std::vector<int> Commands(const CConverterSim& xSim) {
    std::vector<int> xOut;
    for (const CSimRequest& x : xSim.GetLog()) xOut.push_back(x.m_nCommand);
    return xOut;
}

}  // namespace

TEST_P(LinkOnBoth, SwitchesToTheBootloaderAndReadsVersionAndMemory) {
    m_xSim.UpdateSettings([](CSimSettings& x) {
        x.m_nBootVersion = 0x0102;
        x.m_nFreeMemory = 0x0180 * 128;
    });
    // The switch's reply is taken without its checksum.
    m_xSim.AddFault(CSimFault(ESimFault::BadChecksum, 0x70));
    int nFree = 0;
    CString szBoot;
    ASSERT_TRUE(m_pLink->KNXConv_SwitchToBootloader(&nFree, &szBoot)) << U8(m_pLink->m_szLastError);
    EXPECT_TRUE(m_xSim.IsBootloader());
    EXPECT_EQ(nFree, 49152);
    EXPECT_EQ(U8(szBoot), "1.2");
    EXPECT_EQ(Commands(m_xSim), (std::vector<int>{0x70, 0x72, 0x73}));
    const std::vector<CSimRequest> xLog = m_xSim.GetLog();
    EXPECT_EQ(xLog[0].m_szRaw,
              "\x02"
              "708F\r");
    // The bootloader is given 200 ms after the switch's reply.
    const double nPauseMs =
        std::chrono::duration<double, std::milli>(xLog[1].m_tFirstByte - xLog[0].m_tReplyEnd).count();
    EXPECT_GE(nPauseMs, 195.0);

    int nValue = 0;
    CString szText;
    ASSERT_TRUE(m_pLink->KNXConv_QuerySwToBootloader(&szText, &nValue));
    EXPECT_EQ(nValue, 0x0102);
    EXPECT_EQ(U8(szText), "1.2");
    ASSERT_TRUE(m_pLink->KNXConv_QueryFreeMem(&nValue, &szText));
    EXPECT_EQ(nValue, 49152);
    EXPECT_EQ(U8(szText), "49152 B");
    EXPECT_EQ(m_xSim.CountMalformed(), 0);
}

// On the pseudo-terminal, where a missing reply costs the least time.
TEST_F(LinkTest, BootloaderFailuresLeaveTheirPlaceholders) {
    Open(ELinkTransport::Pty);
    m_xSim.SetBootloader(true);
    // A bad version ends the switch before the memory is asked; its output stays.
    m_xSim.AddFault(CSimFault(ESimFault::BadChecksum, 0x72));
    int nFree = 7;
    CString szBoot;
    EXPECT_FALSE(m_pLink->KNXConv_SwitchToBootloader(&nFree, &szBoot));
    EXPECT_EQ(U8(szBoot), "??.??");
    EXPECT_EQ(nFree, 7);
    EXPECT_EQ(m_xSim.CountRequests(0x73), 0);
    EXPECT_EQ(U8(m_pLink->m_szLastError).rfind("Data or CRC of received message is wrong!", 0), 0u);

    // No reply to the switch: nothing is written.
    m_xSim.AddFault(CSimFault(ESimFault::NoReply, 0x70));
    szBoot = u"unchanged";
    EXPECT_FALSE(m_pLink->KNXConv_SwitchToBootloader(&nFree, &szBoot));
    EXPECT_EQ(U8(szBoot), "unchanged");
    EXPECT_EQ(U8(m_pLink->m_szLastError).rfind("Receive message failed!", 0), 0u);

    // The free memory is asked up to five times.
    m_xSim.ClearLog();
    m_xSim.AddFault(CSimFault(ESimFault::BadChecksum, 0x73, 1, 2));
    int nValue = 0;
    CString szText;
    EXPECT_TRUE(m_pLink->KNXConv_QueryFreeMem(&nValue, &szText));
    EXPECT_EQ(U8(szText), "49152 B");
    EXPECT_EQ(m_xSim.CountRequests(0x73), 3);
    m_xSim.ClearLog();
    m_xSim.AddFault(CSimFault(ESimFault::BadChecksum, 0x73, 1, 0));
    EXPECT_FALSE(m_pLink->KNXConv_QueryFreeMem(&nValue, &szText));
    EXPECT_EQ(nValue, -1);
    EXPECT_EQ(U8(szText), "? B");
    EXPECT_EQ(m_xSim.CountRequests(0x73), 5);
}
