// The main dialog at start-up: the port it opens, the converter's information, the control
// states, the lists and the new tree.
#include "app/AddrTreeDlg.h"

#include "platform/MessageBoxScript.h"
#include "platform/qt/WindowText.h"
#include "link/KnxComControl.h"
#include "res/Resource.h"
#include "tests/app/AppTestKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads a control's text by its resource id and converts it to UTF-8, so each check below compares
// against a plain narrow literal.
std::string Text(const CAddrTreeDlg& xDlg, int nId) { return U8(xDlg.GetDlgItemText(nId)); }

// Collects every entry of the combo box in display order, so a whole list can be compared against
// one vector literal at once.
std::vector<std::string> Items(QComboBox* pCombo) {
    std::vector<std::string> xItems;
    for (int i = 0; i < pCombo->count(); ++i) xItems.push_back(pCombo->itemText(i).toStdString());
    return xItems;
}

// The controls whose state follows the link, and some that never change.
const int s_anStateIds[] = {IDC_BTN_COMOPEN,    IDC_BTN_RESCAN,          IDC_COMBO_COMPORT,      IDC_BTN_NETOPEN,
                            IDC_EDIT_IP,        IDC_BTN_COMCLOSE,        IDC_STATIC_PORTSPEED,   IDC_COMBO_PORTSPEED,
                            IDC_BTN_NETCLOSE,   IDC_CHECK_SPONTTRANSFER, IDC_BTN_SEND,           IDC_BTN_RECEIVE,
                            IDC_CHECK_POWER,    IDC_BTN_APPLY,           IDC_BTN_DETECT,         IDC_BTN_INFO,
                            IDC_BTN_NEWADDRESS, IDC_BTN_REMOVE,          IDC_BTN_CHANGEPHYSADDR, IDC_ADDRTREE};

// Reads the enabled flag of each id in s_anStateIds. The result is a map, so comparing it with
// ExpectedStates does not depend on order, and a mismatch prints the id that differs.
std::map<int, bool> States(const CAddrTreeDlg& xDlg) {
    std::map<int, bool> xStates;
    for (int nId : s_anStateIds) xStates[nId] = xDlg.GetDlgItem(nId)->isEnabled();
    return xStates;
}

// Port controls are enabled only while no link is open. Close and speed controls follow the link's
// kind. Apply needs an open link and pending settings. The last six entries are enabled in every
// case. For example, (true, false, false) gives COMOPEN false, COMCLOSE true, NETCLOSE false, SEND
// true and APPLY false.
std::map<int, bool> ExpectedStates(bool bCom, bool bNet, bool bParamsChanged) {
    bool bOpen = bCom || bNet;
    return {{IDC_BTN_COMOPEN, !bOpen},      {IDC_BTN_RESCAN, !bOpen},
            {IDC_COMBO_COMPORT, !bOpen},    {IDC_BTN_NETOPEN, !bOpen},
            {IDC_EDIT_IP, !bOpen},          {IDC_BTN_COMCLOSE, bCom},
            {IDC_STATIC_PORTSPEED, bCom},   {IDC_COMBO_PORTSPEED, bCom},
            {IDC_BTN_NETCLOSE, bNet},       {IDC_CHECK_SPONTTRANSFER, bOpen},
            {IDC_BTN_SEND, bOpen},          {IDC_BTN_RECEIVE, bOpen},
            {IDC_CHECK_POWER, bOpen},       {IDC_BTN_APPLY, bOpen && bParamsChanged},
            {IDC_BTN_DETECT, true},         {IDC_BTN_INFO, true},
            {IDC_BTN_NEWADDRESS, true},     {IDC_BTN_REMOVE, true},
            {IDC_BTN_CHANGEPHYSADDR, true}, {IDC_ADDRTREE, true}};
}

using MainDialog = CAppTest;

