// The main dialog's port and settings commands against the simulator: COM and network
// open and close, Rescan, Power, Detect, Info, Apply and the firmware dialog's menu command.
#include "app/AddrTreeDlg.h"

#include "platform/MessageBoxScript.h"
#include "platform/qt/MenuBar.h"
#include "platform/qt/WindowText.h"
#include "app/FirmwareDlg.h"
#include "link/KnxComControl.h"
#include "res/Resource.h"
#include "tests/app/AppTestKit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Reads a control's text by id, converted to UTF-8.
std::string Text(const CAddrTreeDlg& xDlg, int nId) { return U8(xDlg.GetDlgItemText(nId)); }

// Clicks a button as the user would. QPushButton::click does nothing on a disabled button, so the
// assertion makes a silent no-op fail the test instead.
void Click(CAddrTreeDlg& xDlg, int nId) {
    QPushButton* pButton = xDlg.GetDlgItemAs<QPushButton>(nId);
    ASSERT_NE(pButton, nullptr);
    ASSERT_TRUE(pButton->isEnabled()) << nId;
    pButton->click();
}

// A command as the routing table receives it, also for a disabled control.
void Command(CAddrTreeDlg& xDlg, int nId, int nCode = BN_CLICKED) {
    // Sends the command synchronously through the dialog's routing even when the control is
    // disabled; this reaches handlers a user could not reach with a click.
    xDlg.SendMessage(WM_COMMAND, MAKEWPARAM(nId, nCode), 0);
}

// Counts how many requests with this command code reached the simulator since its log was last
// cleared.
int CountCommand(const CConverterSim& xSim, int nCommand) { return xSim.CountRequests(nCommand); }

// Milliseconds elapsed since tStart on the steady clock, used to check the converter's start-up
// waits.
long long MsSince(std::chrono::steady_clock::time_point tStart) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
}

// Fixture that owns the message-box script and the dialog. m_xBoxes is declared first, so it
// exists before the dialog is created and is destroyed after it.
class PortCommands : public CAppTest {
protected:
    // The simulator on COM1 and the main dialog opened on it.
    void OpenOnCom1(const CSimSettings& xSettings = CSimSettings()) {
        // Links the simulator as COM1 before the dialog exists, so the construction-time scan
        // finds it.
        StartConverter(xSettings, 1);
        CreateDialog();
        ASSERT_NE(Dlg().m_pKnxComControl, nullptr);
        ASSERT_TRUE(Dlg().m_pKnxComControl->m_bComOpened);
        // A start-up that opens COM1 shows no message box.
        ASSERT_EQ(m_xBoxes.GetCount(), 0);
    }

    // The dialog scans the ports when it is constructed: after the simulator was linked.
    void CreateDialog() {
        // Created on the heap so each test decides when construction happens, after any simulator
        // it needs is linked.
        m_pDlg = std::make_unique<CAddrTreeDlg>();
        ASSERT_TRUE(m_pDlg->Create());
    }
    CAddrTreeDlg& Dlg() { return *m_pDlg; }

    CMessageBoxScript m_xBoxes;
    std::unique_ptr<CAddrTreeDlg> m_pDlg;
};

