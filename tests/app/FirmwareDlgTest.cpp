// The firmware-upload dialog: opening, the converter's versions, loading HEX files, the
// upload states and Stop.
#include "app/FirmwareDlg.h"

#include "platform/FileDialogScript.h"
#include "platform/MessageBoxScript.h"
#include "common/CommonHexFile.h"
#include "link/KnxComControl.h"
#include "res/Resource.h"
#include "tests/app/AppTestKit.h"
#include "tests/app/FirmwareTestKit.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

namespace {

using FirmwareDialog = CFirmwareDlgTest;

TEST_F(FirmwareDialog, OpensWithTheConverterVersionsAndLoadsAFileThatStaysLoaded) {
    CSimSettings xSettings;
    xSettings.m_nFWVersion = 0x0302;
    xSettings.m_nHWVersion = 0x0104;
    xSettings.m_nSerialNumber = 77;
    OpenLink(xSettings);
    m_pLink->m_bUploadRun = FALSE;
    ASSERT_TRUE(m_pDlg->Create());
    EXPECT_EQ(U8(m_pDlg->GetWindowText()), "Temrin upload firmware");
    EXPECT_TRUE(m_pLink->m_bUploadRun);
    EXPECT_EQ(Text(IDC_FW_FWVERS), "3.2");
    EXPECT_EQ(Text(IDC_FW_SERNUM), "00077");
    EXPECT_EQ(Text(IDC_FW_HWVERS), "1.4");
    EXPECT_EQ(Text(IDC_FW_STATUS), "-");
    EXPECT_EQ(Text(IDC_FW_HEXFILE), "no HEX file open");
    EXPECT_TRUE(Enabled(IDC_FW_OPENHEX));
    EXPECT_FALSE(Enabled(IDC_FW_START));
    EXPECT_FALSE(Enabled(IDC_FW_STOP));
    EXPECT_TRUE(Enabled(IDOK));

    // Cancel in the file dialog changes nothing.
    m_xFiles.PlanCancel();
    Click(IDC_FW_OPENHEX);
    ASSERT_EQ(m_xFiles.GetCount(), 1);
    CFileDialogShown xRequest = m_xFiles.GetAt(0);
    EXPECT_TRUE(xRequest.bOpen);
    EXPECT_EQ(U8(xRequest.szFileName), "*.hex");
    EXPECT_EQ(U8(xRequest.szDefExt), "");
    EXPECT_EQ(xRequest.dwFlags & (OFN_HIDEREADONLY | OFN_FILEMUSTEXIST), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
    ASSERT_EQ(xRequest.xFilters.size(), 2u);
    EXPECT_EQ(U8(xRequest.xFilters[0].szName), "Hex files (*.hex)");
    EXPECT_EQ(U8(xRequest.xFilters[0].szPattern), "*.hex");
    EXPECT_EQ(U8(xRequest.xFilters[1].szPattern), "*.*");
    EXPECT_FALSE(Enabled(IDC_FW_START));

    // A file that fails its check while none is loaded: after its box the label says so again.
    CString szBad = PlanFile("broken.hex", ";version 9.9\r\n:10000000ZZ\r\n:00000001FF\r\n");
    CString szCheckError;
    EXPECT_FALSE(ReadHexFile(szBad, nullptr, nullptr, &szCheckError, nullptr, nullptr));
    Click(IDC_FW_OPENHEX);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Hex file \"" + U8(szBad) + "\" checking error!\nError message: " + U8(szCheckError));
    EXPECT_EQ(Text(IDC_FW_HEXFILE), "no HEX file open");
    EXPECT_FALSE(Enabled(IDC_FW_START));
    m_xBoxes.Clear();

    PlanFile("temrin-3.4.hex", MakeFirmwareText("3.4", "TEMRIN", 3));
    m_pDlg->m_ProgressFW->setValue(40);
    Click(IDC_FW_OPENHEX);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(Text(IDC_FW_HEXFILE), "temrin-3.4.hex");
    EXPECT_EQ(Text(IDC_FW_MEMORY), "48 / ? B");
    EXPECT_EQ(Text(IDC_FW_NEWVERS), "3.4");
    EXPECT_EQ(Text(IDC_FW_TARGETUNIT), "TEMRIN");
    EXPECT_EQ(m_pDlg->m_HexRowList.GetCount(), 4);
    EXPECT_EQ(m_pDlg->m_nImageSize, 48);
    EXPECT_EQ(U8(m_pDlg->m_szHexFileName), "temrin-3.4.hex");
    EXPECT_TRUE(Enabled(IDC_FW_START));
    EXPECT_TRUE(Enabled(IDC_FW_STOP));
    EXPECT_EQ(m_pDlg->m_ProgressFW->value(), 0);

    // Opened again, the dialog shows the loaded file once more, but not its target unit.
    m_pDlg->DestroyWindow();
    ASSERT_TRUE(m_pDlg->Create());
    EXPECT_EQ(Text(IDC_FW_HEXFILE), "temrin-3.4.hex");
    EXPECT_EQ(Text(IDC_FW_MEMORY), "48 / ? B");
    EXPECT_EQ(Text(IDC_FW_NEWVERS), "3.4");
    EXPECT_EQ(Text(IDC_FW_TARGETUNIT), "-");
    EXPECT_TRUE(Enabled(IDC_FW_START));
    EXPECT_TRUE(Enabled(IDC_FW_STOP));

    // A file that fails its check keeps the loaded file and its facts, and once its box is
    // closed the label names the file that Start sends again. The bar that an upload left
    // full starts over with the newly chosen file.
    m_pDlg->m_ProgressFW->setValue(100);
    PlanFile("broken.hex", ";version 9.9\r\n:10000000ZZ\r\n:00000001FF\r\n");
    Click(IDC_FW_OPENHEX);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    CMessageBoxShown xBox = m_xBoxes.GetAt(0);
    EXPECT_EQ(U8(xBox.szText), "Hex file \"" + U8(szBad) + "\" checking error!\nError message: " + U8(szCheckError));
    EXPECT_EQ(U8(xBox.szCaption), "Tavelin");
    EXPECT_EQ(xBox.nType & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(Text(IDC_FW_HEXFILE), "temrin-3.4.hex");
    EXPECT_EQ(Text(IDC_FW_MEMORY), "48 / ? B");
    EXPECT_EQ(Text(IDC_FW_NEWVERS), "3.4");
    EXPECT_EQ(m_pDlg->m_ProgressFW->value(), 0);
    EXPECT_EQ(m_pDlg->m_HexRowList.GetCount(), 4);
    EXPECT_EQ(m_pDlg->m_nImageSize, 48);
    EXPECT_EQ(U8(m_pDlg->m_szNewVersFW), "3.4");
    EXPECT_EQ(U8(m_pDlg->m_szHexFileName), "temrin-3.4.hex");
    EXPECT_TRUE(Enabled(IDC_FW_START));
}

struct CFileFactsCase {
    const char* szName;
    const char* szVersion;
    const char* szUnit;
    const char* szShownVersion;
    const char* szShownUnit;
};

void PrintTo(const CFileFactsCase& x, std::ostream* pOut) {
    *pOut << x.szName << " (file version \"" << x.szVersion << "\", unit \"" << x.szUnit << "\")";
}

class FirmwareDialogFacts : public FirmwareDialog, public ::testing::WithParamInterface<CFileFactsCase> {};

TEST_P(FirmwareDialogFacts, AFileWithoutVersionOrUnitShowsPlaceholders) {
    const CFileFactsCase& xCase = GetParam();
    OpenLink();
    ASSERT_TRUE(m_pDlg->Create());
    PlanFile("fw.hex", MakeFirmwareText(xCase.szVersion, xCase.szUnit, 1));
    Click(IDC_FW_OPENHEX);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(Text(IDC_FW_NEWVERS), xCase.szShownVersion);
    EXPECT_EQ(Text(IDC_FW_TARGETUNIT), xCase.szShownUnit);
    EXPECT_EQ(U8(m_pDlg->m_szNewVersFW), xCase.szShownVersion);
    EXPECT_EQ(U8(m_pDlg->m_szTargetUnit), xCase.szShownUnit);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirmwareDialogFacts,
                         ::testing::Values(CFileFactsCase{"Both", "2.1", "Galvix", "2.1", "Galvix"},
                                           CFileFactsCase{"NoUnit", "2.1", "", "2.1", "?"},
                                           CFileFactsCase{"NoVersion", "", "Galvor", "?.?", "Galvor"}),
                         [](const ::testing::TestParamInfo<CFileFactsCase>& xInfo) {
                             return std::string(xInfo.param.szName);
                         });

TEST_F(FirmwareDialog, AConverterThatDoesNotAnswerShowsPlaceholders) {
    CSimSettings xSettings;
    xSettings.m_xDisabledCommands.insert(0x01);
    OpenLink(xSettings);
    ASSERT_TRUE(m_pDlg->Create());
    EXPECT_EQ(Text(IDC_FW_FWVERS), "?.?");
    EXPECT_EQ(Text(IDC_FW_SERNUM), "?");
    EXPECT_EQ(Text(IDC_FW_HWVERS), "?.?");
    EXPECT_EQ(Text(IDC_FW_STATUS), "Temrin converter isn't connected!");
    // Two tries of the firmware version; the others are not asked.
    EXPECT_EQ(m_pSim->CountRequests(0x48), 0);
    EXPECT_EQ(m_pSim->CountRequests(0x49), 0);
    // The buttons still follow the port.
    EXPECT_TRUE(Enabled(IDC_FW_OPENHEX));
    // Choosing a file leaves what the opening found out about the converter.
    PlanFile("fw.hex", MakeFirmwareText("3.4", "Temrin", 1));
    Click(IDC_FW_OPENHEX);
    EXPECT_EQ(Text(IDC_FW_STATUS), "Temrin converter isn't connected!");

    // One missing value is enough for the status line.
    m_pDlg->DestroyWindow();
    m_pSim->UpdateSettings([](CSimSettings& x) {
        x.m_xDisabledCommands.clear();
        x.m_xDisabledCommands.insert(0x49);
    });
    ASSERT_TRUE(m_pDlg->Create());
    EXPECT_EQ(Text(IDC_FW_FWVERS), "3.0");
    EXPECT_EQ(Text(IDC_FW_SERNUM), "00258");
    EXPECT_EQ(Text(IDC_FW_HWVERS), "?.?");
    EXPECT_EQ(Text(IDC_FW_STATUS), "Temrin converter isn't connected!");
}

TEST_F(FirmwareDialog, WithoutAnOpenPortNothingCanBeLoaded) {
    OpenLink();
    m_pLink->CloseCom();
    ASSERT_TRUE(m_pDlg->Create());
    EXPECT_FALSE(Enabled(IDC_FW_OPENHEX));
    EXPECT_FALSE(Enabled(IDC_FW_START));
    EXPECT_FALSE(Enabled(IDC_FW_STOP));
    EXPECT_EQ(Text(IDC_FW_STATUS), "Temrin converter isn't connected!");
}

TEST_F(FirmwareDialog, UploadStatesAndStop) {
    OpenLink();
    ASSERT_TRUE(m_pDlg->Create());
    PlanFile("fw.hex", MakeFirmwareText("3.4", "Temrin", 1));
    Click(IDC_FW_OPENHEX);

    m_pDlg->ShowUploadState(FW_STATE_UPLOADING, CString());
    EXPECT_EQ(Text(IDC_FW_STATUS), "New firmware is uploading...");
    EXPECT_FALSE(Enabled(IDC_FW_OPENHEX));
    EXPECT_FALSE(Enabled(IDC_FW_START));
    EXPECT_TRUE(Enabled(IDC_FW_STOP));

    m_pDlg->ShowUploadState(FW_STATE_SWITCHING, CString());
    EXPECT_EQ(Text(IDC_FW_STATUS), "Temrin is switching to bootloader...");
    EXPECT_FALSE(Enabled(IDC_FW_START));

    // Stop only clears the run flag.
    Click(IDC_FW_STOP);
    EXPECT_FALSE(m_pLink->m_bUploadRun);

    const struct {
        int nState;
        const char* szStatus;
    } s_xFinal[] = {{FW_STATE_NOT_UPLOADED, "New firmware isn\u00B4t uploaded!"},
                    {FW_STATE_UPLOADED, "New firmware is uploaded!"},
                    {FW_STATE_STOPPED, "Firmware uploading error - user BREAK!"}};
    for (const auto& xCase : s_xFinal) {
        m_pDlg->ShowUploadState(FW_STATE_UPLOADING, CString());
        m_pDlg->ShowUploadState(xCase.nState, CString(u"ignored"));
        EXPECT_EQ(Text(IDC_FW_STATUS), xCase.szStatus);
        EXPECT_TRUE(Enabled(IDC_FW_OPENHEX));
        EXPECT_TRUE(Enabled(IDC_FW_START));
        EXPECT_TRUE(Enabled(IDC_FW_STOP));
    }
    EXPECT_EQ(m_xBoxes.GetCount(), 0);

    // A failure tells its reason in a box; the final states wait before the buttons return.
    m_pDlg->m_nStateWaitMs = 300;
    auto tStart = std::chrono::steady_clock::now();
    m_pDlg->ShowUploadState(FW_STATE_FAILED, CString(u"Converter refused hex row n.2!"));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count(),
              300);
    EXPECT_EQ(Text(IDC_FW_STATUS), "Firmware uploading error!");
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Firmware uploading error.\nReason: Converter refused hex row n.2!\nTry again!");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Tavelin");
}

