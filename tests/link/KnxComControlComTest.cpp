// The link object and its COM transport against the simulator on a pseudo-terminal.

#include "link/KnxComControl.h"

#include "platform/Comm.h"
#include "platform/CreateFile.h"
#include "platform/Handle.h"
#include "platform/MessageBox.h"
#include "tests/link/LinkTestKit.h"

#include <fcntl.h>
#include <pty.h>

namespace {

using std::chrono::steady_clock;

// The firmware-version reply for version 3.0 (data bytes 3 and 0) as the unfaulted simulator sends
// it; the read tests compare whole buffers against it.
const std::string g_szFWReply = SimBuildFrame(0x81, SimBytes({3, 0}));

// Sends the firmware-version request and reads one frame the way the commands do.
std::string ExchangeFW(CKnxComControl& xLink, BOOL* pbRead = nullptr) {
    // STX, command 01, checksum FE and CR; the literal's trailing NUL is not sent, hence the
    // length 6.
    const char szRequest[] =
        "\x02"
        "01FE\r";
    EXPECT_TRUE(xLink.SendMsg(szRequest, 6));
    char szBuffer[2048];
    UINT nLength = 0;
    // The buffer holds whatever was gathered even when the read fails, so the returned string is
    // compared in either case.
    BOOL bRead = xLink.ReadMsgFromCOM(szBuffer, &nLength, 0x02, 0x0D);
    if (pbRead != nullptr) *pbRead = bRead;
    return std::string(szBuffer, nLength);
}

// Opens the link over the pseudo-terminal before each test.
class KnxCom : public LinkTest {
protected:
    void SetUp() override { Open(ELinkTransport::Pty); }
};

}  // namespace