// Closing the COM port must drop the link and the firmware dialog together; reopening must create
// both again, already wired to each other.
TEST_F(PortCommands, ComCloseAndOpenReplaceTheLinkAndTheFirmwareDialogTogether) {
    CSimSettings xSettings;
    xSettings.m_nFWVersion = 0x0205;
    xSettings.m_nSlotCount = 700;
    OpenOnCom1(xSettings);
    // The firmware dialog shares the main dialog's link and keeps a back-pointer to the main
    // dialog.
    ASSERT_NE(Dlg().m_pKNXFirmware, nullptr);
    EXPECT_EQ(Dlg().m_pKNXFirmware->m_pKnxComControl, Dlg().m_pKnxComControl);
    EXPECT_EQ(Dlg().m_pKNXFirmware->m_pAddrTreeDlg, &Dlg());

    // Closing resets every converter value to -1. The supported maximum stays at 1000.
    Click(Dlg(), IDC_BTN_COMCLOSE);
    EXPECT_EQ(Dlg().m_pKnxComControl, nullptr);
    EXPECT_EQ(Dlg().m_pKNXFirmware, nullptr);
    EXPECT_EQ(Dlg().m_nFWVers, -1);
    EXPECT_EQ(Dlg().m_nAddrCount, -1);
    EXPECT_EQ(Dlg().m_nPortSpeed, -1);
    EXPECT_EQ(Dlg().m_nSpontTransfer, -1);
    EXPECT_EQ(Dlg().m_nMaxAddrCount, 1000);
    EXPECT_EQ(Text(Dlg(), IDC_EDIT_FWVERS), "no port opened");
    EXPECT_EQ(Text(Dlg(), IDC_EDIT_NUMOFADDR), "? (max.supp. 1000)");
    EXPECT_TRUE(Dlg().m_BtnComOpen->isEnabled());
    EXPECT_FALSE(Dlg().m_BtnComClose->isEnabled());
    EXPECT_FALSE(Dlg().m_BtnSend->isEnabled());

    // Rescan lists the port that is free again.
    Click(Dlg(), IDC_BTN_RESCAN);
    ASSERT_GE(Dlg().m_ComboComPort->count(), 1);
    EXPECT_EQ(Dlg().m_ComboComPort->itemText(0).toStdString(), "COM1");

    // An empty port text opens "com1"; the converter gets its 800 ms after the open.
    ::SetWindowText(Dlg().m_ComboComPort, CString());
    m_pSim->ClearLog();
    auto tStart = std::chrono::steady_clock::now();
    Click(Dlg(), IDC_BTN_COMOPEN);
    EXPECT_GE(MsSince(tStart), 800);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    ASSERT_NE(Dlg().m_pKnxComControl, nullptr);
    EXPECT_TRUE(Dlg().m_pKnxComControl->m_bComOpened);
    EXPECT_EQ(U8(Dlg().m_pKnxComControl->m_szComPort), "com1");
    ASSERT_NE(Dlg().m_pKNXFirmware, nullptr);
    EXPECT_EQ(Dlg().m_pKNXFirmware->m_pKnxComControl, Dlg().m_pKnxComControl);
    EXPECT_EQ(Text(Dlg(), IDC_EDIT_FWVERS), "2.5");
    EXPECT_EQ(Text(Dlg(), IDC_EDIT_NUMOFADDR), "700 (max.supp. 1000)");
    EXPECT_EQ(Dlg().m_nPortSpeed, 19200);
    EXPECT_FALSE(Dlg().m_BtnComOpen->isEnabled());
    EXPECT_TRUE(Dlg().m_BtnComClose->isEnabled());
    // The first request came only after the wait.
    ASSERT_GT(m_pSim->CountRequests(), 0);
    EXPECT_GE(
        std::chrono::duration_cast<std::chrono::milliseconds>(m_pSim->GetLog().front().m_tFirstByte - tStart).count(),
        800);
}

// A failed open on COM5 must still replace the working COM1 link with a closed one, and that
// closed link must release COM1.
TEST_F(PortCommands, AFailedComOpenKeepsAClosedLinkAndASecondOpenReplacesIt) {
    OpenOnCom1();
    ::SetWindowText(Dlg().m_ComboComPort, u"COM5");
    // The open button is disabled while a port is open; the command itself replaces the link.
    Command(Dlg(), IDC_BTN_COMOPEN);
    ASSERT_GE(m_xBoxes.GetCount(), 2);  // the link's own box, then ours
    CMessageBoxShown xLast = m_xBoxes.GetLast();
    EXPECT_EQ(U8(xLast.szText), "Failed to open serial port COM5!");
    EXPECT_EQ(U8(xLast.szCaption), "Tavelin");
    EXPECT_EQ(xLast.nType & MB_ICONMASK, MB_ICONERROR);
    // A new link for COM5 took the place of the one on COM1, and the firmware dialog follows it.
    ASSERT_NE(Dlg().m_pKnxComControl, nullptr);
    EXPECT_EQ(U8(Dlg().m_pKnxComControl->m_szComPort), "COM5");
    EXPECT_FALSE(Dlg().m_pKnxComControl->m_bComOpened);
    ASSERT_NE(Dlg().m_pKNXFirmware, nullptr);
    EXPECT_EQ(Dlg().m_pKNXFirmware->m_pKnxComControl, Dlg().m_pKnxComControl);
    EXPECT_EQ(Dlg().m_nFWVers, -1);
    EXPECT_EQ(Dlg().m_nPortSpeed, -1);
    EXPECT_TRUE(Dlg().m_BtnComOpen->isEnabled());

    // Info names the kind of the closed link and forgets the converter's values.
    m_xBoxes.Clear();
    // Info with a closed link shows one error box and no converter data.
    Click(Dlg(), IDC_BTN_INFO);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Failed to retrieve info, serial port port not opened!");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType & MB_ICONMASK, MB_ICONERROR);

    // The old link let go of COM1: it opens again.
    m_xBoxes.Clear();
    ::SetWindowText(Dlg().m_ComboComPort, u"COM1");
    Click(Dlg(), IDC_BTN_COMOPEN);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_TRUE(Dlg().m_pKnxComControl->m_bComOpened);
    EXPECT_EQ(Dlg().m_nFWVers, 0x0300);
}

