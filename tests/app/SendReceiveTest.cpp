// Send, Receive and Clear all against the simulator on a pseudo-terminal: the table written
// in the tree's order from slot 0, the other slots emptied, the physical address last; the
// table read back into a new tree; failures quoting the link's last error.
#include "app/AddrTreeDlg.h"

#include "platform/FileDialogScript.h"
#include "platform/MessageBoxScript.h"
#include "platform/WindowMessages.h"
#include "app/AddrTreeItem.h"
#include "link/KnxComControl.h"
#include "res/Resource.h"
#include "tests/app/AppTestKit.h"

#include <QProgressBar>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> s_xReceivedTree = {
    "Group Addresses",
    " 01 - area",
    "  01/02 - line",
    "   01/02/003 - device [EIS1] *",
    "   01/02/004 - device [EIS5]",
    " 02 - area",
    "  02/00 - line",
    "   02/00/000 - device [EIS15]",
};

class SendReceive : public CAppTest {
protected:
    // A converter with a few slots, without pacing, on COM1; the dialog opens it.
    void Start(int nFWVersion, int nSlots, bool bAnswerOutOfRange = false) {
        CSimSettings xSettings;
        xSettings.m_nFWVersion = nFWVersion;
        xSettings.m_nSlotCount = nSlots;
        xSettings.m_bAnswerOutOfRange = bAnswerOutOfRange;
        StartConverter(xSettings, 1);
        ASSERT_TRUE(m_xDlg.Create());
        ASSERT_EQ(m_xBoxes.GetCount(), 0);
        ASSERT_TRUE(m_xDlg.m_pKnxComControl->m_bComOpened);
        ASSERT_EQ(m_xDlg.m_nAddrCount, nSlots);
        m_pSim->ClearLog();
    }
    // Three devices, inserted out of order, and a physical address.
    void BuildTree() {
        ASSERT_TRUE(m_xDlg.AddGroupAddr(2, 0, 0, 15, 0));
        ASSERT_TRUE(m_xDlg.AddGroupAddr(1, 2, 4, 5, 0));
        ASSERT_TRUE(m_xDlg.AddGroupAddr(1, 2, 3, 1, 1));
        m_xDlg.WalkTree(WALK_SORT);
        m_xDlg.m_szPhysAddr = u"01.02.003";
    }
    void Command(int nId) { m_xDlg.SendMessage(WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), 0); }
    CString LastError() const { return m_xDlg.m_pKnxComControl->m_szLastError; }

    CMessageBoxScript m_xBoxes;
    CAddrTreeDlg m_xDlg;
};

