// The firmware upload against the simulator's bootloader on a pseudo-terminal: what lands in
// the image, the reports and their packing, retries and refusals, a stop, and the link's end
// while an upload runs. Only the first test waits the real erase time before the first reply.

#include "link/KnxComControl.h"

#include "common/CommonHexFile.h"
#include "link/KnxComControlFrame.h"
#include "tests/link/HexRows.h"
#include "tests/link/LinkTestKit.h"
#include "tests/link/UploadReceiver.h"

#include <cstdio>
#include <fstream>
#include <thread>

namespace {

typedef CList<CString, CString&> CRowList;

const int g_nFinalWaitMs = 20000;

class UploadTest : public LinkTest {
protected:
    void SetUp() override {
        Open(ELinkTransport::Pty);
        m_xSim.SetBootloader(true);
        // The erase wait before the first reply only where a test is about it.
        m_pLink->m_nUploadEraseWaitMs = 30;
    }
    // The link (and with it any worker) goes before the rows and the receiver it uses.
    void TearDown() override { m_pLink.reset(); }

    // Starts the worker on m_xRows and waits for its final report.
    void Upload() {
        m_pLink->m_bUploadRun = TRUE;
        ASSERT_TRUE(m_pLink->StartUploadFWThread(&m_xRows, &m_szError, &m_xReceiver, 500));
        ASSERT_TRUE(m_xReceiver.WaitForFinal(g_nFinalWaitMs));
        ASSERT_TRUE(m_pLink->StopUploadFW(2000));  // the worker has ended after its report
    }
    // Every report but the final one must be progress; returns the final one.
    CUploadReport FinalReport() {
        const std::vector<CUploadReport> xReports = m_xReceiver.GetReports();
        EXPECT_FALSE(xReports.empty());
        if (xReports.empty()) return CUploadReport();
        for (size_t i = 0; i + 1 < xReports.size(); i++) EXPECT_EQ(xReports[i].m_nKind, UPLOADFW_PROGRESS) << i;
        EXPECT_EQ(xReports.back().m_nMsg, static_cast<UINT>(WM_USER + 34));
        return xReports.back();
    }
    std::vector<int> Progress() const {
        std::vector<int> xOut;
        for (const CUploadReport& x : m_xReceiver.GetReports()) {
            if (x.m_nKind == UPLOADFW_PROGRESS) xOut.push_back(x.m_nPercentage);
        }
        return xOut;
    }