// Walks a network link through open, Info, Apply, firmware upload and close, then repeats those
// commands with no link at all.
TEST_F(PortCommands, NetworkOpenInfoApplyAndClose) {
    CSimSettings xSettings;
    xSettings.m_nHWVersion = 0x0203;
    xSettings.m_nSerialNumber = 4660;
    xSettings.m_nSlotCount = 900;
    xSettings.m_bSorted = true;
    OpenOnCom1(xSettings);
    std::string szError;
    // The TCP port actually used is read back from GetTcpPort for the address text.
    ASSERT_TRUE(m_pSim->StartTcp(0, &szError)) << szError;
    // COM is closed first because the network open button is enabled only while no link is open.
    Click(Dlg(), IDC_BTN_COMCLOSE);

    CString szAddress;
    // The address text takes the form host:port.
    szAddress.Format(u"127.0.0.1:%i", m_pSim->GetTcpPort());
    ::SetWindowText(Dlg().m_EditIP, szAddress);
    Click(Dlg(), IDC_BTN_NETOPEN);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    ASSERT_NE(Dlg().m_pKnxComControl, nullptr);
    ASSERT_NE(Dlg().m_pKNXFirmware, nullptr);
    EXPECT_TRUE(Dlg().m_pKnxComControl->m_bNetOpened);
    EXPECT_TRUE(Dlg().m_pKnxComControl->m_bNet);
    EXPECT_EQ(Dlg().m_nFWVers, 0x0300);
    EXPECT_EQ(Text(Dlg(), IDC_EDIT_NUMOFADDR), "900 (max.supp. 1000)");
    EXPECT_TRUE(Dlg().m_BtnNetClose->isEnabled());
    EXPECT_FALSE(Dlg().m_BtnNetOpen->isEnabled());
    // The COM close button stays off because this link is a network one.
    EXPECT_FALSE(Dlg().m_BtnComClose->isEnabled());

    // The Info text lists the hardware 0x0203 as "2.3" and the serial 4660 zero-padded to "04660".
    // The speed is still reported for a network link.
    Click(Dlg(), IDC_BTN_INFO);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    CString szWant;
    szWant.Format(
        u"Net port: 127.0.0.1:%i (opened)\n\nFirmware version:\t3.0\nHardware version:\t2.3\nSerial number:\t04660\n"
        u"Num. of address:\t900 (max supported: 1000)\nCOM port speed:\t19200 b/s\nSpontan. transfer:\tno\n"
        u"Addresses sorted:\tyes\n",
        m_pSim->GetTcpPort());
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), U8(szWant));
    EXPECT_EQ(m_xBoxes.GetAt(0).nType & MB_ICONMASK, MB_ICONINFORMATION);

    // Apply over the network writes only the spontaneous-transfer switch.
    m_xBoxes.Clear();
    m_pSim->ClearLog();
    Dlg().m_CheckSpontTransfer->click();
    EXPECT_TRUE(Dlg().m_pKnxComControl->m_bParamsChanged);
    Dlg().m_ComboPortSpeed->setCurrentIndex(1);
    Click(Dlg(), IDC_BTN_APPLY);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_TRUE(m_pSim->GetSettings().m_bSpontaneous);
    EXPECT_EQ(m_pSim->GetSettings().m_nPortSpeed, 19200);
    // Over the network only the switch is written: no request with code 0x45 and one with 0x47.
    // The simulator's speed stays at 19200.
    EXPECT_EQ(CountCommand(*m_pSim, 0x45), 0);
    EXPECT_EQ(CountCommand(*m_pSim, 0x47), 1);
    EXPECT_EQ(Dlg().m_nSpontTransfer, 1);
    EXPECT_FALSE(Dlg().m_pKnxComControl->m_bParamsChanged);
    EXPECT_FALSE(Dlg().m_BtnApply->isEnabled());

    // The firmware upload needs a COM port.
    FindMenuItem(Dlg().GetMenu(), ID_TOOLS_UPLOADFIRMWARE)->trigger();
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Any serial port isn't opened!");

    // Network close clears both pointers and the converter values, just as COM close does.
    Click(Dlg(), IDC_BTN_NETCLOSE);
    EXPECT_EQ(Dlg().m_pKnxComControl, nullptr);
    EXPECT_EQ(Dlg().m_pKNXFirmware, nullptr);
    EXPECT_EQ(Dlg().m_nFWVers, -1);
    EXPECT_EQ(Text(Dlg(), IDC_EDIT_FWVERS), "no port opened");
    EXPECT_TRUE(Dlg().m_BtnNetOpen->isEnabled());

    // Without any link.
    m_xBoxes.Clear();
    Click(Dlg(), IDC_BTN_INFO);
    Command(Dlg(), IDC_BTN_APPLY);
    FindMenuItem(Dlg().GetMenu(), ID_TOOLS_UPLOADFIRMWARE)->trigger();
    ASSERT_EQ(m_xBoxes.GetCount(), 3);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Failed to retrieve info, any port not opened!");
    EXPECT_EQ(U8(m_xBoxes.GetAt(1).szText), "Can't apply, port closed!");
    EXPECT_EQ(m_xBoxes.GetAt(1).nType & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(U8(m_xBoxes.GetAt(2).szText), "Any serial port isn't opened!");
}