TEST_F(SendReceive, SendWritesTheTreeInOrderEmptiesTheRestAndReceiveReadsItBack) {
    Start(0x300, 6);
    m_pSim->SetSlot(5, CSimSlot::Group(9, 1, 1, 3));  // left over from before: emptied
    BuildTree();
    Command(IDC_BTN_SEND);

    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "It was sent 7 addresses (3 group addresses added).");
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Info");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONINFORMATION);
    std::vector<CSimSlot> xTable = m_pSim->GetTable();
    ASSERT_EQ(xTable.size(), 6u);
    EXPECT_EQ(xTable[0], CSimSlot::Group(1, 2, 3, 1, 1));
    EXPECT_EQ(xTable[1], CSimSlot::Group(1, 2, 4, 5, 0));
    EXPECT_EQ(xTable[2], CSimSlot::Group(2, 0, 0, 15, 0));
    for (int i = 3; i < 6; ++i) EXPECT_TRUE(xTable[static_cast<size_t>(i)].IsEmpty()) << i;
    EXPECT_EQ(m_pSim->GetSlot(SIM_PHYS_ADDR_INDEX), CSimSlot::Phys(1, 2, 3));
    // Devices with the confirmation byte, empty entries and the address without; one exchange each.
    EXPECT_EQ(m_pSim->CountRequests(0x51), 3);
    EXPECT_EQ(m_pSim->CountRequests(0x41), 4);
    EXPECT_EQ(m_pSim->CountRequests(), 7);
    EXPECT_EQ(m_pSim->CountMalformed(), 0);
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 3);
    EXPECT_EQ(m_xDlg.m_Progress->value(), 0);

    // Receive over unsaved changes, after OK to the question.
    m_xDlg.m_bModified = TRUE;
    m_xBoxes.Clear();
    m_xBoxes.PlanAnswer(IDOK);
    m_pSim->ClearLog();
    Command(IDC_BTN_RECEIVE);
    ASSERT_EQ(m_xBoxes.GetCount(), 2);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Address Tree \"Group Addresses\" wasn't save. Press OK for continue but it will be lost.");
    EXPECT_EQ(U8(m_xBoxes.GetAt(1).szText), "It was received 7 addresses.");
    EXPECT_EQ(U8(m_xBoxes.GetAt(1).szCaption), "Info");
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xReceivedTree);
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "01.02.003");
    EXPECT_EQ(U8(m_xDlg.GetDlgItemText(IDC_EDIT_PHYSADDR)), "01.02.003");
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 3);
    EXPECT_TRUE(m_xDlg.m_bModified);
    EXPECT_EQ(U8(m_xDlg.m_szFileName), "");
    EXPECT_TRUE(m_xDlg.m_Tree->GetRootItem()->isExpanded());
    EXPECT_EQ(m_pSim->CountRequests(0x50), 6);  // the slots with confirmation
    EXPECT_EQ(m_pSim->CountRequests(0x40), 1);  // the address without
    EXPECT_EQ(m_xDlg.m_Progress->value(), 0);

    // Clear all empties every slot and leaves the tree alone.
    m_xBoxes.Clear();
    Command(IDC_CMD_CLEARALL);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "It was sended 6 addresses (all addresses were setting to FFFFh, eis=0).");
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Info");
    for (const CSimSlot& xSlot : m_pSim->GetTable()) EXPECT_TRUE(xSlot.IsEmpty());
    EXPECT_EQ(m_pSim->GetSlot(SIM_PHYS_ADDR_INDEX), CSimSlot::Phys(1, 2, 3));
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), s_xReceivedTree);

    // An empty converter gives the root alone.
    m_xBoxes.Clear();
    m_xBoxes.PlanAnswer(IDOK);
    Command(IDC_BTN_RECEIVE);
    EXPECT_EQ(U8(m_xBoxes.GetLast().szText), "It was received 7 addresses.");
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), (std::vector<std::string>{"Group Addresses"}));
}

TEST_F(SendReceive, BelowFirmware3NothingIsConfirmed) {
    Start(0x205, 4);
    BuildTree();
    Command(IDC_BTN_SEND);
    EXPECT_EQ(U8(m_xBoxes.GetLast().szText), "It was sent 5 addresses (3 group addresses added).");
    EXPECT_EQ(m_pSim->CountRequests(0x51), 0);
    EXPECT_EQ(m_pSim->CountRequests(0x41), 5);
    EXPECT_EQ(m_pSim->GetSlot(0), CSimSlot::Group(1, 2, 3, 1, 0));

    m_pSim->SetSlot(1, CSimSlot::Group(1, 2, 4, 5, 1));  // a mark the old converter cannot report
    m_xBoxes.Clear();
    Command(IDC_BTN_RECEIVE);
    EXPECT_EQ(U8(m_xBoxes.GetLast().szText), "It was received 5 addresses.");
    EXPECT_EQ(m_pSim->CountRequests(0x50), 0);
    std::vector<std::string> xExpected = s_xReceivedTree;
    xExpected[3] = "   01/02/003 - device [EIS1]";
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), xExpected);
}

TEST_F(SendReceive, MoreDevicesThanSlotsAsksFirst) {
    Start(0x300, 2, true);
    BuildTree();
    m_xBoxes.PlanAnswer(IDCANCEL);
    Command(IDC_BTN_SEND);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Warning, count of devices is 3 but maximum supported is 2! Continue?");
    EXPECT_EQ(m_xBoxes.GetAt(0).szCaption, AfxGetAppName());
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONWARNING | MB_OKCANCEL);
    EXPECT_EQ(m_pSim->CountRequests(), 0);

    m_xBoxes.Clear();
    m_xBoxes.PlanAnswer(IDOK);
    Command(IDC_BTN_SEND);
    // Every device from slot 0 on (the third beyond the table), nothing emptied, the address.
    EXPECT_EQ(U8(m_xBoxes.GetLast().szText), "It was sent 4 addresses (3 group addresses added).");
    EXPECT_EQ(m_pSim->CountRequests(0x51), 3);
    EXPECT_EQ(m_pSim->CountRequests(0x41), 1);
}