    CUploadReceiver m_xReceiver;
    CRowList m_xRows;
    CString m_szError;
};

TEST_F(UploadTest, WritesTheFileIntoTheImageAfterTheEraseWait) {
    const std::string szImage = MakeHexImage(600);
    const std::vector<std::string> xRows = MakeHexRows(szImage, 0x1F00, 16);
    std::string szFile = ";version 3.1\r\n;unit Temrin\r\n";
    for (const std::string& szRow : xRows) szFile += szRow + "\r\n";
    const std::string szPath = std::string(testing::TempDir()) + "/tavelin-upload-" + std::to_string(getpid()) + ".hex";
    std::ofstream(szPath, std::ios::binary) << szFile;
    CString szReadError;
    ASSERT_TRUE(ReadHexFile(CString(Utf8ToUtf16(szPath)), nullptr, &m_xRows, &szReadError, nullptr, nullptr))
        << U8(szReadError);
    std::remove(szPath.c_str());
    ASSERT_EQ(static_cast<size_t>(m_xRows.GetCount()), xRows.size());

    // The bootloader answers the first record after 1 s of erasing; the link waits the full time.
    m_xSim.UpdateSettings([](CSimSettings& x) { x.m_nEraseDelayMs = 1000; });
    m_pLink->m_nUploadEraseWaitMs = UPLOADFW_ERASE_WAIT_MS;
    m_pLink->m_szLastError = u"earlier failure";
    Upload();

    EXPECT_EQ(m_xSim.GetImage().GetRange(0x1F00, static_cast<uint32_t>(szImage.size())), szImage);
    EXPECT_EQ(m_xSim.GetImage().GetEnd(), 0x1F00u + szImage.size());
    EXPECT_TRUE(m_xSim.GetImage().IsComplete());
    EXPECT_EQ(m_xSim.CountRequests(0x71), static_cast<int>(xRows.size()));
    EXPECT_EQ(m_xSim.CountMalformed(), 0);

    const std::vector<CSimRequest> xLog = m_xSim.GetLog();
    ASSERT_GE(xLog.size(), 2u);
    // Measured from when the simulator took the first row in, which a busy machine may delay well
    // after the link sent it: still far more than the 1 s the erase took.
    const double nEraseMs =
        std::chrono::duration<double, std::milli>(xLog[1].m_tFirstByte - xLog[0].m_tReceived).count();
    EXPECT_GE(nEraseMs, UPLOADFW_ERASE_WAIT_MS - 500);

    const std::vector<int> xProgress = Progress();
    ASSERT_EQ(xProgress.size(), xRows.size());
    for (size_t i = 1; i < xProgress.size(); i++) EXPECT_LE(xProgress[i - 1], xProgress[i]);
    EXPECT_EQ(xProgress.back(), 100);
    const CUploadReport xFinal = FinalReport();
    EXPECT_EQ(xFinal.m_nKind, UPLOADFW_FINISHED);
    EXPECT_EQ(xFinal.m_nPercentage, 100);
    EXPECT_FALSE(xFinal.m_bHasText);
    // A success leaves the last error as it was; the caller's text gets a copy.
    EXPECT_EQ(U8(m_pLink->m_szLastError), "earlier failure");
    EXPECT_EQ(U8(m_szError), "earlier failure");
}

TEST_F(UploadTest, SmallListsReportTheirShareAndPackTheBytes) {
    const struct {
        std::vector<std::string> xRows;
        std::vector<int> xProgress;
    } axCases[] = {
        {{":00000001FF"}, {100}},
        {MakeHexRows(std::string(32, '\x5A'), 0, 16), {33, 67, 100}},
    };
    for (const auto& xCase : axCases) {
        m_xReceiver.Clear();
        m_xSim.ClearLog();
        FillRowList(xCase.xRows, &m_xRows);
        Upload();
        EXPECT_EQ(Progress(), xCase.xProgress);
        const CUploadReport xFinal = FinalReport();
        EXPECT_EQ(xFinal.m_nKind, UPLOADFW_FINISHED);
        EXPECT_EQ(xFinal.m_nPercentage, 100);
        EXPECT_EQ(m_xSim.GetLog().back().m_szRaw,
                  "\x02"
                  "71000000018D\r");
    }
    // Bytes from the lowest: FF, FF, the kind, the percentage; widened with the sign.
    const std::vector<CUploadReport> xReports = m_xReceiver.GetReports();
    ASSERT_EQ(xReports.size(), 4u);
    EXPECT_EQ(xReports[0].m_wParam, static_cast<WPARAM>(0x2100FFFF));
    EXPECT_EQ(xReports[3].m_wParam, static_cast<WPARAM>(0x6401FFFF));

    // A failed end: FF as the percentage, the sign carried into the upper bits.
    m_xReceiver.Clear();
    m_xRows.RemoveAll();
    Upload();
    const CUploadReport xFailed = FinalReport();
    EXPECT_EQ(xFailed.m_wParam, static_cast<WPARAM>(static_cast<LONG_PTR>(static_cast<LONG>(0xFF01FFFF))));
    EXPECT_EQ(xFailed.m_nPercentage, -1);
    EXPECT_TRUE(xFailed.m_bHasText);
    EXPECT_EQ(xFailed.m_szText, "Empty hex file.");
}

TEST_F(UploadTest, NoListOrAnEmptyListFailsWithoutAFrame) {
    m_pLink->m_bUploadRun = TRUE;
    ASSERT_TRUE(m_pLink->StartUploadFWThread(nullptr, &m_szError, &m_xReceiver, 500));
    ASSERT_TRUE(m_xReceiver.WaitForFinal(g_nFinalWaitMs));
    const CUploadReport xFinal = FinalReport();
    EXPECT_EQ(xFinal.m_nKind, UPLOADFW_FINISHED);
    EXPECT_EQ(xFinal.m_szText, "Internal error while uploading firmware.");
    EXPECT_EQ(U8(m_szError), "Internal error while uploading firmware.");
    EXPECT_EQ(m_xSim.CountRequests(), 0);

    // Without a window and without an error text the worker still ends.
    ASSERT_TRUE(m_pLink->StopUploadFW(2000));
    m_pLink->m_bUploadRun = TRUE;
    ASSERT_TRUE(m_pLink->StartUploadFWThread(&m_xRows, nullptr, nullptr, 500));
    ASSERT_TRUE(m_pLink->StopUploadFW(5000));
    EXPECT_EQ(U8(m_pLink->m_szLastError), "Empty hex file.");
}

TEST_F(UploadTest, RefusedRowsAreRetriedAndAnUnansweredRowEndsAtOnce) {
    const std::vector<std::string> xRows = MakeHexRows(std::string(48, '\x11'), 0, 16);  // 3 data rows + end
    FillRowList(xRows, &m_xRows);
    auto Refuse = [](int nOccurrence, int nCount) {
        return CSimFault(ESimFault::RefuseRecord, 0x71, nOccurrence, nCount);
    };
    const struct {
        const char* szName;
        std::vector<CSimFault> xFaults;
        int nRecords;        // 0x71 requests heard
        const char* szText;  // null: every row accepted
    } axCases[] = {
        {"refused twice, then accepted", {Refuse(2, 2)}, 6, nullptr},
        {"refused three times", {Refuse(2, 3)}, 4, "Converter refused hex row n.2!"},
        {"status 0 with a wrong checksum",
         {CSimFault(ESimFault::BadChecksum, 0x71, 1, 3)},
         3,
         "Converter refused hex row n.1!"},
        {"no reply", {CSimFault(ESimFault::NoReply, 0x71, 3)}, 3, "Converter refused hex row n.3!"},
    };
    for (const auto& xCase : axCases) {
        m_xReceiver.Clear();
        m_xSim.ClearFaults();
        m_xSim.ClearLog();
        for (const CSimFault& xFault : xCase.xFaults) m_xSim.AddFault(xFault);
        Upload();
        const CUploadReport xFinal = FinalReport();
        EXPECT_EQ(xFinal.m_nKind, UPLOADFW_FINISHED) << xCase.szName;
        // A request that the converter did not hear is still logged.
        EXPECT_EQ(m_xSim.CountRequests(0x71), xCase.nRecords) << xCase.szName;
        if (xCase.szText == nullptr) {
            EXPECT_EQ(xFinal.m_nPercentage, 100) << xCase.szName;
            EXPECT_FALSE(xFinal.m_bHasText) << xCase.szName;
        } else {
            EXPECT_EQ(xFinal.m_nPercentage, -1) << xCase.szName;
            EXPECT_EQ(xFinal.m_szText, xCase.szText) << xCase.szName;
            EXPECT_EQ(U8(m_szError), xCase.szText) << xCase.szName;
            EXPECT_EQ(U8(m_pLink->m_szLastError), xCase.szText) << xCase.szName;
        }
    }
}

TEST_F(UploadTest, StopInTheMiddleEndsWithStoppedAndSendsNothingMore) {
    const std::vector<std::string> xRows = MakeHexRows(MakeHexImage(50 * 16), 0, 16);
    FillRowList(xRows, &m_xRows);
    // The user presses Stop when the bar shows a fifth, on the window's own thread.
    m_xReceiver.SetOnReport([this](const CUploadReport& x) {
        if (x.m_nKind == UPLOADFW_PROGRESS && x.m_nPercentage >= 20) m_pLink->m_bUploadRun = FALSE;
    });
    Upload();
    const CUploadReport xFinal = FinalReport();
    EXPECT_EQ(xFinal.m_nKind, UPLOADFW_STOPPED);
    EXPECT_EQ(xFinal.m_nPercentage, -1);
    EXPECT_FALSE(xFinal.m_bHasText);
    // Every record sent was answered and reported; none followed the stop's report.
    const int nSent = m_xSim.CountRequests(0x71);
    EXPECT_EQ(nSent, static_cast<int>(Progress().size()));
    EXPECT_LT(nSent, static_cast<int>(xRows.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_xSim.CountRequests(0x71), nSent);
    EXPECT_FALSE(m_pLink->m_bUploadRun);
}

TEST_F(UploadTest, AStopAfterTheLastRowIsNoStop) {
    FillRowList(MakeHexRows(std::string(32, '\x22'), 0, 16), &m_xRows);
    // Stop pressed right as the last row was accepted: the upload is complete all the same.
    m_xReceiver.SetOnQueue([this](int nKind, int nPercentage) {
        if (nKind == UPLOADFW_PROGRESS && nPercentage == 100) m_pLink->m_bUploadRun = FALSE;
    });
    Upload();
    const CUploadReport xFinal = FinalReport();
    EXPECT_EQ(xFinal.m_nKind, UPLOADFW_FINISHED);
    EXPECT_EQ(xFinal.m_nPercentage, 100);
}

TEST_F(UploadTest, AStopBeforeTheLastRowEndsStoppedWhicheverPathEndedTheRun) {
    FillRowList(MakeHexRows(std::string(32, '\x22'), 0, 16), &m_xRows);
    // Stop pressed once the converter has heard nRecords requests; the exchange in flight
    // finishes (its reply is read, so nothing stale is left on the line), then no further row
    // goes out, and the run ends STOPPED even when that exchange failed.
    const struct {
        const char* szName;
        int nEraseWaitMs;
        int nSilentRecord;  // 0x71 request left unanswered, 0 for none
        int nRecords;
    } axCases[] = {
        {"during the erase wait", 600, 0, 1},
        {"during the erase wait, then no reply", 600, 1, 1},
        {"while the second row waits in vain", 30, 2, 2},
    };
    for (const auto& xCase : axCases) {
        m_xReceiver.Clear();
        m_xSim.ClearLog();
        m_xSim.ClearFaults();
        if (xCase.nSilentRecord > 0) m_xSim.AddFault(CSimFault(ESimFault::NoReply, 0x71, xCase.nSilentRecord));
        m_szError.Empty();
        m_pLink->m_nUploadEraseWaitMs = xCase.nEraseWaitMs;
        m_pLink->m_bUploadRun = TRUE;
        const auto tStart = std::chrono::steady_clock::now();
        ASSERT_TRUE(m_pLink->StartUploadFWThread(&m_xRows, &m_szError, &m_xReceiver, 500)) << xCase.szName;
        ASSERT_TRUE(m_xSim.WaitForRequests(xCase.nRecords, 5000)) << xCase.szName;
        m_pLink->m_bUploadRun = FALSE;
        ASSERT_TRUE(m_xReceiver.WaitForFinal(g_nFinalWaitMs)) << xCase.szName;
        EXPECT_GE(MsSince(tStart), xCase.nEraseWaitMs - 10.0) << xCase.szName;
        const CUploadReport xFinal = FinalReport();
        EXPECT_EQ(xFinal.m_nKind, UPLOADFW_STOPPED) << xCase.szName;
        EXPECT_FALSE(xFinal.m_bHasText) << xCase.szName;
        EXPECT_EQ(U8(m_szError).find("Converter refused"), std::string::npos) << xCase.szName;
        ASSERT_TRUE(m_pLink->StopUploadFW(2000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(m_xSim.CountRequests(0x71), xCase.nRecords) << xCase.szName;

        // The next request gets its own reply, not one left over from the stopped run.
        m_xSim.ClearFaults();
        m_pLink->m_nUploadEraseWaitMs = 30;
        m_pLink->m_bUploadRun = TRUE;
        m_xReceiver.Clear();
        ASSERT_TRUE(m_pLink->StartUploadFWThread(&m_xRows, &m_szError, &m_xReceiver, 500)) << xCase.szName;
        ASSERT_TRUE(m_xReceiver.WaitForFinal(g_nFinalWaitMs)) << xCase.szName;
        EXPECT_EQ(FinalReport().m_nKind, UPLOADFW_FINISHED) << xCase.szName;
        EXPECT_EQ(FinalReport().m_szText, "") << xCase.szName;
        ASSERT_TRUE(m_pLink->StopUploadFW(2000));
    }
}

TEST_F(UploadTest, ANewUploadMayStartAsSoonAsTheFinalReportCame) {
    FillRowList(MakeHexRows(std::string(16, '\x33'), 0, 16), &m_xRows);
    m_pLink->m_nUploadEraseWaitMs = 1;
    // The worker is held up a little after it posted its final report, so that every start
    // below falls into the gap before its thread ends.
    m_xReceiver.SetOnQueue([](int nKind, int) {
        if (nKind != UPLOADFW_PROGRESS) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    for (int nRun = 1; nRun <= 25; nRun++) {
        m_xReceiver.Clear();
        m_pLink->m_bUploadRun = TRUE;
        ASSERT_TRUE(m_pLink->StartUploadFWThread(&m_xRows, &m_szError, &m_xReceiver, 500)) << "run " << nRun;
        ASSERT_TRUE(m_xReceiver.WaitForFinal(g_nFinalWaitMs)) << "run " << nRun;
        EXPECT_EQ(FinalReport().m_nKind, UPLOADFW_FINISHED) << "run " << nRun;
    }
    EXPECT_EQ(m_xSim.CountRequests(0x71), 25 * static_cast<int>(m_xRows.GetCount()));
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
}

TEST_F(UploadTest, TheLinkEndsARunningUploadBeforeItGoes) {
    FillRowList(MakeHexRows(MakeHexImage(40 * 16), 0, 16), &m_xRows);
    m_pLink->m_nUploadEraseWaitMs = 600;
    m_pLink->m_bUploadRun = TRUE;
    ASSERT_TRUE(m_pLink->StartUploadFWThread(&m_xRows, &m_szError, &m_xReceiver, 500));
    ASSERT_TRUE(m_xSim.WaitForRequests(1, 5000));
    EXPECT_TRUE(m_pLink->IsUploadFWRunning());
    // One worker per link.
    EXPECT_FALSE(m_pLink->StartUploadFWThread(&m_xRows, &m_szError, &m_xReceiver, 500));
    EXPECT_EQ(m_xBoxes.GetCount(), 0);

    const auto tStart = std::chrono::steady_clock::now();
    m_pLink.reset();
    EXPECT_LT(MsSince(tStart), 2000.0);
    // The final report came before the link was gone, and it carries nothing of the link.
    ASSERT_TRUE(m_xReceiver.WaitForFinal(1000));
    EXPECT_EQ(FinalReport().m_nKind, UPLOADFW_STOPPED);
    // The row in flight finished (its progress report) and nothing came after the final one.
    const auto xReports = m_xReceiver.GetReports();
    ASSERT_LE(xReports.size(), 2u);
    EXPECT_EQ(xReports.back().m_nKind, UPLOADFW_STOPPED);
    if (xReports.size() == 2) {
        EXPECT_EQ(xReports.front().m_nKind, UPLOADFW_PROGRESS);
    }
    EXPECT_EQ(m_xSim.CountRequests(0x71), 1);
}

TEST(UploadFrame, RowsBecomeRecordFrames) {
    CLinkPortDir xPorts;
    CKnxComControl xLink(FALSE, CString(), -1, nullptr, TRUE);
    char szFrame[KNX_MSG_BUF_SIZE];
    int nLength = 0;
    ASSERT_TRUE(xLink.BuildUploadFWMsg(u"00000001", szFrame, &nLength));
    EXPECT_EQ(std::string(szFrame, static_cast<size_t>(nLength)),
              "\x02"
              "71000000018D\r");
    // An odd last character is left out.
    ASSERT_TRUE(xLink.BuildUploadFWMsg(u"000000017", szFrame, &nLength));
    EXPECT_EQ(nLength, 14);
    // 1021 data bytes fill the buffer; one more does not fit.
    EXPECT_TRUE(xLink.BuildUploadFWMsg(CString(std::u16string(2 * 1020, u'A')), nullptr, &nLength));
    EXPECT_EQ(nLength, 2046);
    nLength = -1;
    EXPECT_FALSE(xLink.BuildUploadFWMsg(CString(std::u16string(2 * 1021, u'A')), szFrame, &nLength));
    EXPECT_EQ(nLength, -1);
}

}  // namespace
