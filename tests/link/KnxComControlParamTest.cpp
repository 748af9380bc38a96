// The parameter commands: values and texts, the placeholders on failure, the speed codes and
// the writes, on both transports (LinkOnBoth is instantiated with the address tests).

#include "link/KnxComControl.h"

#include "tests/link/LinkTestKit.h"

namespace {

std::string LastRequest(const CConverterSim& xSim) {
    const std::vector<CSimRequest> xLog = xSim.GetLog();
    return xLog.empty() ? std::string() : xLog.back().m_szRaw;
}

// One reader of the table below: its value and text.
struct CParamReader {
    const char* m_szName;
    int m_nCommand;
    BOOL (CKnxComControl::*m_pfnRead)(int*, CString*);
};

const CParamReader g_axReaders[] = {
    {"HW", 0x49, &CKnxComControl::KNXConv_GetHWVers},
    {"SerNum", 0x48, &CKnxComControl::KNXConv_GetSerNum},
    {"Count", 0x4C, &CKnxComControl::KNXConv_GetAddrCount},
    {"Speed", 0x44, &CKnxComControl::KNXConv_GetPortSpeed},
    {"Spont", 0x46, &CKnxComControl::KNXConv_GetSpontTransfer},
    {"Sorted", 0x4E, &CKnxComControl::KNXConv_GetAddrSorted},
};

}  // namespace

TEST_P(LinkOnBoth, ReadsEveryParameterWithItsText) {
    m_xSim.UpdateSettings([&](CSimSettings& x) {
        x.m_nFWVersion = 0x0102;
        x.m_nHWVersion = 0x020A;
        x.m_nSerialNumber = 0x0102;
        x.m_nSlotCount = 1000;
        x.m_bSpontaneous = false;
        x.m_bSorted = true;
    });
    int nValue = 0;
    CString szText;
    ASSERT_TRUE(m_pLink->KNXConv_GetFWVers(&nValue, &szText));
    EXPECT_EQ(LastRequest(m_xSim),
              "\x02"
              "01FE\r");
    EXPECT_EQ(m_xSim.GetLog().back().m_szReply,
              "\x02"
              "8101027B\r");
    EXPECT_EQ(nValue, 258);
    EXPECT_EQ(szText, CString(u"1.2"));

    const struct {
        int nValue;
        const char16_t* szText;
    } axExpected[] = {{0x020A, u"2.10"},     {258, u"00258"}, {1000, u"1000"},
                      {19200, u"19200 b/s"}, {0, u"no"},      {1, u"yes"}};
    for (size_t i = 0; i < std::size(g_axReaders); i++) {
        nValue = -7;
        szText.Empty();
        EXPECT_TRUE((m_pLink.get()->*g_axReaders[i].m_pfnRead)(&nValue, &szText)) << g_axReaders[i].m_szName;
        EXPECT_EQ(nValue, axExpected[i].nValue) << g_axReaders[i].m_szName;
        EXPECT_EQ(szText, CString(axExpected[i].szText)) << g_axReaders[i].m_szName;
        EXPECT_EQ(m_xSim.CountRequests(g_axReaders[i].m_nCommand), 1) << g_axReaders[i].m_szName;
        // Null outputs are allowed.
        EXPECT_TRUE((m_pLink.get()->*g_axReaders[i].m_pfnRead)(nullptr, nullptr)) << g_axReaders[i].m_szName;
    }

    // The older queries give the same values with their own exchange.
    EXPECT_TRUE(m_pLink->KNXConv_QueryFWVers(&nValue, &szText));
    EXPECT_EQ(szText, CString(u"1.2"));
    EXPECT_TRUE(m_pLink->KNXConv_QueryHWVers(&nValue, &szText));
    EXPECT_EQ(nValue, 0x020A);
    m_xSim.UpdateSettings([](CSimSettings& x) { x.m_nSerialNumber = 0xFFFF; });
    EXPECT_TRUE(m_pLink->KNXConv_QuerySerNum(&nValue, &szText));
    EXPECT_EQ(szText, CString(u"65535"));
    EXPECT_TRUE(m_pLink->KNXConv_GetSerNum(&nValue, &szText));
    EXPECT_EQ(szText, CString(u"65535"));
    EXPECT_EQ(m_xSim.CountMalformed(), 0);
    EXPECT_TRUE(m_pLink->m_szLastError.IsEmpty());
}

TEST_P(LinkOnBoth, EveryReaderShowsThePlaceholderOnFailure) {
    m_xSim.AddFault(CSimFault(ESimFault::BadChecksum, -1, 1, 0));
    int nValue = 0;
    CString szText;
    EXPECT_FALSE(m_pLink->KNXConv_GetFWVers(&nValue, &szText));
    EXPECT_EQ(nValue, -1);
    EXPECT_EQ(szText, CString(u"?.?"));
    for (const CParamReader& xReader : g_axReaders) {
        nValue = 0;
        szText.Empty();
        EXPECT_FALSE((m_pLink.get()->*xReader.m_pfnRead)(&nValue, &szText)) << xReader.m_szName;
        EXPECT_EQ(nValue, -1) << xReader.m_szName;
        EXPECT_EQ(szText, CString(xReader.m_nCommand == 0x49 ? u"?.?" : u"?")) << xReader.m_szName;
        EXPECT_EQ(m_xSim.CountRequests(xReader.m_nCommand), 2) << xReader.m_szName;
    }
    EXPECT_EQ(U8(m_pLink->m_szLastError).rfind("Data or CRC of received message is wrong!", 0), 0u);
}

