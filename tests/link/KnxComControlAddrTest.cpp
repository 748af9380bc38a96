// The address-table commands: the entry encoding, the frames as the converter receives them,
// and how every fault the converter can show counts against the attempts.

#include "link/KnxComControl.h"

#include "link/KnxComControlAddr.h"
#include "tests/link/LinkTestKit.h"

#include <thread>

namespace {

// Wraps a hexadecimal body in the start and end bytes of a frame, so an expected frame can be
// written as its text alone.
std::string Frame(const std::string& szBody) { return SIM_STX + szBody + SIM_CR; }

// Returns the raw bytes of the simulator's latest request, or an empty string when it has logged
// none.
std::string LastRequest(const CConverterSim& xSim) {
    const std::vector<CSimRequest> xLog = xSim.GetLog();
    return xLog.empty() ? std::string() : xLog.back().m_szRaw;
}

}  // namespace

// Each expected pair is one entry's two bytes. For a group the area sits above a three-bit line
// (3*8+2 = 0x1A, and 15*8+(9&7) = 0x79). For a physical address, area and line are the two nibbles
// (0x11). An empty entry is 0xFF 0xFF whatever the arguments.
TEST(KnxAddrEntry, EncodesAndDecodesEachKind) {
    BYTE nH = 0, nL = 0;
    ASSERT_TRUE(EncodeKnxAddrEntry(KNX_ADDR_GROUP, 3, 2, 17, &nH, &nL));
    EXPECT_EQ(nH, 0x1A);
    EXPECT_EQ(nL, 17);
    // Only the low three bits of a group's line go out.
    ASSERT_TRUE(EncodeKnxAddrEntry(KNX_ADDR_GROUP, 15, 9, 255, &nH, &nL));
    EXPECT_EQ(nH, 0x79);
    ASSERT_TRUE(EncodeKnxAddrEntry(KNX_ADDR_PHYS, 1, 1, 10, &nH, &nL));
    EXPECT_EQ(nH, 0x11);
    EXPECT_EQ(nL, 10);
    ASSERT_TRUE(EncodeKnxAddrEntry(KNX_ADDR_EMPTY, 3, 2, 1, &nH, &nL));
    EXPECT_EQ(nH, 0xFF);
    EXPECT_EQ(nL, 0xFF);
    // A kind outside the known ones is refused with FALSE.
    EXPECT_FALSE(EncodeKnxAddrEntry(static_cast<KnxAddrType>(6), 1, 1, 1, &nH, &nL));

    // The outputs start at -5 so that a value the decoder leaves alone can be told apart.
    int nArea = -5, nLine = -5, nDevice = -5, nValid = -5;
    DecodeKnxAddrEntry(KNX_ADDR_GROUP, 0xFF, 0xFF, &nArea, &nLine, &nDevice, &nValid);
    EXPECT_EQ(nArea, 15);
    EXPECT_EQ(nLine, 7);
    EXPECT_EQ(nDevice, 255);
    EXPECT_EQ(nValid, 0);
    DecodeKnxAddrEntry(KNX_ADDR_PHYS, 0xF3, 0x0A, &nArea, &nLine, &nDevice, &nValid);
    EXPECT_EQ(nArea, 15);
    EXPECT_EQ(nLine, 3);
    EXPECT_EQ(nDevice, 10);
    EXPECT_EQ(nValid, 1);
    // Another kind leaves area, line and valid alone.
    DecodeKnxAddrEntry(KNX_ADDR_EMPTY, 0x1A, 0x11, &nArea, &nLine, &nDevice, &nValid);
    EXPECT_EQ(nArea, 15);
    // The device still takes the low byte, 0x11.
    EXPECT_EQ(nDevice, 0x11);
    EXPECT_EQ(nValid, 1);
}

