// The firmware dialog's Start: the questions before the risky steps, the upload into the
// simulator's bootloader with its progress and final state, a failed upload's box, and Stop
// while nothing may close the dialog or replace the link.
#include "app/AddrTreeDlg.h"
#include "app/FirmwareDlg.h"

#include "platform/qt/MenuBar.h"
#include "link/KnxComControl.h"
#include "res/Resource.h"
#include "tests/app/FirmwareTestKit.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QProgressBar>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using FirmwareUpload = CFirmwareDlgTest;

// The image that MakeFirmwareText writes: bytes 0, 1, 2 ... from address 0.
std::string ExpectedImage(int nRecords) {
    // Byte i of the image is i & 0xFF, so 8 records give the 128 bytes 0 to 127, and more than 16
    // records wrap back to 0.
    std::string szImage;
    for (int i = 0; i < nRecords * 16; ++i) szImage += static_cast<char>(i & 0xFF);
    return szImage;
}

// Joins the byte values (the second of each entry) in the order GetBytes yields them; this matches
// ExpectedImage only when that order follows the addresses from 0.
std::string WrittenImage(const CConverterSim& xSim) {
    std::string szImage;
    CSimImage xImage = xSim.GetImage();
    for (const auto& xByte : xImage.GetBytes()) szImage += static_cast<char>(xByte.second);
    return szImage;
}

// 8 records from address 0 give a 128-byte image that fits the simulator's default free memory.
TEST_F(FirmwareUpload, UploadsIntoTheBootloaderWithProgressToTheEnd) {
    OpenLink();
    ASSERT_TRUE(m_pDlg->Create());
    PlanFile("temrin.hex", MakeFirmwareText("3.4", "Temrin", 8));
    Click(IDC_FW_OPENHEX);
    // Connected after the file is opened, so only the changes that Start and the worker make are
    // recorded.
    std::vector<int> xProgress;
    QObject::connect(m_pDlg->m_ProgressFW, &QProgressBar::valueChanged, [&](int n) { xProgress.push_back(n); });

    // Start returns while the worker is still running, so the states checked next are the ones
    // held during the upload.
    Click(IDC_FW_START);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_TRUE(m_pSim->IsBootloader());
    EXPECT_TRUE(m_pDlg->IsUploading());
    EXPECT_EQ(Text(IDC_FW_STATUS), "New firmware is uploading...");
    // 8 records of 16 bytes make 128 B, shown against the 49152 B the simulator reports free by
    // default.
    EXPECT_EQ(Text(IDC_FW_MEMORY), "128 / 49152 B");
    EXPECT_FALSE(Enabled(IDOK));
    EXPECT_FALSE(Enabled(IDC_FW_START));
    EXPECT_FALSE(Enabled(IDC_FW_OPENHEX));
    EXPECT_TRUE(Enabled(IDC_FW_STOP));

    // The worker's reports arrive as posted events, and only pumping them here lets the dialog
    // reach its final state.
    ASSERT_TRUE(WaitForUploadEnd());
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(Text(IDC_FW_STATUS), "New firmware is uploaded!");
    m_pDlg->GetWindowWidget()->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(SavePicture(m_pDlg->GetWindowWidget(), "firmware-dialog.png"));
    EXPECT_EQ(m_pDlg->m_ProgressFW->value(), 100);
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_TRUE(Enabled(IDC_FW_START));
    EXPECT_TRUE(Enabled(IDC_FW_OPENHEX));
    EXPECT_EQ(WrittenImage(*m_pSim), ExpectedImage(8));
    // 8 data records plus the end record make 9 requests of 0x71.
    EXPECT_EQ(m_pSim->CountRequests(0x71), 9);
    // Reset, the switch done, then one report per row (9 rows: 11, 22 ... 100).
    ASSERT_GE(xProgress.size(), 3u);
    EXPECT_EQ(xProgress[0], 100);
    // With 9 rows, the first row's report is 100 * 1 / 9 = 11 in integer division.
    EXPECT_EQ(xProgress[1], 11);
    EXPECT_EQ(xProgress.back(), 100);
}

// Three records plus the end record make a four-row file; the simulator is set to refuse a 0x71
// record.
TEST_F(FirmwareUpload, AFailedUploadTellsItsReason) {
    OpenLink();
    CSimFault xRefuse(ESimFault::RefuseRecord, 0x71, 2, 3);
    m_pSim->AddFault(xRefuse);
    ASSERT_TRUE(m_pDlg->Create());
    PlanFile("temrin.hex", MakeFirmwareText("3.4", "Temrin", 3));
    Click(IDC_FW_OPENHEX);
    Click(IDC_FW_START);
    ASSERT_TRUE(WaitForUploadEnd());
    EXPECT_EQ(Text(IDC_FW_STATUS), "Firmware uploading error!");
    // Unlike a stop by the user, a failed upload shows exactly one box at its end.
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Firmware uploading error.\nReason: Converter refused hex row n.2!\nTry again!");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_OK | MB_ICONWARNING);
    // The reason is kept on its own, while the box wraps it between a heading and "Try again!".
    EXPECT_EQ(U8(m_pDlg->m_szUploadError), "Converter refused hex row n.2!");
    EXPECT_EQ(m_pSim->CountRequests(0x71), 4);
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_TRUE(Enabled(IDC_FW_START));
}