// One failed network-open case: the text typed into the address edit and the exact box text
// expected.
struct CNetTextCase {
    const char* szName;
    const char16_t* szText;
    const char* szBox;
};

void PrintTo(const CNetTextCase& x, std::ostream* pOut) {
    *pOut << x.szName << " (address \"" << QString::fromUtf16(x.szText).toStdString() << "\")";
}

// Combines the port-command fixture with one CNetTextCase per instance.
class PortCommandsNetText : public PortCommands, public ::testing::WithParamInterface<CNetTextCase> {};

// The user's address text: the default port, and texts that are refused before any attempt.
TEST_P(PortCommandsNetText, AFailedNetworkOpenNamesHostAndPort) {
    const CNetTextCase& xCase = GetParam();
    // No simulator is linked, so start-up shows its port error box; the box list is cleared so
    // only the network open's boxes are counted.
    CreateDialog();
    m_xBoxes.Clear();
    ::SetWindowText(Dlg().m_EditIP, xCase.szText);
    Command(Dlg(), IDC_BTN_NETOPEN);
    ASSERT_GE(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetLast().szText), xCase.szBox);
    EXPECT_EQ(m_xBoxes.GetLast().nType & MB_ICONMASK, MB_ICONERROR);
    // Even after the failure a network link object exists, not opened, and the firmware dialog is
    // created for it.
    ASSERT_NE(Dlg().m_pKnxComControl, nullptr);
    EXPECT_FALSE(Dlg().m_pKnxComControl->m_bNetOpened);
    EXPECT_TRUE(Dlg().m_pKnxComControl->m_bNet);
    EXPECT_NE(Dlg().m_pKNXFirmware, nullptr);
    EXPECT_EQ(Text(Dlg(), IDC_EDIT_FWVERS), "no port opened");
    EXPECT_TRUE(Dlg().m_BtnNetOpen->isEnabled());
}