// Shows the full start-up path with a converter on COM1: the port list, the port that gets opened,
// the converter's values in the outputs, and the control states.
TEST_F(MainDialog, StartsOnTheFirstConverterPortAndShowsItsInformation) {
    CSimSettings xSettings;
    // Firmware 0x0205 shows as "2.5": the high byte becomes the major number and the low byte the
    // minor one.
    xSettings.m_nFWVersion = 0x0205;
    xSettings.m_nSlotCount = 800;
    xSettings.m_bSpontaneous = true;
    // The second argument picks the port number the simulator is linked to, so this converter
    // appears as COM1.
    StartConverter(xSettings, 1);
    // A second converter further up the list is listed but not opened.
    CConverterSim xOther;
    ASSERT_TRUE(xOther.StartPty());
    m_xPorts.LinkCom(3, xOther.GetPtyPath());

    CMessageBoxScript xBoxes;
    CAddrTreeDlg xDlg;
    ASSERT_TRUE(xDlg.Create());
    // Start-up with an openable port raises no message box at all.
    EXPECT_EQ(xBoxes.GetCount(), 0);

    EXPECT_EQ(U8(xDlg.GetWindowText()), "Tavelin v.1.4.4.1 x64");
    EXPECT_EQ(Items(xDlg.m_ComboComPort), (std::vector<std::string>{"COM1", "COM3"}));
    EXPECT_EQ(Text(xDlg, IDC_COMBO_COMPORT), "COM1");
    ASSERT_TRUE(xDlg.m_pKnxComControl->m_bComOpened);
    EXPECT_EQ(U8(xDlg.m_pKnxComControl->m_szComPort), "COM1");
    EXPECT_EQ(xOther.CountRequests(), 0);

    EXPECT_EQ(Text(xDlg, IDC_EDIT_FWVERS), "2.5");
    // The first number is the converter's slot count (800). The second is the maximum that
    // firmware 2.5 supports.
    EXPECT_EQ(Text(xDlg, IDC_EDIT_NUMOFADDR), "800 (max.supp. 1000)");
    // Index 0 is 19200 b/s, the speed the simulator runs at by default.
    EXPECT_EQ(Items(xDlg.m_ComboPortSpeed), (std::vector<std::string>{"19200 b/s", "38400 b/s"}));
    EXPECT_EQ(xDlg.m_ComboPortSpeed->currentIndex(), 0);
    EXPECT_TRUE(xDlg.m_CheckSpontTransfer->isChecked());
    EXPECT_EQ(Text(xDlg, IDC_EDIT_ADDRCOUNT), "0 / 800");
    EXPECT_EQ(xDlg.m_nFWVers, 0x0205);
    EXPECT_EQ(xDlg.m_nPortSpeed, 19200);
    // 1 means the switch is on. Elsewhere 0 means off and -1 means unknown or not read.
    EXPECT_EQ(xDlg.m_nSpontTransfer, 1);
    EXPECT_EQ(States(xDlg), ExpectedStates(true, false, false));

    // The new tree and the other lists.
    EXPECT_EQ(U8(xDlg.GetTreeName()), "Group Addresses");
    // The new tree holds exactly one item.
    EXPECT_EQ(xDlg.m_Tree->GetCount(), 1u);
    EXPECT_EQ(Text(xDlg, IDC_EDIT_PHYSADDR), "15.15.255");
    EXPECT_FALSE(xDlg.m_bModified);
    // Fifteen EIS entries; the first, fifth and last are checked by text, and the first is
    // preselected.
    ASSERT_EQ(xDlg.m_ComboEis->count(), 15);
    EXPECT_EQ(xDlg.m_ComboEis->itemText(0).toStdString(), "EIS1: switch");
    EXPECT_EQ(xDlg.m_ComboEis->itemText(4).toStdString(), "EIS5: value (EIB-Float)");
    EXPECT_EQ(xDlg.m_ComboEis->itemText(14).toStdString(), "EIS15: 14 ASCII character");
    EXPECT_EQ(xDlg.m_ComboEis->currentIndex(), 0);
    EXPECT_FALSE(xDlg.m_EditIP->text().isEmpty());
    EXPECT_FALSE(xDlg.m_CheckPower->isChecked());

    // The widget is shown and its events processed so that it is laid out and painted before the
    // picture is taken.
    xDlg.GetWindowWidget()->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(SavePicture(xDlg.GetWindowWidget(), "main-dialog.png"));

    // Apply follows the pending-settings flag when command 1083 comes.
    xDlg.m_pKnxComControl->m_bParamsChanged = TRUE;
    EXPECT_TRUE(xDlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_CMD_ENABLECONTROLS, BN_CLICKED), 0));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(States(xDlg), ExpectedStates(true, false, true));

    // A port that this program holds open is not offered again.
    xDlg.FillComPortList();
    EXPECT_EQ(Items(xDlg.m_ComboComPort), (std::vector<std::string>{"COM3"}));
}