TEST_P(LinkOnBoth, UnknownCodesReadAsMinusOne) {
    CSimFault xSpeed(ESimFault::RawReply, 0x44);
    xSpeed.m_szBytes = SimBuildFrame(0xC4, SimBytes({3}));
    m_xSim.AddFault(xSpeed);
    CSimFault xSwitch(ESimFault::RawReply, 0x46);
    xSwitch.m_szBytes = SimBuildFrame(0xC6, SimBytes({2}));
    m_xSim.AddFault(xSwitch);
    int nValue = 0;
    CString szText;
    EXPECT_TRUE(m_pLink->KNXConv_GetPortSpeed(&nValue, &szText));
    EXPECT_EQ(nValue, -1);
    EXPECT_EQ(szText, CString(u"-1 b/s"));
    EXPECT_TRUE(m_pLink->KNXConv_GetSpontTransfer(&nValue, &szText));
    EXPECT_EQ(nValue, -1);
    EXPECT_EQ(szText, CString(u"?"));
}

TEST_P(LinkOnBoth, WritesSpeedCodesAndTheSpontaneousSwitch) {
    ASSERT_TRUE(m_pLink->KNXConv_SetSpontTransfer(TRUE));
    EXPECT_EQ(LastRequest(m_xSim), SimBuildFrame(0x47, SimBytes({1})));
    EXPECT_TRUE(m_xSim.GetSettings().m_bSpontaneous);
    ASSERT_TRUE(m_pLink->KNXConv_SetSpontTransfer(FALSE));
    EXPECT_FALSE(m_xSim.GetSettings().m_bSpontaneous);

    // Anything but 38400 is written as 19200. The converter takes a new speed only after its
    // reply has gone out at the old one, so its speed is read once it is through with the request.
    ASSERT_TRUE(m_pLink->KNXConv_SetPortSpeed(57600));
    EXPECT_EQ(LastRequest(m_xSim), SimBuildFrame(0x45, SimBytes({1})));
    ASSERT_TRUE(m_xSim.WaitForHandled(5000));
    EXPECT_EQ(m_xSim.GetPortSpeed(), 19200);
    ASSERT_TRUE(m_pLink->KNXConv_SetPortSpeed(38400));
    EXPECT_EQ(LastRequest(m_xSim), SimBuildFrame(0x45, SimBytes({2})));
    ASSERT_TRUE(m_xSim.WaitForHandled(5000));
    EXPECT_EQ(m_xSim.GetPortSpeed(), 38400);
    // The converter now talks at 38400: the serial port follows it, as the main dialog does.
    if (IsPty()) {
        ASSERT_TRUE(CKnxComControl::ChangePortSpeed(m_pLink->m_hCom, 38400));
    }
    int nValue = 0;
    CString szText;
    EXPECT_TRUE(m_pLink->KNXConv_GetPortSpeed(&nValue, &szText));
    EXPECT_EQ(nValue, 38400);
    EXPECT_EQ(szText, CString(u"38400 b/s"));
    EXPECT_EQ(m_xSim.CountMalformed(), 0);
}

TEST_P(LinkOnBoth, GenericQueryLimits) {
    int anByte[4] = {-9, -9, -9, -9};
    // No attempt, nothing sent.
    EXPECT_FALSE(m_pLink->KNXConv_QueryParam(0x49, 2, &anByte[0], &anByte[1], nullptr, nullptr, 0));
    // A command whose reply would not fit a byte, or more reply bytes than four, is refused.
    EXPECT_FALSE(m_pLink->KNXConv_QueryParam(0x80, 2, &anByte[0], &anByte[1], nullptr, nullptr, 1));
    EXPECT_FALSE(m_pLink->KNXConv_QueryParam(0x49, 5, &anByte[0], &anByte[1], nullptr, nullptr, 1));
    EXPECT_FALSE(m_pLink->KNXConv_QueryParam(0x47, 1, 256, -1));
    EXPECT_EQ(m_xSim.CountRequests(), 0);
    // Asking for a different count of bytes than the reply has is a wrong structure.
    EXPECT_FALSE(m_pLink->KNXConv_QueryParam(0x49, 3, &anByte[0], &anByte[1], &anByte[2], nullptr, 1));
    EXPECT_EQ(U8(m_pLink->m_szLastError).rfind("Structure of received message is wrong!", 0), 0u);
    EXPECT_EQ(std::vector<int>(anByte, anByte + 4), std::vector<int>(4, -9));
    EXPECT_TRUE(m_pLink->KNXConv_QueryParam(0x49, 2, &anByte[0], nullptr, nullptr, &anByte[3], 1));
    EXPECT_EQ(std::vector<int>(anByte, anByte + 4), std::vector<int>({1, -9, -9, -9}));
}