// Each expected frame is the command, a four-digit index, the two entry bytes, the EIS byte and a
// checksum of 0xFF minus the byte sum: 0x41+0x05+0x1A+0x11+0x01 = 0x72 gives 0x8D. The reply
// repeats it with the command's top bit set, 0x41 becoming 0xC1, which lowers the checksum by 0x80
// to 0x0D.
TEST_P(LinkOnBoth, WritesTheWorkedFramesAndReadsThemBack) {
    ASSERT_TRUE(m_pLink->SendAddrAndReadAnsw(5, 3, 2, 17, 1, KNX_ADDR_GROUP, -1));
    EXPECT_EQ(LastRequest(m_xSim), Frame("4100051A11018D"));
    EXPECT_EQ(m_xSim.GetLog().back().m_szReply, Frame("C100051A11010D"));
    // The physical address goes to KNX_PHYS_ADDR_INDEX, which appears on the wire as index FFFF.
    ASSERT_TRUE(m_pLink->SendAddrAndReadAnsw(KNX_PHYS_ADDR_INDEX, 1, 1, 10, 0, KNX_ADDR_PHYS, -1));
    EXPECT_EQ(LastRequest(m_xSim), Frame("41FFFF110A00A5"));
    // An empty entry sends 0xFF 0xFF in place of the address, whatever area, line and device are
    // passed.
    ASSERT_TRUE(m_pLink->SendAddrAndReadAnsw(7, 0, 0, 0, 0, KNX_ADDR_EMPTY, -1));
    EXPECT_EQ(LastRequest(m_xSim), Frame("410007FFFF00B9"));
    // Line 9 of a group goes out as middle group 1; with the confirmation byte as 0x51.
    ASSERT_TRUE(m_pLink->SendAddrAndReadAnsw(8, 3, 9, 17, 2, KNX_ADDR_GROUP, 3));
    EXPECT_EQ(LastRequest(m_xSim), SimBuildFrame(0x51, SimBytes({0, 8, 0x19, 17, 2, 1})));
    EXPECT_EQ(m_xSim.GetSlot(8), CSimSlot::Group(3, 1, 17, 2, 1));
    // Four writes make four requests, so none needed a second attempt.
    EXPECT_EQ(m_xSim.CountRequests(), 4);
    EXPECT_EQ(m_xSim.CountMalformed(), 0);
    EXPECT_TRUE(m_pLink->m_szLastError.IsEmpty());

    // nConfirm starts at 7 to show that a read without confirmation overwrites it with -1.
    int nArea = -1, nLine = -1, nDevice = -1, nEis = -1, nValid = -1, nConfirm = 7;
    ASSERT_TRUE(m_pLink->QueryForAddrAndReadAnsw(5, &nArea, &nLine, &nDevice, &nEis, &nValid, KNX_ADDR_GROUP, FALSE,
                                                 &nConfirm));
    EXPECT_EQ(LastRequest(m_xSim), Frame("400005BA"));
    EXPECT_EQ(std::vector<int>({nArea, nLine, nDevice, nEis, nValid, nConfirm}),
              std::vector<int>({3, 2, 17, 1, 1, -1}));
    // Asking for the confirmation form returns the entry written at slot 8 together with its
    // confirmation byte 1.
    ASSERT_TRUE(
        m_pLink->QueryForAddrAndReadAnsw(8, &nArea, &nLine, &nDevice, &nEis, &nValid, KNX_ADDR_GROUP, TRUE, &nConfirm));
    EXPECT_EQ(std::vector<int>({nArea, nLine, nDevice, nEis, nValid, nConfirm}), std::vector<int>({3, 1, 17, 2, 1, 1}));
    // Slot 7 was written empty, so it reads back as the 0xFF 0xFF decoding with valid 0; a null
    // confirmation pointer is allowed.
    ASSERT_TRUE(
        m_pLink->QueryForAddrAndReadAnsw(7, &nArea, &nLine, &nDevice, &nEis, &nValid, KNX_ADDR_GROUP, TRUE, nullptr));
    EXPECT_EQ(std::vector<int>({nArea, nLine, nDevice, nValid}), std::vector<int>({15, 7, 255, 0}));
    ASSERT_TRUE(m_pLink->QueryForAddrAndReadAnsw(KNX_PHYS_ADDR_INDEX, &nArea, &nLine, &nDevice, &nEis, &nValid,
                                                 KNX_ADDR_PHYS, FALSE, nullptr));
    EXPECT_EQ(std::vector<int>({nArea, nLine, nDevice, nValid}), std::vector<int>({1, 1, 10, 1}));
}

// Every row is refused before anything is sent, with the message the row names. A range fault in
// area, line or device gives one text, even for an empty entry. An unknown kind, or an index of
// 0x10000 or -1, gives the other.
TEST_P(LinkOnBoth, BadArgumentsSendNothing) {
    struct CBad {
        int nIndex, nArea, nLine, nDevice, nKind;
        const char* szText;
    };
    const CBad axBad[] = {
        {5, 16, 0, 0, KNX_ADDR_GROUP, "Bad Area or Line or Dev!"},
        {5, 1, 16, 0, KNX_ADDR_PHYS, "Bad Area or Line or Dev!"},
        {5, 1, 1, 256, KNX_ADDR_GROUP, "Bad Area or Line or Dev!"},
        {5, -1, 1, 1, KNX_ADDR_EMPTY, "Bad Area or Line or Dev!"},
        {5, 1, 1, 1, 6, "Bad address!"},
        {0x10000, 1, 1, 1, KNX_ADDR_GROUP, "Bad address!"},
        {-1, 1, 1, 1, KNX_ADDR_GROUP, "Bad address!"},
    };
    for (const CBad& x : axBad) {
        // The text is cleared first so that each row's message is its own.
        m_pLink->m_szLastError.Empty();
        EXPECT_FALSE(m_pLink->SendAddrAndReadAnsw(x.nIndex, x.nArea, x.nLine, x.nDevice, 1,
                                                  static_cast<KnxAddrType>(x.nKind), -1));
        EXPECT_EQ(U8(m_pLink->m_szLastError), x.szText) << x.nIndex << " " << x.nArea << " " << x.nKind;
    }
    // A refused read writes none of its outputs, all of them aliases of nOut here.
    int nOut = 77;
    EXPECT_FALSE(
        m_pLink->QueryForAddrAndReadAnsw(0x10000, &nOut, &nOut, &nOut, &nOut, &nOut, KNX_ADDR_GROUP, FALSE, nullptr));
    EXPECT_EQ(nOut, 77);
    // Neither the rejected writes nor the rejected read reached the simulator.
    EXPECT_EQ(m_xSim.CountRequests(), 0);
}

