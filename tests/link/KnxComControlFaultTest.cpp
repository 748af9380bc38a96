// One table of converter faults against the commands: how many attempts each makes (from the
// simulator's request log), what it leaves in m_szLastError, and that a failed read leaves its
// outputs alone.

#include "link/KnxComControl.h"

#include "tests/link/LinkTestKit.h"

#include <tuple>
#include <vector>

namespace {

// Which link command a table row exercises; CommandOf maps it to the command byte the simulator
// counts.
enum class EOp { Write, WriteConfirm, Read, ReadConfirm, ParamRead, ParamWrite, Older };

int CommandOf(EOp eOp) {
    switch (eOp) {
        case EOp::Write:
            return 0x41;
        case EOp::WriteConfirm:
            return 0x51;
        case EOp::Read:
            return 0x40;
        case EOp::ReadConfirm:
            return 0x50;
        case EOp::ParamRead:
        // The older hardware-version query sends the same 0x49 as the parameter read.
        case EOp::Older:
            return 0x49;
        case EOp::ParamWrite:
            return 0x47;
    }
    // Reached only for a value outside the enumeration.
    return -1;
}

// nCount is how many replies the fault spoils. Per the table, 0 spoils every reply, so all
// attempts fail, and 1 spoils only the first, costing one extra request.
CSimFault Fault(ESimFault eKind, EOp eOp, int nCount = 0) { return CSimFault(eKind, CommandOf(eOp), 1, nCount); }
// Makes a CorruptData fault on every reply of eOp, aimed at data byte nIndex with the value nXor.
CSimFault Corrupt(EOp eOp, int nIndex, int nXor) {
    CSimFault x = Fault(ESimFault::CorruptData, eOp);
    x.m_nIndex = nIndex;
    x.m_nValue = nXor;
    return x;
}
// Replaces every reply of eOp with szBytes.
CSimFault Raw(EOp eOp, const std::string& szBytes) {
    CSimFault x = Fault(ESimFault::RawReply, eOp);
    x.m_szBytes = szBytes;
    return x;
}
// Splits one reply after five bytes with a 20 ms pause; the reads are expected to join the pieces.
CSimFault Split(EOp eOp) {
    CSimFault x = Fault(ESimFault::SplitReply, eOp, 1);
    x.m_nSplitAt = 5;
    x.m_nDelayMs = 20;
    return x;
}

// One table row: the fault, the command it runs, whether it should succeed, the requests expected
// on each transport and the expected start of m_szLastError.
struct CFaultCase {
    const char* m_szName;
    CSimFault m_xFault;
    EOp m_eOp;
    bool m_bOk;
    int m_nAttemptsPty;
    int m_nAttemptsTcp;     // 0: serial line only (over TCP it would wait out read time-outs of seconds)
    const char* m_szError;  // start of m_szLastError after a failed attempt ("" when none fails)
};

// Prefixes matched against the start of m_szLastError.
const char* const g_szCrcConfirm = "CRC of confirmation message is wrong!";
const char* const g_szStructConfirm = "Structure of confirmation message is wrong!";
const char* const g_szData = "Data or CRC of received message is wrong!";
const char* const g_szStruct = "Structure of received message is wrong!";

// Address writes and reads try up to five times and the parameter commands twice; a fault on every
// reply uses all attempts. A lower-case command in the reply is accepted by every command except
// the older query. For a write's echo, changing the EIS byte's high digit fails and its low digit
// passes. A C0 reply with a confirmation byte, or a D0 reply without one, is refused.
const CFaultCase g_axCases[] = {
    {"BadChecksumWrite", Fault(ESimFault::BadChecksum, EOp::Write), EOp::Write, false, 5, 5, g_szCrcConfirm},
    {"BadChecksumRead", Fault(ESimFault::BadChecksum, EOp::Read), EOp::Read, false, 5, 5, g_szData},
    {"BadChecksumParamRead", Fault(ESimFault::BadChecksum, EOp::ParamRead), EOp::ParamRead, false, 2, 2, g_szData},
    {"BadChecksumParamWrite", Fault(ESimFault::BadChecksum, EOp::ParamWrite), EOp::ParamWrite, false, 2, 2, g_szData},
    {"BadChecksumOlder", Fault(ESimFault::BadChecksum, EOp::Older), EOp::Older, false, 5, 5, g_szData},
    {"BadChecksumOnceWrite", Fault(ESimFault::BadChecksum, EOp::Write, 1), EOp::Write, true, 2, 2, g_szCrcConfirm},
    {"LowerCaseWrite", Fault(ESimFault::LowerCaseCommand, EOp::WriteConfirm), EOp::WriteConfirm, true, 1, 1, ""},
    {"LowerCaseRead", Fault(ESimFault::LowerCaseCommand, EOp::ReadConfirm), EOp::ReadConfirm, true, 1, 1, ""},
    {"LowerCaseParamRead", Fault(ESimFault::LowerCaseCommand, EOp::ParamRead), EOp::ParamRead, true, 1, 1, ""},
    {"LowerCaseOlder", Fault(ESimFault::LowerCaseCommand, EOp::Older), EOp::Older, false, 5, 5, g_szStruct},
    {"BytesAfterCrWrite", Fault(ESimFault::BytesAfterCr, EOp::Write), EOp::Write, false, 5, 5, g_szStructConfirm},
    {"BytesAfterCrParamRead", Fault(ESimFault::BytesAfterCr, EOp::ParamRead), EOp::ParamRead, false, 2, 2, g_szStruct},
    // The serial read drops bytes before the STX; the network read has no such step.
    {"BytesBeforeStxRead", Fault(ESimFault::BytesBeforeStx, EOp::Read, 1), EOp::Read, true, 1, 2, g_szStruct},
    {"SplitWrite", Split(EOp::Write), EOp::Write, true, 1, 1, ""},
    {"SplitRead", Split(EOp::ReadConfirm), EOp::ReadConfirm, true, 1, 1, ""},
    // The echo of a write: the index, the address and the high digit of the last byte count.
    {"EchoIndexWrite", Corrupt(EOp::Write, 0, 0x10), EOp::Write, false, 5, 5, g_szStructConfirm},
    {"EchoAddressWrite", Corrupt(EOp::Write, 2, 0x01), EOp::Write, false, 5, 5, g_szStructConfirm},
    {"EchoEisHighWrite", Corrupt(EOp::Write, 4, 0x10), EOp::Write, false, 5, 5, g_szStructConfirm},
    {"EchoEisLowWrite", Corrupt(EOp::Write, 4, 0x01), EOp::Write, true, 1, 1, ""},
    {"EchoConfirmLowWrite", Corrupt(EOp::WriteConfirm, 5, 0x01), EOp::WriteConfirm, true, 1, 1, ""},
    {"ReplyIndexRead", Corrupt(EOp::Read, 1, 0x01), EOp::Read, false, 5, 5, g_szStruct},
    {"EchoParamWrite", Corrupt(EOp::ParamWrite, 0, 0x02), EOp::ParamWrite, false, 2, 2, g_szData},
    {"C0WithConfirmByteRead", Raw(EOp::Read, SimBuildFrame(0xC0, SimBytes({0, 5, 0x1A, 0x11, 1, 0}))), EOp::Read, false,
     5, 5, g_szStruct},
    {"D0WithoutConfirmByteRead", Raw(EOp::Read, SimBuildFrame(0xD0, SimBytes({0, 5, 0x1A, 0x11, 1}))), EOp::Read, false,
     5, 5, g_szStruct},
    {"NoReplyOnceWrite", Fault(ESimFault::NoReply, EOp::Write, 1), EOp::Write, true, 2, 0,
     "Receive confirmation message failed!"},
    {"NoReplyOnceRead", Fault(ESimFault::NoReply, EOp::Read, 1), EOp::Read, true, 2, 0, "Receive message failed!"},
};

// Test names and failure messages show the case by its name.
void PrintTo(const CFaultCase& xCase, std::ostream* pOut) { *pOut << xCase.m_szName; }

// A table row paired with the transport it runs on.
typedef std::tuple<CFaultCase, ELinkTransport> CFaultParam;

// Every row runs on the pseudo-terminal; rows whose m_nAttemptsTcp is 0 are left out over TCP.
std::vector<CFaultParam> FaultParams() {
    std::vector<CFaultParam> xParams;
    for (const CFaultCase& xCase : g_axCases) {
        xParams.emplace_back(xCase, ELinkTransport::Pty);
        if (xCase.m_nAttemptsTcp > 0) xParams.emplace_back(xCase, ELinkTransport::Tcp);
    }
    return xParams;
}

class KnxFaults : public LinkTest, public ::testing::WithParamInterface<CFaultParam> {};

}  // namespace