// A host without a port gets 23. Port 70000 is shown as 0. A text without a host, or an empty
// text, shows an empty host with port 23.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortCommandsNetText,
    ::testing::Values(CNetTextCase{"DefaultPort", u"127.0.0.1", "Failed to open IP address 127.0.0.1:23!"},
                      CNetTextCase{"PortOutOfRange", u"127.0.0.1:70000", "Failed to open IP address 127.0.0.1:0!"},
                      CNetTextCase{"NoHost", u":4000", "Failed to open IP address :23!"},
                      CNetTextCase{"Empty", u"", "Failed to open IP address :23!"}),
    [](const ::testing::TestParamInfo<CNetTextCase>& xInfo) { return std::string(xInfo.param.szName); });

// With firmware 0x0109 the supported maximum drops to 250, below the simulator's 1000 slots. The
// hardware and serial lines show the simulator's defaults.
TEST_F(PortCommands, InfoOnTheComPortAndWithASilentConverter) {
    CSimSettings xSettings;
    xSettings.m_nFWVersion = 0x0109;
    xSettings.m_bSpontaneous = true;
    OpenOnCom1(xSettings);
    Click(Dlg(), IDC_BTN_INFO);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "COM port: COM1 (opened)\n\nFirmware version:\t1.9\nHardware version:\t1.1\nSerial number:\t00258\n"
              "Num. of address:\t1000 (max supported: 250)\nCOM port speed:\t19200 b/s\nSpontan. transfer:\tyes\n"
              "Addresses sorted:\tno\n");
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Tavelin");

    m_xBoxes.Clear();
    // When the converter stops answering, Info shows an error box and the firmware output falls
    // back to its "?.?" placeholder.
    m_pSim->UpdateSettings([](CSimSettings& x) { x.m_xDisabledCommands.insert(0x01); });
    Click(Dlg(), IDC_BTN_INFO);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Temrin converter not connected!");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(Dlg().m_nFWVers, -1);
    EXPECT_EQ(Text(Dlg(), IDC_EDIT_FWVERS), "?.?");
}

// Apply writes the speed and the switch over COM, and afterwards the PC side must follow the new
// speed.
TEST_F(PortCommands, ApplyWritesTheSpeedAndTheSwitchAndThePcSideFollows) {
    OpenOnCom1();
    EXPECT_FALSE(Dlg().m_BtnApply->isEnabled());

    // The user's choices mark the settings as pending.
    Dlg().m_ComboPortSpeed->setCurrentIndex(1);
    emit Dlg().m_ComboPortSpeed->activated(1);
    EXPECT_TRUE(Dlg().m_pKnxComControl->m_bParamsChanged);
    EXPECT_TRUE(Dlg().m_BtnApply->isEnabled());
    Dlg().m_CheckSpontTransfer->click();
    ASSERT_TRUE(Dlg().m_CheckSpontTransfer->isChecked());

    Click(Dlg(), IDC_BTN_APPLY);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    // The converter takes the new speed only after its reply has gone out at the old one.
    ASSERT_TRUE(m_pSim->WaitForHandled(5000));
    EXPECT_EQ(m_pSim->GetSettings().m_nPortSpeed, 38400);
    EXPECT_TRUE(m_pSim->GetSettings().m_bSpontaneous);
    EXPECT_EQ(Dlg().m_nPortSpeed, 38400);
    EXPECT_EQ(Dlg().m_nSpontTransfer, 1);
    EXPECT_FALSE(Dlg().m_pKnxComControl->m_bParamsChanged);
    EXPECT_FALSE(Dlg().m_BtnApply->isEnabled());
    EXPECT_EQ(Dlg().m_ComboPortSpeed->currentIndex(), 1);
    // The PC side is at 38400 b/s now: the converter still answers.
    m_pSim->ClearLog();
    EXPECT_TRUE(Dlg().ReadConverterInfo());
    // The next request goes out at 38400 b/s, so the PC side switched too.
    EXPECT_EQ(m_pSim->GetLog().back().m_nLineSpeed, 38400);

    // An unchanged speed is written to the converter but the PC side stays.
    m_pSim->ClearLog();
    // Nothing is pending, so Apply is disabled and is sent as a command. The speed is written once
    // more while the PC side keeps 38400.
    Command(Dlg(), IDC_BTN_APPLY);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(CountCommand(*m_pSim, 0x45), 1);
    EXPECT_EQ(Dlg().m_nPortSpeed, 38400);

    // Detect finds the converter at 38400 b/s.
    Dlg().m_nPortSpeed = -1;
    Click(Dlg(), IDC_BTN_DETECT);
    EXPECT_EQ(Dlg().m_nPortSpeed, 38400);
    EXPECT_EQ(Dlg().m_ComboPortSpeed->currentIndex(), 1);

    // A write that fails keeps the settings pending; the other's value is taken.
    m_pSim->UpdateSettings([](CSimSettings& x) { x.m_xDisabledCommands.insert(0x45); });
    Dlg().m_CheckSpontTransfer->click();
    ASSERT_FALSE(Dlg().m_CheckSpontTransfer->isChecked());
    Click(Dlg(), IDC_BTN_APPLY);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Can't apply, writting error!");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_TRUE(Dlg().m_pKnxComControl->m_bParamsChanged);
    EXPECT_TRUE(Dlg().m_BtnApply->isEnabled());
    EXPECT_EQ(Dlg().m_nSpontTransfer, 0);
    EXPECT_FALSE(m_pSim->GetSettings().m_bSpontaneous);
}