// No simulator is started here, so the first port the dialog tries cannot be opened.
TEST_F(MainDialog, WithoutAnOpenablePortComesUpWithThePortControlsOnly) {
    CMessageBoxScript xBoxes;
    CAddrTreeDlg xDlg;
    ASSERT_TRUE(xDlg.Create());

    // Exactly one error box appears. It names "com1", the port text the dialog falls back to.
    ASSERT_EQ(xBoxes.GetCount(), 1);
    CMessageBoxShown xBox = xBoxes.GetAt(0);
    EXPECT_EQ(U8(xBox.szCaption), "Tavelin");
    EXPECT_EQ(xBox.nType & MB_ICONMASK, MB_ICONERROR);
    EXPECT_NE(xBox.szText.Find(u"com1"), -1) << U8(xBox.szText);

    // The list is empty, but the combo's edit text keeps the port that was tried.
    EXPECT_EQ(xDlg.m_ComboComPort->count(), 0);
    EXPECT_EQ(Text(xDlg, IDC_COMBO_COMPORT), "com1");
    EXPECT_FALSE(xDlg.m_pKnxComControl->m_bComOpened);
    EXPECT_EQ(Text(xDlg, IDC_EDIT_FWVERS), "no port opened");
    EXPECT_EQ(Text(xDlg, IDC_EDIT_NUMOFADDR), "? (max.supp. 1000)");
    // With no converter the speed combo has no selection (-1) and shows "?" as its text.
    EXPECT_EQ(xDlg.m_ComboPortSpeed->currentIndex(), -1);
    EXPECT_EQ(Text(xDlg, IDC_COMBO_PORTSPEED), "?");
    EXPECT_FALSE(xDlg.m_CheckSpontTransfer->isChecked());
    EXPECT_EQ(Text(xDlg, IDC_EDIT_ADDRCOUNT), "0 / ?");
    // Each converter value reads -1, meaning unknown.
    EXPECT_EQ(xDlg.m_nFWVers, -1);
    EXPECT_EQ(xDlg.m_nAddrCount, -1);
    EXPECT_EQ(xDlg.m_nPortSpeed, -1);
    EXPECT_EQ(xDlg.m_nSpontTransfer, -1);
    EXPECT_EQ(States(xDlg), ExpectedStates(false, false, false));
    // Pending settings do not enable Apply without a port.
    xDlg.m_pKnxComControl->m_bParamsChanged = TRUE;
    // EnableControls is called directly rather than through the posted command; Apply stays off
    // because no link is open.
    xDlg.EnableControls();
    EXPECT_FALSE(xDlg.m_BtnApply->isEnabled());
}

// One speed-detection case: the firmware and line speed the simulator runs with, whether it
// answers the slot-count query, and the combo index and two output texts expected.
struct CSpeedCase {
    const char* szName;
    int nFWVersion;
    int nSpeed;
    bool bAnswersSlotCount;
    int nExpectedIndex;
    const char* szFWText;
    const char* szSlotsText;
};

// gtest prints the parameter with this in failure messages. The firmware appears in hex with its
// prefix, e.g. 0x109 for 0x0109.
void PrintTo(const CSpeedCase& x, std::ostream* pOut) {
    std::ostringstream xOut;
    xOut << x.szName << " (converter firmware " << std::hex << std::showbase << x.nFWVersion << std::dec << " at "
         << x.nSpeed << " b/s, " << (x.bAnswersSlotCount ? "tells" : "silent to") << " the slot count)";
    *pOut << xOut.str();
}