// A question's text; "{LAST}" stands for the link's last error at the end of the flow.
struct CQuestionCase {
    const char* szName;
    // The version the simulator reports; 0x0305 appears as "3.5" in the dialog's question.
    int nFWVersion;
    // Commands the simulator stops answering, applied only after the file was opened.
    std::set<int> xDisabled;
    int nFreeMemory;
    // An empty text leaves the ";version" line out of the file, and the same holds for the unit.
    const char* szFileVersion;
    const char* szFileUnit;
    int nRecords;
    // Planned box answers, taken in order.
    std::vector<int> xAnswers;
    // Expected box texts in the order they are shown.
    std::vector<std::string> xQuestions;
    int nSwitches;   // 0x70 requests
    bool bUploaded;  // the upload ran to its end
};

// A case as the test list and a failure name it: its name and the converter, file and answers.
void PrintTo(const CQuestionCase& x, std::ostream* pOut) {
    std::ostringstream xOut;
    // The version is printed in hex with its base (0x0305 becomes 0x305), and so are the disabled
    // commands; the stream is set back to decimal before the memory size.
    xOut << x.szName << " (converter firmware " << std::hex << std::showbase << x.nFWVersion;
    for (int nCommand : x.xDisabled) xOut << ", silent to " << nCommand;
    xOut << std::dec << std::noshowbase << ", " << x.nFreeMemory << " B free; file \"" << x.szFileVersion << "\" for \""
         << x.szFileUnit << "\", " << x.nRecords << (x.nRecords == 1 ? " record" : " records") << "; answers";
    if (x.xAnswers.empty()) xOut << " none";
    for (int nAnswer : x.xAnswers) {
        xOut << ' ' << (nAnswer == IDOK ? "OK" : nAnswer == IDCANCEL ? "Cancel" : std::to_string(nAnswer));
    }
    xOut << ')';
    *pOut << xOut.str();
}

// The fixture brings the simulator, link and dialog, and the parameter interface brings the case.
class FirmwareUploadQuestions : public CFirmwareDlgTest, public ::testing::WithParamInterface<CQuestionCase> {};

TEST_P(FirmwareUploadQuestions, AsksBeforeEachRiskyStep) {
    const CQuestionCase& xCase = GetParam();
    CSimSettings xSettings;
    xSettings.m_nFWVersion = xCase.nFWVersion;
    xSettings.m_nFreeMemory = xCase.nFreeMemory;
    OpenLink(xSettings);
    ASSERT_TRUE(m_pDlg->Create());
    PlanFile("fw.hex", MakeFirmwareText(xCase.szFileVersion, xCase.szFileUnit, xCase.nRecords));
    Click(IDC_FW_OPENHEX);
    ASSERT_EQ(m_xBoxes.GetCount(), 0);
    // Disabling commands only now keeps the file open's own exchanges answered, so any failure
    // comes from Start.
    m_pSim->UpdateSettings([&](CSimSettings& x) { x.m_xDisabledCommands = xCase.xDisabled; });
    // Emptying the log makes the request counts below cover only Start's exchanges.
    m_pSim->ClearLog();
    for (int nAnswer : xCase.xAnswers) m_xBoxes.PlanAnswer(nAnswer);

    Click(IDC_FW_START);
    ASSERT_TRUE(WaitForUploadEnd());
    // Every shown box must be expected; a box beyond the planned answers makes the count differ
    // here.
    ASSERT_EQ(m_xBoxes.GetCount(), static_cast<int>(xCase.xQuestions.size()));
    for (size_t i = 0; i < xCase.xQuestions.size(); ++i) {
        std::string szWant = xCase.xQuestions[i];
        // Only the first "{LAST}" is replaced, and 6 is its length; the link's error is read after
        // the flow has ended.
        size_t nAt = szWant.find("{LAST}");
        if (nAt != std::string::npos) szWant.replace(nAt, 6, U8(m_pLink->m_szLastError));
        CMessageBoxShown xBox = m_xBoxes.GetAt(static_cast<int>(i));
        EXPECT_EQ(U8(xBox.szText), szWant);
        // Every question offers OK and Cancel, and Cancel stops the flow before any record is
        // sent.
        EXPECT_EQ(xBox.nType, MB_OKCANCEL | MB_ICONWARNING);
        EXPECT_EQ(U8(xBox.szCaption), "Tavelin");
    }
    // A switch request that was sent counts even when the simulator does not answer it, as in
    // SwitchRefused.
    EXPECT_EQ(m_pSim->CountRequests(0x70), xCase.nSwitches);
    if (xCase.bUploaded) {
        EXPECT_EQ(Text(IDC_FW_STATUS), "New firmware is uploaded!");
        EXPECT_EQ(WrittenImage(*m_pSim), ExpectedImage(xCase.nRecords));
    } else {
        // The expected text uses U+00B4 where an apostrophe would stand, as the dialog writes it.
        EXPECT_EQ(Text(IDC_FW_STATUS), "New firmware isn\u00B4t uploaded!");
        // No record request means the flow stopped before the upload.
        EXPECT_EQ(m_pSim->CountRequests(0x71), 0);
    }
    EXPECT_TRUE(Enabled(IDC_FW_START));
    EXPECT_TRUE(Enabled(IDC_FW_OPENHEX));
    EXPECT_TRUE(Enabled(IDOK));
}