TEST_F(SendReceive, FailuresQuoteTheLinksLastError) {
    Start(0x300, 5);
    BuildTree();
    // The second empty entry (slot 4) gets only broken replies (which fail at once, unlike
    // missing ones).
    m_pSim->AddFault(CSimFault(ESimFault::BadChecksum, 0x41, 2, 0));
    Command(IDC_BTN_SEND);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_FALSE(LastError().IsEmpty());
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Error sending group addresses (address=4) to converter:\n\n" + U8(LastError()) + "\n");
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Error");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONINFORMATION);
    EXPECT_TRUE(m_pSim->GetSlot(SIM_PHYS_ADDR_INDEX) != CSimSlot::Phys(1, 2, 3));  // not reached

    // A failing device shows the slots attempted: the failing slot + 1.
    m_pSim->ClearFaults();
    m_pSim->AddFault(CSimFault(ESimFault::BadChecksum, 0x51, 2, 0));
    m_xBoxes.Clear();
    Command(IDC_BTN_SEND);
    EXPECT_EQ(U8(m_xBoxes.GetLast().szText),
              "Error sending group addresses (address=2) to converter:\n\n" + U8(LastError()) + "\n");

    // Receive: slot 3 fails; what came before (slot 0 from the last Send, 1 and 2 from the
    // first) stays in the new tree, marked as changed.
    m_pSim->ClearFaults();
    m_pSim->AddFault(CSimFault(ESimFault::BadChecksum, 0x50, 4, 0));
    m_xBoxes.Clear();
    Command(IDC_BTN_RECEIVE);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Error receiving group addresses (address=3) from converter:\n\n" + U8(LastError()) + "\n");
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Error");
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 3);
    EXPECT_TRUE(m_xDlg.m_bModified);
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "15.15.255");

    // A firmware version not read yet is read first; when that fails, nothing is sent.
    m_pSim->ClearFaults();
    m_pSim->AddFault(CSimFault(ESimFault::BadChecksum, -1, 1, 0));
    m_pSim->ClearLog();
    m_xDlg.m_nFWVers = -1;
    m_xBoxes.Clear();
    Command(IDC_BTN_SEND);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Error receiving FW version from converter:\n\n" + U8(LastError()) + "\n");
    EXPECT_EQ(m_xBoxes.GetAt(0).szCaption, AfxGetAppName());
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONERROR);
    EXPECT_EQ(m_pSim->CountRequests(0x41) + m_pSim->CountRequests(0x51), 0);
    EXPECT_EQ(U8(m_xDlg.GetDlgItemText(IDC_EDIT_FWVERS)), "?.?");
}

// The physical address failing on either side, and Clear all failing half-way: its error box
// (the dialog's own, caption "Error" with the information icon) comes before the count.
TEST_F(SendReceive, PhysicalAddressAndClearAllFailures) {
    Start(0x300, 5);
    BuildTree();
    // The devices and both empty entries go through; every attempt at the address fails.
    m_pSim->AddFault(CSimFault(ESimFault::BadChecksum, 0x41, 3, 0));
    Command(IDC_BTN_SEND);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Error sending physical address to converter:\n\n" + U8(LastError()) + "\n");
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Error");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONINFORMATION);
    EXPECT_EQ(m_pSim->GetSlot(0), CSimSlot::Group(1, 2, 3, 1, 1));

    // Every slot comes in; the address does not, so the new tree keeps the default one.
    m_pSim->ClearFaults();
    m_pSim->AddFault(CSimFault(ESimFault::BadChecksum, 0x40, 1, 0));
    m_xBoxes.Clear();
    Command(IDC_BTN_RECEIVE);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "Error receiving physical address from converter:\n\n" + U8(LastError()) + "\n");
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Error");
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 3);
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "15.15.255");
    EXPECT_TRUE(m_xDlg.m_bModified);

    m_pSim->ClearFaults();
    m_pSim->AddFault(CSimFault(ESimFault::BadChecksum, 0x41, 3, 0));
    m_xBoxes.Clear();
    Command(IDC_CMD_CLEARALL);
    ASSERT_EQ(m_xBoxes.GetCount(), 2);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Error clearing all addresses:\n\n" + U8(LastError()) + "\n");
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szCaption), "Error");
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONINFORMATION);
    EXPECT_EQ(U8(m_xBoxes.GetAt(1).szText), "It was sended 2 addresses (all addresses were setting to FFFFh, eis=0).");
    EXPECT_EQ(U8(m_xBoxes.GetAt(1).szCaption), "Info");
    EXPECT_TRUE(m_pSim->GetSlot(1).IsEmpty());
}