class MainDialogSpeed : public CAppTest, public ::testing::WithParamInterface<CSpeedCase> {};

// Starts the simulator at the case's speed on COM2 and checks what the dialog detects and shows at
// start-up.
TEST_P(MainDialogSpeed, DetectsTheSpeedAndTheSlotsTheFirmwareSupports) {
    const CSpeedCase& xCase = GetParam();
    CSimSettings xSettings;
    xSettings.m_nFWVersion = xCase.nFWVersion;
    xSettings.m_nPortSpeed = xCase.nSpeed;
    // Disabling this command in the simulator is how a case makes the converter silent to the
    // slot-count query.
    if (!xCase.bAnswersSlotCount) xSettings.m_xDisabledCommands.insert(0x4C);
    StartConverter(xSettings, 2);

    CMessageBoxScript xBoxes;
    CAddrTreeDlg xDlg;
    ASSERT_TRUE(xDlg.Create());
    EXPECT_EQ(xBoxes.GetCount(), 0);
    EXPECT_EQ(Text(xDlg, IDC_COMBO_COMPORT), "COM2");
    EXPECT_EQ(xDlg.m_nPortSpeed, xCase.nSpeed);
    EXPECT_EQ(xDlg.m_ComboPortSpeed->currentIndex(), xCase.nExpectedIndex);
    EXPECT_EQ(Text(xDlg, IDC_EDIT_FWVERS), xCase.szFWText);
    EXPECT_EQ(Text(xDlg, IDC_EDIT_NUMOFADDR), xCase.szSlotsText);
    // The PC side stays at the speed the converter answered at: another read still works.
    EXPECT_TRUE(xDlg.ReadConverterInfo());
}

// Only38400Old: firmware 0x0109 at 38400 b/s gives index 1 and "1.9"; the converter reports 1000
// slots against a supported maximum of 250. OldWithoutSlotCount: the slot count goes unanswered
// and the shown count equals the maximum, 250. Version2At38400: 0x0200 raises the maximum to 1000.
// The lambda names each instance after szName.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainDialogSpeed,
    ::testing::Values(CSpeedCase{"Only38400Old", 0x0109, 38400, true, 1, "1.9", "1000 (max.supp. 250)"},
                      CSpeedCase{"OldWithoutSlotCount", 0x0109, 19200, false, 0, "1.9", "250 (max.supp. 250)"},
                      CSpeedCase{"Version2At38400", 0x0200, 38400, true, 1, "2.0", "1000 (max.supp. 1000)"}),
    [](const ::testing::TestParamInfo<CSpeedCase>& xInfo) { return std::string(xInfo.param.szName); });

TEST_F(MainDialog, SpeedDetectionTriesEachSpeedOnceAndWaitsForThePower) {
    StartConverter(CSimSettings());
    CMessageBoxScript xBoxes;
    CAddrTreeDlg xDlg;
    ASSERT_TRUE(xDlg.Create());
    // The default simulator runs at 19200 b/s, which detection finds first.
    ASSERT_EQ(xDlg.m_nPortSpeed, 19200);

    // No answer at either speed: one request at each, and the PC side back at 19200 b/s.
    m_pSim->UpdateSettings([](CSimSettings& x) { x.m_xDisabledCommands.insert(0x01); });
    m_pSim->ClearLog();
    EXPECT_FALSE(xDlg.DetectPortSpeed());
    // A failed detection leaves the speed unknown.
    EXPECT_EQ(xDlg.m_nPortSpeed, -1);
    std::vector<int> xSpeeds;
    for (const CSimRequest& xRequest : m_pSim->GetLog()) {
        if (xRequest.m_nCommand == 0x01) xSpeeds.push_back(xRequest.m_nLineSpeed);
    }
    EXPECT_EQ(xSpeeds, (std::vector<int>{19200, 38400}));
    m_pSim->ClearLog();
    // The read fails. The last request went out at 19200, the speed the PC side was set back to.
    EXPECT_FALSE(xDlg.ReadConverterInfo());
    ASSERT_GT(m_pSim->CountRequests(), 0);
    EXPECT_EQ(m_pSim->GetLog().back().m_nLineSpeed, 19200);

    // With the power switched on, each speed waits for the converter to start.
    m_pSim->UpdateSettings([](CSimSettings& x) {
        x.m_xDisabledCommands.clear();
        x.m_nPortSpeed = 38400;
    });
    xDlg.m_bPowerOn = TRUE;
    auto tStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(xDlg.DetectPortSpeed());
    auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
    EXPECT_EQ(xDlg.m_nPortSpeed, 38400);
    EXPECT_GE(nMs, 3200);
}