TEST_F(PortCommands, PowerOffOnlyClearsTheLineAndPowerOnReadsTheConverterAgain) {
    OpenOnCom1();
    // Without a link nothing happens.
    Click(Dlg(), IDC_BTN_COMCLOSE);
    Command(Dlg(), IDC_CHECK_POWER);
    EXPECT_FALSE(Dlg().m_bPowerOn);
    Command(Dlg(), IDC_BTN_COMOPEN);
    ASSERT_TRUE(Dlg().m_pKnxComControl->m_bComOpened);

    m_pSim->ClearLog();
    auto tStart = std::chrono::steady_clock::now();
    // Power on triggers one detection wait of at least 1600 ms at 19200 b/s, followed by a full
    // read that includes command 0x4C.
    Dlg().m_CheckPower->click();
    EXPECT_TRUE(Dlg().m_bPowerOn);
    // Switched on: detection waits for the converter to start, then everything is read.
    EXPECT_GE(MsSince(tStart), 1600);
    EXPECT_EQ(Dlg().m_nPortSpeed, 19200);
    EXPECT_EQ(Dlg().m_nFWVers, 0x0300);
    EXPECT_GE(CountCommand(*m_pSim, 0x4C), 1);

    m_pSim->ClearLog();
    // Power off sends no request to the converter and shows no box.
    Dlg().m_CheckPower->click();
    EXPECT_FALSE(Dlg().m_bPowerOn);
    EXPECT_EQ(m_pSim->CountRequests(), 0);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
}

TEST_F(PortCommands, UploadFirmwareRunsTheFirmwareDialogOnAnOpenComPort) {
    OpenOnCom1();
    bool bRan = false;
    // The callback runs while the firmware dialog is modal. It checks the dialog's title and
    // closes it with IDOK so that trigger returns; bRan proves it ran.
    WhenRunning([&] {
        QWidget* pWindow = QApplication::activeModalWidget();
        ASSERT_NE(pWindow, nullptr);
        bRan = true;
        EXPECT_EQ(pWindow->windowTitle().toStdString(), "Temrin upload firmware");
        ASSERT_NE(Dlg().m_pKNXFirmware->GetWindowWidget(), nullptr);
        Dlg().m_pKNXFirmware->EndDialog(IDOK);
    });
    FindMenuItem(Dlg().GetMenu(), ID_TOOLS_UPLOADFIRMWARE)->trigger();
    EXPECT_TRUE(bRan);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    // Once the dialog has ended, its window widget is gone.
    EXPECT_EQ(Dlg().m_pKNXFirmware->GetWindowWidget(), nullptr);
}

}  // namespace