// An item that no slot can hold is refused before anything is written, never sent masked
// as another address.
TEST_F(SendReceive, SendRefusesWhatNoSlotCanHold) {
    Start(0x300, 4);
    const std::string szGroupRule = "\" can't be sent to converter (area 0-15, line 0-7, device 0-255, EIS 0-255)!";
    const std::string szPhysRule = "\" can't be sent to converter (area 0-15, line 0-15, device 0-255)!";
    const struct {
        const char16_t* szDevice;
        int nEis;
        const char16_t* szPhysAddr;
        std::string szText;
    } axCases[] = {
        {u"01/09/003 - d [EIS1]", 1, u"01.02.003", "Group address \"01/09/003 - d [EIS1]" + szGroupRule},
        {u"16/02/003 - d [EIS1]", 1, u"01.02.003", "Group address \"16/02/003 - d [EIS1]" + szGroupRule},
        {u"01/02/003 - d [EIS256]", 256, u"01.02.003", "Group address \"01/02/003 - d [EIS256]" + szGroupRule},
        // Send takes the type from the item's data.
        {u"01/02/003 - d [EIS1]", 256, u"01.02.003", "Group address \"01/02/003 - d [EIS1]" + szGroupRule},
        {u"01/02/003 - d [EIS1]", 1, u"AB.CD.EFG", "Physical address \"AB.CD.EFG" + szPhysRule},
        {u"01/02/003 - d [EIS1]", 1, u"16.02.003", "Physical address \"16.02.003" + szPhysRule},
        {u"01/02/003 - d [EIS1]", 1, u"01.16.003", "Physical address \"01.16.003" + szPhysRule},
    };
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szText);
        m_xDlg.m_Tree->DeleteAllItems();
        m_xDlg.NewAddrTree(u"");
        ASSERT_TRUE(m_xDlg.AddGroupAddr(1, 2, 4, 5, 0));
        HTREEITEM hLine = m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetChildItem(m_xDlg.m_Tree->GetRootItem()));
        HTREEITEM hDevice =
            m_xDlg.m_Tree->InsertItem(xCase.szDevice, TREE_IMAGE_DEVICE, TREE_IMAGE_DEVICE, hLine, TVI_LAST);
        m_xDlg.m_Tree->SetItemData(hDevice, static_cast<DWORD_PTR>(xCase.nEis));
        m_xDlg.m_szPhysAddr = xCase.szPhysAddr;
        m_pSim->ClearLog();
        m_xBoxes.Clear();
        Command(IDC_BTN_SEND);
        ASSERT_EQ(m_xBoxes.GetCount(), 1);
        EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), xCase.szText);
        EXPECT_EQ(m_xBoxes.GetAt(0).szCaption, AfxGetAppName());
        EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONERROR);
        EXPECT_EQ(m_pSim->CountRequests(0x41) + m_pSim->CountRequests(0x51), 0);
        for (const CSimSlot& xSlot : m_pSim->GetTable()) EXPECT_TRUE(xSlot.IsEmpty());
    }
}