// Checks the seven optional outputs of ReadConverterInfo when every query is answered, when a
// single query fails, and when the converter is silent.
TEST_F(MainDialog, ConverterInformationOutputsAndTheirPlaceholders) {
    CSimSettings xSettings;
    xSettings.m_nFWVersion = 0x0301;
    xSettings.m_nHWVersion = 0x0102;
    xSettings.m_nSerialNumber = 258;
    xSettings.m_nSlotCount = 1000;
    xSettings.m_bSorted = true;
    StartConverter(xSettings);
    CMessageBoxScript xBoxes;
    CAddrTreeDlg xDlg;
    ASSERT_TRUE(xDlg.Create());

    CString szFW, szSlots, szSpeed, szSpont, szHW, szSerial, szSorted;
    // Only the spontaneous-transfer query fails: the read still counts.
    m_pSim->UpdateSettings([](CSimSettings& x) { x.m_xDisabledCommands.insert(0x46); });
    EXPECT_TRUE(xDlg.ReadConverterInfo(&szFW, &szSlots, &szSpeed, &szSpont, &szHW, &szSerial, &szSorted));
    EXPECT_EQ(U8(szFW), "3.1");
    EXPECT_EQ(U8(szSlots), "1000");
    EXPECT_EQ(U8(szSpeed), "19200 b/s");
    EXPECT_EQ(U8(szSpont), "?");
    // Hardware 0x0102 shows as "1.2". Serial number 258 is zero-padded to five digits, giving
    // "00258".
    EXPECT_EQ(U8(szHW), "1.2");
    EXPECT_EQ(U8(szSerial), "00258");
    EXPECT_EQ(U8(szSorted), "yes");
    EXPECT_EQ(xDlg.m_nSpontTransfer, -1);
    // The box is checked by hand first, to prove that ShowConverterInfo clears it when the switch
    // value is unknown (-1).
    xDlg.m_CheckSpontTransfer->setChecked(true);
    xDlg.ShowConverterInfo();
    EXPECT_FALSE(xDlg.m_CheckSpontTransfer->isChecked());

    // A converter that stops answering: every output gets its placeholder, the maximum stays.
    m_pSim->UpdateSettings([](CSimSettings& x) { x.m_xDisabledCommands.insert(0x01); });
    EXPECT_FALSE(xDlg.ReadConverterInfo(&szFW, &szSlots, &szSpeed, &szSpont, &szHW, &szSerial, &szSorted));
    std::vector<std::string> xTexts = {U8(szFW), U8(szSlots),  U8(szSpeed), U8(szSpont),
                                       U8(szHW), U8(szSerial), U8(szSorted)};
    // The two version outputs get "?.?"; the other five get "?".
    EXPECT_EQ(xTexts, (std::vector<std::string>{"?.?", "?", "?", "?", "?.?", "?", "?"}));
    EXPECT_EQ(xDlg.m_nFWVers, -1);
    EXPECT_EQ(xDlg.m_nAddrCount, -1);
    // The maximum stays at 1000 from the earlier successful read, while the firmware and count are
    // reset to -1.
    EXPECT_EQ(xDlg.m_nMaxAddrCount, 1000);
    xDlg.ShowConverterInfo();
    EXPECT_EQ(Text(xDlg, IDC_EDIT_FWVERS), "?.?");
    EXPECT_EQ(Text(xDlg, IDC_EDIT_NUMOFADDR), "? (max.supp. 1000)");
    EXPECT_EQ(Text(xDlg, IDC_COMBO_PORTSPEED), "?");
}

}  // namespace