// The read request is the same 0x40 frame either way. The link takes a D0 reply with its
// confirmation byte even when none was asked for, and a C0 reply without one even when it was,
// reporting -1 for the missing byte.
TEST_P(LinkOnBoth, ReadAcceptsEitherReplyForm) {
    m_xSim.SetSlot(5, CSimSlot::Group(3, 2, 17, 1, 1));
    m_xSim.UpdateSettings([](CSimSettings& x) { x.m_eReadReply = ESimReadReply::AlwaysD0; });
    int nArea = 0, nLine = 0, nDevice = 0, nEis = 0, nValid = 0, nConfirm = 0;
    ASSERT_TRUE(m_pLink->QueryForAddrAndReadAnsw(5, &nArea, &nLine, &nDevice, &nEis, &nValid, KNX_ADDR_GROUP, FALSE,
                                                 &nConfirm));
    EXPECT_EQ(LastRequest(m_xSim), Frame("400005BA"));
    EXPECT_EQ(nConfirm, 1);
    m_xSim.UpdateSettings([](CSimSettings& x) { x.m_eReadReply = ESimReadReply::AlwaysC0; });
    ASSERT_TRUE(
        m_pLink->QueryForAddrAndReadAnsw(5, &nArea, &nLine, &nDevice, &nEis, &nValid, KNX_ADDR_GROUP, TRUE, &nConfirm));
    EXPECT_EQ(nConfirm, -1);
    // Two reads make two requests, so neither reply form caused a retry.
    EXPECT_EQ(m_xSim.CountRequests(), 2);
}

// Two links on two threads read at once: the shared frame buffers never mix their frames.
TEST(KnxAddrConcurrency, ReadsOfTwoLinksDoNotRunOverEachOther) {
    // Each simulator listens on a free TCP port and holds 40 group entries whose areas and devices
    // differ (devices 0..39 against 100..139). A reply that reached the wrong link therefore shows
    // as a wrong area or device.
    CLinkPortDir xPorts;
    CLinkLocalAddress xAddress;
    CConverterSim xSimA, xSimB;
    ASSERT_TRUE(xSimA.StartTcp(0));
    ASSERT_TRUE(xSimB.StartTcp(0));
    for (int i = 0; i < 40; i++) {
        xSimA.SetSlot(i, CSimSlot::Group(1, 1, i, 1));
        xSimB.SetSlot(i, CSimSlot::Group(2, 2, 100 + i, 2));
    }
    CKnxComControl xLinkA(TRUE, CString(u"127.0.0.1"), xSimA.GetTcpPort(), nullptr, FALSE);
    CKnxComControl xLinkB(TRUE, CString(u"127.0.0.1"), xSimB.GetTcpPort(), nullptr, FALSE);
    ASSERT_TRUE(xLinkA.m_bNetOpened && xLinkB.m_bNetOpened);
    // Each thread counts only its own failures and mismatches, so no counter is shared; three
    // passes over 40 slots make 120 reads.
    auto Reader = [](CKnxComControl* pLink, int nArea, int nBase, int* pnWrong) {
        for (int n = 0; n < 3; n++) {
            for (int i = 0; i < 40; i++) {
                int nA = -1, nL = -1, nD = -1, nE = -1, nV = -1;
                if (!pLink->QueryForAddrAndReadAnsw(i, &nA, &nL, &nD, &nE, &nV, KNX_ADDR_GROUP, FALSE, nullptr) ||
                    nA != nArea || nD != nBase + i) {
                    (*pnWrong)++;
                }
            }
        }
    };
    int nWrongA = 0, nWrongB = 0;
    std::thread xA(Reader, &xLinkA, 1, 0, &nWrongA);
    std::thread xB(Reader, &xLinkB, 2, 100, &nWrongB);
    xA.join();
    xB.join();
    EXPECT_EQ(nWrongA, 0);
    EXPECT_EQ(nWrongB, 0);
    // Exactly one request per read shows that no read was retried or lost.
    EXPECT_EQ(xSimA.CountRequests(), 120);
    EXPECT_EQ(xSimB.CountRequests(), 120);
}

// Every LinkOnBoth test runs once over the pseudo-terminal and once over TCP, named by
// LinkTransportName.
INSTANTIATE_TEST_SUITE_P(Transports, LinkOnBoth, ::testing::Values(ELinkTransport::Pty, ELinkTransport::Tcp),
                         LinkTransportName);