// Whatever a converter holds survives Receive, Save As, Open and Send: EIS bytes outside the
// types offered for new devices (0, 200), the confirmation mark, the highest group address
// and the physical address 00.00.000.
TEST_F(SendReceive, AConvertersTableSurvivesTheRoundTripThroughAFile) {
    Start(0x300, 4);
    const std::vector<CSimSlot> xHeld = {CSimSlot::Group(1, 2, 3, 0), CSimSlot::Group(1, 2, 4, 200, 1),
                                         CSimSlot::Group(15, 7, 255, 15), CSimSlot::Empty()};
    for (size_t i = 0; i < xHeld.size(); ++i) m_pSim->SetSlot(static_cast<int>(i), xHeld[i]);
    m_pSim->SetSlot(SIM_PHYS_ADDR_INDEX, CSimSlot::Phys(0, 0, 0));
    Command(IDC_BTN_RECEIVE);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "It was received 5 addresses.");
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree),
              (std::vector<std::string>{"Group Addresses", " 01 - area", "  01/02 - line",
                                        "   01/02/003 - device [EIS0]", "   01/02/004 - device [EIS200] *",
                                        " 15 - area", "  15/07 - line", "   15/07/255 - device [EIS15]"}));
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "00.00.000");

    CTestTempDir xDir;
    CFileDialogScript xFiles;
    xFiles.PlanPath(xDir.Path("table.tvc"));
    m_xBoxes.Clear();
    Command(ID_FILE_SAVETREEAS);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_FALSE(m_xDlg.m_bModified);

    // The converter meanwhile holds something else; the file brings its table back.
    for (int i = 0; i < 4; ++i) m_pSim->SetSlot(i, CSimSlot::Group(3, 3, i + 10, 2, 1));
    m_pSim->SetSlot(SIM_PHYS_ADDR_INDEX, CSimSlot::Phys(15, 15, 255));
    m_xDlg.m_Tree->DeleteAllItems();
    m_xDlg.NewAddrTree(u"");
    xFiles.PlanPath(xDir.Path("table.tvc"));
    Command(ID_FILE_OPENTREE);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), "00.00.000");
    Command(IDC_BTN_SEND);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "It was sent 5 addresses (3 group addresses added).");
    EXPECT_EQ(m_pSim->GetTable(), xHeld);
    EXPECT_EQ(m_pSim->GetSlot(SIM_PHYS_ADDR_INDEX), CSimSlot::Phys(0, 0, 0));
}

TEST_F(SendReceive, DuplicateAbortEndsReceive) {
    Start(0x300, 3);
    m_pSim->SetSlot(0, CSimSlot::Group(3, 1, 7, 2));
    m_pSim->SetSlot(2, CSimSlot::Group(3, 1, 7, 9));
    m_xBoxes.PlanAnswer(IDABORT);
    Command(IDC_BTN_RECEIVE);
    ASSERT_EQ(m_xBoxes.GetCount(), 2);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Warning, device with address 03/01/007 already exist!");
    EXPECT_EQ(U8(m_xBoxes.GetAt(1).szText), "Error inserting received group address (2).");
    EXPECT_EQ(U8(m_xBoxes.GetAt(1).szCaption), "Error");
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), (std::vector<std::string>{"Group Addresses", " 03 - area", "  03/01 - line",
                                                                  "   03/01/007 - device [EIS2]"}));
    EXPECT_EQ(m_pSim->CountRequests(0x50), 3);  // the physical address is not read
}

TEST_F(SendReceive, WithoutAnOpenPortNothingHappens) {
    ASSERT_TRUE(m_xDlg.Create());
    m_xBoxes.Clear();
    Command(IDC_BTN_SEND);
    Command(IDC_BTN_RECEIVE);
    Command(IDC_CMD_CLEARALL);
    ASSERT_EQ(m_xBoxes.GetCount(), 3);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText), "Serial or net port isn't opened!");
    EXPECT_EQ(m_xBoxes.GetAt(0).szCaption, AfxGetAppName());
    EXPECT_EQ(m_xBoxes.GetAt(0).nType, MB_ICONERROR);
    EXPECT_EQ(U8(m_xBoxes.GetAt(1).szText), "Serial or net port isn't opened!");
    EXPECT_EQ(U8(m_xBoxes.GetAt(2).szText), "Failed to open serial or net port!");
}

}  // namespace