// A file that is replaced between the check and the load pass: the load pass fails.
class CFirmwareWithChangingFile : public CKNXFirmware {
public:
    using CKNXFirmware::CKNXFirmware;
    // Written over the file just before the load pass, when not empty.
    std::string m_szLoadText;

protected:
    BOOL LoadHexRows(const CString& szPath, CString* pszError) override {
        if (!m_szLoadText.empty()) std::ofstream(U8(szPath), std::ios::binary | std::ios::trunc) << m_szLoadText;
        return CKNXFirmware::LoadHexRows(szPath, pszError);
    }
};

// While there are no rows to send, Start is disabled and refused, whatever enabled it before;
// choosing a file clears the state of the upload before.
TEST_F(FirmwareDialog, WithoutRowsStartIsDisabledAndRefused) {
    OpenLink();
    auto pDlg = std::make_unique<CFirmwareWithChangingFile>(nullptr, m_pLink.get());
    CFirmwareWithChangingFile* pChanging = pDlg.get();
    m_pDlg = std::move(pDlg);
    m_pDlg->m_nStateWaitMs = 0;
    ASSERT_TRUE(m_pDlg->Create());
    PlanFile("good.hex", MakeFirmwareText("3.4", "Temrin", 2));
    Click(IDC_FW_OPENHEX);
    m_pDlg->ShowUploadState(FW_STATE_UPLOADED, CString());
    EXPECT_EQ(Text(IDC_FW_STATUS), "New firmware is uploaded!");
    EXPECT_TRUE(Enabled(IDC_FW_START));

    pChanging->m_szLoadText = ":10000000\r\n:00000001FF\r\n";
    PlanFile("changing.hex", MakeFirmwareText("3.5", "Temrin", 2));
    Click(IDC_FW_OPENHEX);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_NE(U8(m_xBoxes.GetAt(0).szText).find("loading error!"), std::string::npos);
    EXPECT_EQ(m_pDlg->m_HexRowList.GetCount(), 0);
    EXPECT_EQ(Text(IDC_FW_HEXFILE), "no HEX file open");
    EXPECT_EQ(Text(IDC_FW_STATUS), "-");
    EXPECT_FALSE(Enabled(IDC_FW_START));
    EXPECT_FALSE(Enabled(IDC_FW_STOP));
    EXPECT_TRUE(Enabled(IDC_FW_OPENHEX));

    // Reached all the same, Start asks nothing and leaves the converter alone.
    m_pSim->ClearLog();
    m_pDlg->StartUpload();
    EXPECT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(m_pSim->CountRequests(), 0);
    EXPECT_FALSE(m_pDlg->IsUploading());
    EXPECT_EQ(Text(IDC_FW_STATUS), "-");

    // A final state brings back the buttons, but not Start without rows.
    m_pDlg->ShowUploadState(FW_STATE_NOT_UPLOADED, CString());
    EXPECT_TRUE(Enabled(IDC_FW_OPENHEX));
    EXPECT_FALSE(Enabled(IDC_FW_START));

    // A file that loads makes Start usable again.
    pChanging->m_szLoadText.clear();
    PlanFile("next.hex", MakeFirmwareText("3.5", "Temrin", 2));
    Click(IDC_FW_OPENHEX);
    EXPECT_EQ(m_pDlg->m_HexRowList.GetCount(), 3);
    EXPECT_TRUE(Enabled(IDC_FW_START));
    EXPECT_TRUE(Enabled(IDC_FW_STOP));
}

}  // namespace