// Shared by UnknownUnit and GalvorWithoutVersionGoesOn.
const char* const s_szNotDesigned =
    "Warning, hex file \"fw.hex\" isn't designed for Temrin or Temrix converter. Do you want to continue?";

// Each case is named by szName, so the names must stay unique identifiers. The cases show that a
// lowercase "temrin" with an equal version asks nothing, that 128 B free for a 128 B image asks
// nothing, and that the memory question and the missing-bootloader question come after one switch
// request.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareUploadQuestions,
    ::testing::Values(
        CQuestionCase{"UnreadableVersion",
                      0x0300,
                      {0x01},
                      49152,
                      "3.4",
                      "Temrin",
                      1,
                      {IDCANCEL},
                      {"Error receiving FW version from converter:\n{LAST}\nDo you want to continue?"},
                      0,
                      false},
        CQuestionCase{
            "OlderFile",
            0x0305,
            {},
            49152,
            "3.4",
            "TEMRIX",
            1,
            {IDCANCEL},
            {"Warning, hex file \"fw.hex\" contains an old firmware version (3.4) then TEMRIX converter (3.5). "
             "Do you want to continue?"},
            0,
            false},
        CQuestionCase{"EqualVersionAsksNothing", 0x0304, {}, 49152, "3.4", "temrin", 2, {}, {}, 1, true},
        CQuestionCase{"UnknownUnit", 0x0300, {}, 49152, "3.4", "Orvis", 1, {IDCANCEL}, {s_szNotDesigned}, 0, false},
        CQuestionCase{
            "GalvorWithoutVersionGoesOn", 0x0300, {}, 49152, "", "Galvor", 2, {IDOK}, {s_szNotDesigned}, 1, true},
        CQuestionCase{"MemoryShort",
                      0x0300,
                      {},
                      0,
                      "3.4",
                      "Temrin",
                      8,
                      {IDCANCEL},
                      {"Insufficient memory in CPU for FW upload!\n\nAvailable in CPU: 0 B, firmware length: 128 B\n"
                       "Do you want to continue?"},
                      1,
                      false},
        CQuestionCase{"MemoryEqualAsksNothing", 0x0300, {}, 128, "3.4", "Temrin", 8, {}, {}, 1, true},
        CQuestionCase{"SwitchRefused",
                      0x0300,
                      {0x70},
                      49152,
                      "3.4",
                      "Temrin",
                      1,
                      {IDCANCEL},
                      {"Cann\u00B4t switch Temrin converter to bootloader mode!\nDo you want to continue?"},
                      1,
                      false},
        CQuestionCase{"ConverterWithoutBootloader",
                      0x0009,
                      {},
                      49152,
                      "3.4",
                      "Temrin",
                      1,
                      {IDCANCEL},
                      {"Cann\u00B4t switch Temrin converter to bootloader mode!\nBootloader mode is supported from "
                       "firmware v.1.0, actually version is 0.9.\nDo you want to continue?"},
                      1,
                      false}),
    [](const ::testing::TestParamInfo<CQuestionCase>& xInfo) { return std::string(xInfo.param.szName); });