TEST_P(KnxFaults, AttemptsTextAndOutputs) {
    const CFaultCase& xCase = std::get<0>(GetParam());
    const ELinkTransport eTransport = std::get<1>(GetParam());
    const int nAttempts = eTransport == ELinkTransport::Pty ? xCase.m_nAttemptsPty : xCase.m_nAttemptsTcp;
    // Slot 5 holds the entry the reads return and the writes address.
    m_xSim.SetSlot(5, CSimSlot::Group(3, 2, 17, 1, 1));
    Open(eTransport);
    m_xSim.AddFault(xCase.m_xFault);

    BOOL bOk = FALSE;
    // The outputs start at 77 so that a failed read that leaves them alone is visible.
    int anOut[6] = {77, 77, 77, 77, 77, 77};
    CString szText(u"unchanged");
    switch (xCase.m_eOp) {
        case EOp::Write:
            bOk = m_pLink->SendAddrAndReadAnsw(5, 3, 2, 17, 1, KNX_ADDR_GROUP, -1);
            break;
        case EOp::WriteConfirm:
            bOk = m_pLink->SendAddrAndReadAnsw(5, 3, 2, 17, 1, KNX_ADDR_GROUP, 1);
            break;
        case EOp::Read:
        case EOp::ReadConfirm:
            bOk = m_pLink->QueryForAddrAndReadAnsw(5, &anOut[0], &anOut[1], &anOut[2], &anOut[3], &anOut[4],
                                                   KNX_ADDR_GROUP, xCase.m_eOp == EOp::ReadConfirm, &anOut[5]);
            break;
        case EOp::ParamRead:
            bOk = m_pLink->KNXConv_GetHWVers(&anOut[0], &szText);
            break;
        case EOp::ParamWrite:
            bOk = m_pLink->KNXConv_SetSpontTransfer(TRUE);
            break;
        case EOp::Older:
            bOk = m_pLink->KNXConv_QueryHWVers(&anOut[0], &szText);
            break;
    }
    EXPECT_EQ(bOk, xCase.m_bOk ? TRUE : FALSE);
    // Requests are counted per command byte, so only the row's own command counts.
    EXPECT_EQ(m_xSim.CountRequests(CommandOf(xCase.m_eOp)), nAttempts);
    EXPECT_EQ(m_xSim.CountMalformed(), 0);
    const std::string szError = U8(m_pLink->m_szLastError);
    // A success at the first attempt leaves m_szLastError empty. Any other outcome is checked by
    // prefix, since rfind at position 0 acts as a starts-with test.
    if (xCase.m_bOk && nAttempts == 1) {
        EXPECT_EQ(szError, "");
    } else {
        EXPECT_EQ(szError.rfind(xCase.m_szError, 0), 0u) << szError;
    }

    const bool bRead = xCase.m_eOp == EOp::Read || xCase.m_eOp == EOp::ReadConfirm;
    if (bRead && !xCase.m_bOk) {
        // A failed read writes none of its six outputs.
        EXPECT_EQ(std::vector<int>(anOut, anOut + 6), std::vector<int>(6, 77));
    } else if (bRead) {
        // The confirmation output is 1 only for the confirming read and -1 otherwise.
        const int nConfirm = xCase.m_eOp == EOp::ReadConfirm ? 1 : -1;
        EXPECT_EQ(std::vector<int>(anOut, anOut + 6), std::vector<int>({3, 2, 17, 1, 1, nConfirm}));
    } else if (xCase.m_eOp == EOp::ParamRead) {
        // A failed parameter read puts out -1 and ?.?.
        EXPECT_EQ(anOut[0], xCase.m_bOk ? 0x0101 : -1);
        EXPECT_EQ(szText, CString(xCase.m_bOk ? u"1.1" : u"?.?"));
    } else if (xCase.m_eOp == EOp::Older) {
        // Only a checksum failure puts the placeholder out; other failures leave the outputs.
        const bool bCrc = xCase.m_xFault.m_eKind == ESimFault::BadChecksum;
        EXPECT_EQ(anOut[0], bCrc ? -1 : 77);
        EXPECT_EQ(szText, CString(bCrc ? u"??.??" : u"unchanged"));
    }
}

// Each test name joins the row's name and the transport, for example BadChecksumWritePty.
INSTANTIATE_TEST_SUITE_P(Table, KnxFaults, ::testing::ValuesIn(FaultParams()),
                         [](const ::testing::TestParamInfo<CFaultParam>& xInfo) {
                             return std::string(std::get<0>(xInfo.param).m_szName) +
                                    (std::get<1>(xInfo.param) == ELinkTransport::Pty ? "Pty" : "Tcp");
                         });