// m_szPresentPorts has one letter per scanned port, COM1 first: 'a' for a port that opens and 'n'
// otherwise. Here COM1 from StartPty and COM2 are the ones that open.
TEST_F(LinkTest, ScanOnlyLinkOpensNothingAndListsTheLinkedPorts) {
    StartPty();
    // COM2 is a pseudo-terminal of its own.
    int nMaster = -1, nSlave = -1;
    char szName[256];
    ASSERT_EQ(openpty(&nMaster, &nSlave, szName, nullptr, nullptr), 0);
    // Only the device name is needed; the master stays open until the end so that the device keeps
    // existing.
    close(nSlave);
    m_xPorts.Link(2, szName);

    // With TRUE as the last argument the link only scans: the checks below expect no open port, no
    // host, the defaults -1 and -2, and no message box.
    CKnxComControl xLink(FALSE, CString(), -1, nullptr, TRUE);
    EXPECT_EQ(CString(xLink.m_szPresentPorts), CString(u"aannnnnnnn"));
    EXPECT_FALSE(xLink.m_bComOpened);
    EXPECT_FALSE(xLink.m_bNetOpened);
    EXPECT_TRUE(xLink.m_szComPort.IsEmpty());
    EXPECT_TRUE(xLink.m_szHost.IsEmpty());
    EXPECT_EQ(xLink.m_nPort, -1);
    EXPECT_EQ(xLink.m_hCom, INVALID_HANDLE_VALUE);
    EXPECT_EQ(xLink.m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(xLink.m_nExtraDelay, -2);
    EXPECT_TRUE(xLink.m_bUploadRun);
    EXPECT_FALSE(xLink.IsPortOpen());
    EXPECT_EQ(m_xBoxes.GetCount(), 0);

    // A port this process holds is not openable again: not by a second open, not by the scan.
    ASSERT_TRUE(xLink.OpenCom(u"COM1", 19200, TRUE));
    EXPECT_TRUE(xLink.IsPortOpen());
    HANDLE hSecond = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(CKnxComControl::OpenPort(u"COM1", &hSecond, 19200, TRUE));
    EXPECT_EQ(hSecond, INVALID_HANDLE_VALUE);
    // One element more than the number of scanned ports, for the terminator.
    WCHAR szScan[KNX_SCAN_PORT_COUNT + 1];
    CKnxComControl::FindPresentPorts(szScan);
    // COM1, held by xLink, now scans as 'n'.
    EXPECT_EQ(CString(szScan), CString(u"nannnnnnnn"));
    close(nMaster);
}

TEST_F(LinkTest, MissingPortShowsItsBoxUnlessQuietAndAlwaysLogs) {
    testing::internal::CaptureStderr();
    {
        // The inner scope makes the destructor run, and write its log line, before the captured
        // output is read.
        CKnxComControl xLink(FALSE, CString(u"COM5"), 19200, nullptr, FALSE);
        EXPECT_FALSE(xLink.m_bComOpened);
        EXPECT_EQ(xLink.m_hCom, INVALID_HANDLE_VALUE);
        EXPECT_EQ(xLink.m_szComPort, CString(u"COM5"));
    }
    // Only the constructor's failed open shows a box; the static OpenPort call with TRUE below
    // shows none but still logs.
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(m_xBoxes.GetAt(0).szText,
              CString(u"Opening port COM5 error! Either it doesn´t exist or is occupied by another application."));
    EXPECT_EQ(m_xBoxes.GetAt(0).nType & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(m_xBoxes.GetAt(0).szCaption, AfxGetAppName());

    HANDLE hPort = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(CKnxComControl::OpenPort(u"COM6", &hPort, 19200, TRUE));
    EXPECT_EQ(m_xBoxes.GetCount(), 1);
    const std::string szLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(szLog.find("CKnxComControl::OpenPort() - port COM5 nelze otevrit!"), std::string::npos);
    EXPECT_NE(szLog.find("CKnxComControl::OpenPort() - port COM6 nelze otevrit!"), std::string::npos);
    EXPECT_NE(szLog.find("Jsem v destruktoru tridy CKnxComControl()."), std::string::npos);
}

TEST_F(LinkTest, ClosePortOnAnInvalidHandleDoesNothing) {
    HANDLE hPort = INVALID_HANDLE_VALUE;
    testing::internal::CaptureStderr();
    CKnxComControl::ClosePort(&hPort);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(hPort, INVALID_HANDLE_VALUE);
    // Both an invalid handle and a null handle are refused.
    EXPECT_FALSE(CKnxComControl::ChangePortSpeed(INVALID_HANDLE_VALUE, 38400));
    EXPECT_FALSE(CKnxComControl::ChangePortSpeed(nullptr, 38400));
}

TEST_F(KnxCom, OpenPortSetsTheConvertersDataFormat) {
    DCB xDcb{};
    // The port is expected at 19200 baud, 8 data bits, even parity and one stop bit, with no
    // hardware or software flow control and read timeouts of one millisecond.
    ASSERT_TRUE(GetCommState(m_pLink->m_hCom, &xDcb));
    EXPECT_EQ(xDcb.BaudRate, 19200u);
    EXPECT_EQ(xDcb.ByteSize, 8);
    EXPECT_EQ(xDcb.Parity, EVENPARITY);
    EXPECT_EQ(xDcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(xDcb.fParity, 1u);
    EXPECT_EQ(xDcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_EQ(xDcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
    EXPECT_EQ(xDcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(xDcb.fOutX, 0u);
    COMMTIMEOUTS xTimeouts{};
    ASSERT_TRUE(GetCommTimeouts(m_pLink->m_hCom, &xTimeouts));
    EXPECT_EQ(xTimeouts.ReadIntervalTimeout, 1u);
    EXPECT_EQ(xTimeouts.ReadTotalTimeoutConstant, 1u);
    EXPECT_EQ(xTimeouts.WriteTotalTimeoutMultiplier, 1u);

    // A speed change keeps the parity; -1 is expected to put the port back to 19200.
    ASSERT_TRUE(CKnxComControl::ChangePortSpeed(m_pLink->m_hCom, 38400));
    ASSERT_TRUE(GetCommState(m_pLink->m_hCom, &xDcb));
    EXPECT_EQ(xDcb.BaudRate, 38400u);
    EXPECT_EQ(xDcb.Parity, EVENPARITY);
    ASSERT_TRUE(CKnxComControl::ChangePortSpeed(m_pLink->m_hCom, -1));
    ASSERT_TRUE(GetCommState(m_pLink->m_hCom, &xDcb));
    EXPECT_EQ(xDcb.BaudRate, 19200u);
}

TEST_F(KnxCom, ReadDropsBytesBeforeTheStartAndJoinsPieces) {
    // Two stray bytes in front of the reply, in one piece.
    CSimFault xBefore(ESimFault::BytesBeforeStx, 0x01);
    xBefore.m_szBytes = "\xFF?";
    m_xSim.AddFault(xBefore);
    // The stray bytes come before the STX and are dropped, so the reply comes back exactly.
    EXPECT_EQ(ExchangeFW(*m_pLink), g_szFWReply);

    // STX 81, a pause, then the rest.
    CSimFault xSplit(ESimFault::SplitReply, 0x01);
    // The split falls after STX and the two digits of 81; the 30 ms pause forces a second read,
    // whose bytes are joined on.
    xSplit.m_nSplitAt = 3;
    xSplit.m_nDelayMs = 30;
    m_xSim.AddFault(xSplit);
    EXPECT_EQ(ExchangeFW(*m_pLink), g_szFWReply);

    // A second piece that itself begins with STX is appended whole.
    CSimFault xRaw(ESimFault::RawReply, 0x01);
    // The reply here is STX and 81 followed by the whole normal frame. Split after three bytes,
    // its second piece starts with STX and is kept whole, so the buffer equals every byte sent.
    xRaw.m_szBytes = std::string("\x02") + "81" + g_szFWReply;
    m_xSim.AddFault(xRaw);
    m_xSim.AddFault(xSplit);
    BOOL bRead = FALSE;
    EXPECT_EQ(ExchangeFW(*m_pLink, &bRead), xRaw.m_szBytes);
    EXPECT_TRUE(bRead);
}

TEST_F(KnxCom, ReadFailsAtOnceOnGarbageAndReturnsAFrameWithoutItsEnd) {
    // Bytes without a starting STX make the read fail at once, in under 100 ms, while still
    // returning them.
    CSimFault xGarbage(ESimFault::RawReply, 0x01);
    xGarbage.m_szBytes = "xyz";
    m_xSim.AddFault(xGarbage);
    BOOL bRead = TRUE;
    auto tStart = steady_clock::now();
    EXPECT_EQ(ExchangeFW(*m_pLink, &bRead), "xyz");
    EXPECT_FALSE(bRead);
    EXPECT_LT(MsSince(tStart), 100.0);

    // No CR ever: nine reads, then the piece counts as read; the caller's checks refuse it.
    CSimFault xNoEnd(ESimFault::RawReply, 0x01);
    // The first nine bytes of the frame, without its CR.
    xNoEnd.m_szBytes = g_szFWReply.substr(0, 9);
    m_xSim.AddFault(xNoEnd);
    tStart = steady_clock::now();
    EXPECT_EQ(ExchangeFW(*m_pLink, &bRead), xNoEnd.m_szBytes);
    EXPECT_TRUE(bRead);
    // The test expects the nine reads to take at least 8 × 15 = 120 ms.
    EXPECT_GE(MsSince(tStart), 8 * 15.0);

    m_xSim.AddFault(xNoEnd);
    int nValue = 0;
    // With one attempt, the same unfinished frame reaches the command's own checks and is refused
    // as a structure fault.
    EXPECT_FALSE(m_pLink->KNXConv_GetFWVers(&nValue, nullptr, TRUE));
    EXPECT_EQ(U8(m_pLink->m_szLastError).rfind("Structure of received message is wrong!", 0), 0u);
    // Nothing came at all: the read fails after its nine reads.
    char szBuffer[2048];
    // nLength starts at 7 to show that the failed read resets it to 0 and puts a NUL at the start
    // of the buffer.
    UINT nLength = 7;
    EXPECT_FALSE(m_pLink->ReadMsgFromCOM(szBuffer, &nLength, 0x02, 0x0D));
    EXPECT_EQ(nLength, 0u);
    EXPECT_EQ(szBuffer[0], 0);
}

TEST_F(KnxCom, OlderReadFormWaitsForDataStartingWith01) {
    CSimFault xRaw(ESimFault::RawReply, 0x01);
    xRaw.m_szBytes =
        "\x01"
        "xyz";
    m_xSim.AddFault(xRaw);
    char szBuffer[2048];
    UINT nLength = 0;
    const char szRequest[] =
        "\x02"
        "01FE\r";
    ASSERT_TRUE(m_pLink->SendMsgToCOM(szRequest, 6));
    // The read without start and end bytes is expected to return data whose first byte is 0x01,
    // here 0x01 followed by xyz.
    EXPECT_TRUE(m_pLink->ReadMsgFromCOM(szBuffer, &nLength));
    EXPECT_EQ(std::string(szBuffer, nLength),
              "\x01"
              "xyz");

    // Anything else is read over and, after five reads, what the last one held counts.
    ASSERT_TRUE(m_pLink->SendMsgToCOM(szRequest, 6));
    const auto tStart = steady_clock::now();
    // The normal reply starts with STX, not 0x01, so it is read over; after 4 × 10 ms or more the
    // call still succeeds, with an empty buffer.
    EXPECT_TRUE(m_pLink->ReadMsgFromCOM(szBuffer, &nLength));
    EXPECT_GE(MsSince(tStart), 4 * 10.0);
    EXPECT_EQ(nLength, 0u);
    EXPECT_EQ(szBuffer[0], 0);
}

TEST_F(KnxCom, ClosedPortRefusesEveryTransferAndModemLine) {
    // A pseudo-terminal has no modem lines: the calls fail quietly.
    m_pLink->SetDTR(TRUE);
    m_pLink->SetRTS(TRUE);
    m_pLink->SetBreak(FALSE);
    EXPECT_FALSE(m_pLink->GetDSR());
    EXPECT_FALSE(m_pLink->GetCTS());
    EXPECT_FALSE(m_pLink->GetRing());
    EXPECT_FALSE(m_pLink->GetRLSD());

    // After CloseCom the send and both read forms fail and the modem lines stay FALSE; the
    // simulator sees no request.
    m_pLink->CloseCom();
    EXPECT_FALSE(m_pLink->IsPortOpen());
    EXPECT_EQ(m_pLink->m_hCom, INVALID_HANDLE_VALUE);
    const char szRequest[] =
        "\x02"
        "01FE\r";
    EXPECT_FALSE(m_pLink->SendMsg(szRequest, 6));
    char szBuffer[2048];
    UINT nLength = 0;
    EXPECT_FALSE(m_pLink->ReadMsgFromCOM(szBuffer, &nLength, 0x02, 0x0D));
    EXPECT_FALSE(m_pLink->ReadMsgFromCOM(szBuffer, &nLength));
    m_pLink->SetDTR(TRUE);
    EXPECT_FALSE(m_pLink->GetDSR());
    EXPECT_EQ(m_xSim.CountRequests(), 0);
}

TEST_F(KnxCom, LastErrorStaysAfterASuccess) {
    // One bad checksum on 0x49 makes the hardware query retry and succeed. m_szLastError still
    // keeps the text of the failed attempt, and the later clean firmware query does not clear it.
    m_xSim.AddFault(CSimFault(ESimFault::BadChecksum, 0x49));
    int nValue = 0;
    EXPECT_TRUE(m_pLink->KNXConv_GetHWVers(&nValue, nullptr));
    EXPECT_EQ(nValue, 0x0101);
    EXPECT_EQ(U8(m_pLink->m_szLastError).rfind("Data or CRC of received message is wrong!", 0), 0u);
    EXPECT_TRUE(m_pLink->KNXConv_GetFWVers(&nValue, nullptr));
    EXPECT_FALSE(m_pLink->m_szLastError.IsEmpty());
}

// Over TCP this waits out three read time-outs; the network tests have that case.
TEST_F(KnxCom, OneAttemptFirmwareQueryGivesUpAfterOneRequest) {
    // One reply is dropped. With the one-attempt flag TRUE the query sends once and fails, leaving
    // -1 and the receive-failure text.
    m_xSim.AddFault(CSimFault(ESimFault::NoReply, 0x01, 1));
    int nValue = 0;
    EXPECT_FALSE(m_pLink->KNXConv_GetFWVers(&nValue, nullptr, TRUE));
    EXPECT_EQ(m_xSim.CountRequests(0x01), 1);
    EXPECT_EQ(nValue, -1);
    EXPECT_EQ(U8(m_pLink->m_szLastError).rfind("Receive message failed!", 0), 0u);
    // Two attempts otherwise.
    m_xSim.AddFault(CSimFault(ESimFault::NoReply, 0x01, 1));
    // Without the flag the query tries twice, so the dropped reply is followed by a good one: the
    // earlier request plus these two makes 3.
    EXPECT_TRUE(m_pLink->KNXConv_GetFWVers(&nValue, nullptr));
    EXPECT_EQ(m_xSim.CountRequests(0x01), 3);
}

TEST_F(LinkTest, WorkerParameterIsCheckedToBeALiveLink) {
    int nNotALink = 0;
    // A pointer that is not a link gives null, and so does null itself.
    EXPECT_EQ(CKnxComControl::FromThreadParam(&nNotALink), nullptr);
    EXPECT_EQ(CKnxComControl::FromThreadParam(nullptr), nullptr);
    auto pLink = std::make_unique<CKnxComControl>(FALSE, CString(), -1, nullptr, TRUE);
    void* pParam = pLink.get();
    EXPECT_EQ(CKnxComControl::FromThreadParam(pParam), pLink.get());
    pLink.reset();
    // Once the link is destroyed, the same pointer value is no longer recognised.
    EXPECT_EQ(CKnxComControl::FromThreadParam(pParam), nullptr);
}

// The converter answers only at its own speed; with pacing at the line rate and a reply latency,
// a firmware-version exchange succeeds at the first attempt at the right speed.
struct CSpeedCase {
    // Speed at which the simulated converter listens.
    int m_nConverter;
    // Speed at which the link opens the port.
    int m_nLink;
    // Whether the converter is expected to answer.
    bool m_bAnswered;
};

// Shows each case in test output as the converter's speed to the link's.
void PrintTo(const CSpeedCase& x, std::ostream* pOut) { *pOut << x.m_nConverter << " to " << x.m_nLink; }

class KnxComSpeed : public LinkTest, public ::testing::WithParamInterface<CSpeedCase> {};

TEST_P(KnxComSpeed, FirmwareExchangeWithPacing) {
    const CSpeedCase& xCase = GetParam();
    // Line-rate pacing and a 2 ms reply latency tie the byte timing to the speed, so the simulator
    // can detect a mismatch.
    m_xSim.UpdateSettings([&](CSimSettings& x) {
        x.m_nPortSpeed = xCase.m_nConverter;
        x.m_bLineRate = true;
        x.m_nReplyLatencyUs = 2000;
    });
    Open(ELinkTransport::Pty, xCase.m_nLink);
    int nValue = 0;
    CString szText;
    EXPECT_EQ(m_pLink->KNXConv_GetFWVers(&nValue, &szText, TRUE), xCase.m_bAnswered ? TRUE : FALSE);
    // One request either way; at the other speed the converter cannot make it out.
    const std::vector<CSimRequest> xLog = m_xSim.GetLog();
    // Only one request is logged because the query runs with a single attempt.
    ASSERT_EQ(xLog.size(), 1u);
    EXPECT_EQ(xLog[0].m_bAnswered, xCase.m_bAnswered);
    // The simulator flags the request as sent at the wrong speed exactly when it went unanswered.
    EXPECT_EQ((xLog[0].m_nFlags & SIM_REQ_WRONG_SPEED) != 0, !xCase.m_bAnswered);
    if (xCase.m_bAnswered) {
        EXPECT_EQ(nValue, 0x0300);
        EXPECT_EQ(szText, CString(u"3.0"));
    } else {
        // A failed query leaves -1 and the placeholder text.
        EXPECT_EQ(nValue, -1);
        EXPECT_EQ(szText, CString(u"?.?"));
    }
    EXPECT_EQ(m_xSim.CountMalformed(), 0);
}

// Each converter speed is paired with the same link speed and with the other one.
INSTANTIATE_TEST_SUITE_P(Speeds, KnxComSpeed,
                         ::testing::Values(CSpeedCase{19200, 19200, true}, CSpeedCase{19200, 38400, false},
                                           CSpeedCase{38400, 38400, true}, CSpeedCase{38400, 19200, false}));