// The firmware dialog run from the main dialog's menu: Stop ends the upload, and until the
// final report neither the dialog nor a port command lets go of what the worker uses.
TEST_F(FirmwareUpload, StopEndsTheUploadWhileNothingClosesOrReplacesTheLink) {
    // The converter on COM1 is the port that the main dialog's link opens by itself.
    StartConverter(CSimSettings(), 1);
    CAddrTreeDlg xMain;
    ASSERT_TRUE(xMain.Create());
    // The test keeps these pointers to check that the main dialog still holds the same objects
    // while the upload runs.
    CKnxComControl* pLink = xMain.m_pKnxComControl;
    CKNXFirmware* pFirmware = xMain.m_pKNXFirmware;
    ASSERT_TRUE(pLink->m_bComOpened);
    // The flash erase wait keeps the first row's exchange open long enough for the checks below;
    // the stop then lets that exchange finish and sends no further row.
    pLink->m_nUploadEraseWaitMs = 3000;
    // No wait before the final states, so the status can be read as soon as the upload ends.
    pFirmware->m_nStateWaitMs = 0;
    PlanFile("temrin.hex", MakeFirmwareText("3.4", "Temrin", 2));

    // This flag shows that the planned steps ran at all, since a failed assertion inside them only
    // leaves the lambda.
    bool bRan = false;
    // The steps run while the firmware dialog is open, after the menu action below; the OK click
    // at their end closes the dialog so that the action returns.
    WhenRunning([&] {
        bRan = true;
        QDialog* pWindow = pFirmware->GetWindowWidget();
        ASSERT_NE(pWindow, nullptr);
        pFirmware->GetDlgItemAs<QPushButton>(IDC_FW_OPENHEX)->click();
        pFirmware->GetDlgItemAs<QPushButton>(IDC_FW_START)->click();
        ASSERT_TRUE(pFirmware->IsUploading());
        auto tFirst = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // This polls without pumping events; the worker sends its first row on its own thread.
        while (m_pSim->CountRequests(0x71) == 0 && std::chrono::steady_clock::now() < tFirst) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The 3000 ms erase wait holds the first row's exchange, so exactly one row has gone out
        // at this point.
        ASSERT_EQ(m_pSim->CountRequests(0x71), 1);

        // Esc, OK and the close box do not end the dialog meanwhile.
        PressKey(pWindow, Qt::Key_Escape);
        // OK and close are sent as messages, the way the dialog's own command handling would
        // receive them.
        pFirmware->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        pFirmware->SendMessage(WM_CLOSE, 0, 0);
        // The same widget and its visibility show that none of the three attempts ended the
        // dialog.
        EXPECT_EQ(pFirmware->GetWindowWidget(), pWindow);
        EXPECT_TRUE(pWindow->isVisible());
        // Nor do the port commands replace or use the link.
        xMain.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_COMCLOSE, BN_CLICKED), 0);
        xMain.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_COMOPEN, BN_CLICKED), 0);
        // The info command uses the port too; it must neither replace the link nor end the upload.
        xMain.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_INFO, BN_CLICKED), 0);
        EXPECT_EQ(xMain.m_pKnxComControl, pLink);
        EXPECT_EQ(xMain.m_pKNXFirmware, pFirmware);
        EXPECT_TRUE(pLink->m_bComOpened);
        EXPECT_TRUE(pLink->IsUploadFWRunning());

        // Stop clears the run flag at once, but the worker still has to end before the final
        // report arrives.
        pFirmware->GetDlgItemAs<QPushButton>(IDC_FW_STOP)->click();
        EXPECT_FALSE(pLink->m_bUploadRun);
        auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pFirmware->IsUploading() && std::chrono::steady_clock::now() < tEnd) {
            QCoreApplication::sendPostedEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Pumping posted events lets that final report reach the dialog.
        ASSERT_FALSE(pFirmware->IsUploading());
        EXPECT_EQ(U8(pFirmware->GetDlgItemText(IDC_FW_STATUS)), "Firmware uploading error - user BREAK!");
        // The run flag is set again once the stopped upload has ended.
        EXPECT_TRUE(pLink->m_bUploadRun);
        EXPECT_TRUE(pFirmware->GetDlgItem(IDOK)->isEnabled());
        EXPECT_TRUE(pFirmware->GetDlgItem(IDC_FW_START)->isEnabled());
        // This OK now closes the dialog, which ends the menu action.
        pFirmware->GetDlgItemAs<QPushButton>(IDOK)->click();
    });
    FindMenuItem(xMain.GetMenu(), ID_TOOLS_UPLOADFIRMWARE)->trigger();
    EXPECT_TRUE(bRan);
    EXPECT_EQ(pFirmware->GetWindowWidget(), nullptr);
    // A stop by the user shows no box, unlike a failed upload.
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    // One record went out; the stop came during its erase wait.
    EXPECT_EQ(m_pSim->CountRequests(0x71), 1);

    // Now the port can be closed.
    xMain.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_COMCLOSE, BN_CLICKED), 0);
    EXPECT_EQ(xMain.m_pKnxComControl, nullptr);
    EXPECT_EQ(xMain.m_pKNXFirmware, nullptr);
}

}  // namespace
