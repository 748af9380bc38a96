// Editing the address tree by hand: new areas, lines and devices with their proposals and
// refusals, removing, renaming, sorting, the confirmation mark of the selected device, and the
// converter's physical address. The EIS list has its own tests (EisListTest.cpp).
#include "app/AddrTreeDlg.h"

#include "platform/MessageBoxScript.h"
#include "platform/qt/WindowText.h"
#include "app/AddrTreeItem.h"
#include "res/Resource.h"
#include "tests/app/AddrInputScript.h"
#include "tests/app/AppTestKit.h"
#include "tests/app/TreeEditTestKit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <string>
#include <vector>

namespace {

class TreeEdit : public CTreeEditTest {};

// AnswerOk() with no arguments accepts the proposal exactly as shown, so the resulting item texts
// below show what was proposed, e.g. 00 and "area" become "00 - area".
TEST_F(TreeEdit, NewAddressProposesTheFirstFreeNumberAndInsertsSorted) {
    // An area under the project: 00 "area" is proposed in an empty tree.
    Select(Root());
    {
        CAddrInputScript xInput({AnswerOk()});
        Command(IDC_BTN_NEWADDRESS);
        const CAddrSeen& xSeen = xInput.SeenAt(0);
        EXPECT_EQ(xSeen.szCaption, "Input new Area (0-15)");
        EXPECT_EQ(xSeen.szNumber, "00");
        EXPECT_EQ(xSeen.szName, "area");
        EXPECT_EQ(xSeen.nUpper, 15);
        EXPECT_TRUE(xSeen.bNumberEnabled);
        EXPECT_TRUE(xSeen.bNameEnabled);
    }
    EXPECT_EQ(Children(Root()), (std::vector<std::string>{"00 - area"}));
    EXPECT_TRUE(m_xDlg.m_bModified);
    EXPECT_TRUE(TreeFocused());
    // The parent stays selected and opens so that the new child shows.
    EXPECT_EQ(Tree()->GetSelectedItem(), Root());
    EXPECT_TRUE(Root()->isExpanded());
    // Both start at -1, so a call that leaves them unset cannot pass the image checks by accident.
    int nImage = -1, nSelected = -1;
    ASSERT_TRUE(Tree()->GetItemImage(Find(Root(), "00"), nImage, nSelected));
    EXPECT_EQ(nImage, TREE_IMAGE_AREA);
    EXPECT_EQ(nSelected, TREE_IMAGE_AREA);

    // With 00 and 02 present, 01 is proposed; the new one sorts between them.
    {
        // A std::nullopt number keeps the proposed one. The first answer enters 2 as "02", so the
        // second dialog must propose 01, the gap between 00 and 02.
        CAddrInputScript xInput({AnswerOk("2", "hall - north"), AnswerOk(std::nullopt, "stairs")});
        Command(IDC_BTN_NEWADDRESS);
        Command(IDC_BTN_NEWADDRESS);
        EXPECT_EQ(xInput.SeenAt(1).szNumber, "01");
    }
    // Items sort by their number, not by insertion order, and a name that itself contains " - " is
    // kept whole.
    EXPECT_EQ(Children(Root()), (std::vector<std::string>{"00 - area", "01 - stairs", "02 - hall - north"}));

    // A line under area 02: the area's number is the prefix.
    HTREEITEM hArea = Find(Root(), "02");
    Select(hArea);
    {
        // Answering 5 with an empty name still gives the separator, "02/05 - ". The second
        // proposal is 01 because only 00 was taken when it was made.
        CAddrInputScript xInput({AnswerOk(), AnswerOk("5", "")});
        Command(IDC_BTN_NEWADDRESS);
        Command(IDC_BTN_NEWADDRESS);
        EXPECT_EQ(xInput.SeenAt(0).szCaption, "Input new Line (0-7)");
        EXPECT_EQ(xInput.SeenAt(0).szNumber, "00");
        EXPECT_EQ(xInput.SeenAt(0).szName, "line");
        EXPECT_EQ(xInput.SeenAt(0).nUpper, 7);
        EXPECT_EQ(xInput.SeenAt(1).szNumber, "01");
    }
    EXPECT_EQ(Children(hArea), (std::vector<std::string>{"02/00 - line", "02/05 - "}));

    // A device under line 02/05 starts at 000 and takes the EIS type chosen in list 1047.
    HTREEITEM hLine = Find(hArea, "02/05");
    Select(hLine);
    // Combo index 4 yields type EIS5 in the text and 5 in the item data: the EIS number is the
    // index plus one.
    m_xDlg.m_ComboEis->setCurrentIndex(4);
    {
        CAddrInputScript xInput({AnswerOk(), AnswerOk("200", "dimmer [left]")});
        Command(IDC_BTN_NEWADDRESS);
        Command(IDC_BTN_NEWADDRESS);
        EXPECT_EQ(xInput.SeenAt(0).szCaption, "Input new Device (0-255)");
        EXPECT_EQ(xInput.SeenAt(0).szNumber, "000");
        EXPECT_EQ(xInput.SeenAt(0).szName, "device");
        EXPECT_EQ(xInput.SeenAt(0).nUpper, 255);
        EXPECT_EQ(xInput.SeenAt(1).szNumber, "001");
    }
    EXPECT_EQ(Children(hLine),
              (std::vector<std::string>{"02/05/000 - device [EIS5]", "02/05/200 - dimmer [left] [EIS5]"}));
    EXPECT_EQ(Tree()->GetItemData(Find(hLine, "02/05/200")), 5u);
    // The count field shows the tree's device count over the slot limit held in m_nAddrCount.
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 2);
    EXPECT_EQ(U8(m_xDlg.GetDlgItemText(IDC_EDIT_ADDRCOUNT)), "2 / 100");
    EXPECT_TRUE(TreeFocused());

    // Under line 00/00 the first proposal is 001 (0/0/0 is not a group address).
    HTREEITEM hZero = Put(Find(Root(), "00"), u"00/00 - line", TREE_IMAGE_LINE);
    Select(hZero);
    {
        CAddrInputScript xInput({AnswerOk()});
        Command(IDC_BTN_NEWADDRESS);
        // 000 is skipped here because 00/00/000 would be the refused address 0/0/0.
        EXPECT_EQ(xInput.SeenAt(0).szNumber, "001");
    }
    EXPECT_EQ(Children(hZero), (std::vector<std::string>{"00/00/001 - device [EIS5]"}));

    // Nothing goes under a device, and without a selection nothing happens.
    Select(Find(hZero, "00/00/001"));
    {
        // An empty script answers nothing; any input dialog that opened would be counted by
        // GetUnexpected.
        CAddrInputScript xInput;
        Command(IDC_BTN_NEWADDRESS);
        // Clearing the current item leaves the tree with no selection at all.
        Tree()->setCurrentItem(nullptr);
        Command(IDC_BTN_NEWADDRESS);
        EXPECT_TRUE(xInput.Seen().empty());
        EXPECT_EQ(xInput.GetUnexpected(), 0);
        EXPECT_TRUE(TreeFocused());
    }
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
}

// One refused addition: the item to select, the scripted answers, and the error box text expected.
struct CRefusal {
    const char* szWhat;
    // nSelect indexes ahSelect built in the test, whose order must match this list.
    int nSelect;  // 0 the root, 1 area 03, 2 line 03/01, 3 line 00/00
    std::vector<CAddrAnswer> xAnswers;
    const char* szError;  // null: no box
};

TEST_F(TreeEdit, RefusedAdditionsLeaveTheTreeAsItWas) {
    HTREEITEM hArea = Put(Root(), u"03 - area", TREE_IMAGE_AREA);
    HTREEITEM hLine = Put(hArea, u"03/01 - line", TREE_IMAGE_LINE);
    Put(hLine, u"03/01/005 - device [EIS1]", TREE_IMAGE_DEVICE, 1);
    HTREEITEM hZeroArea = Put(Root(), u"00 - area", TREE_IMAGE_AREA);
    HTREEITEM hZeroLine = Put(hZeroArea, u"00/00 - line", TREE_IMAGE_LINE);
    HTREEITEM ahSelect[] = {Root(), hArea, hLine, hZeroLine};

    const CRefusal aCases[] = {
        {"area taken", 0, {AnswerOk("3")}, "Area with address 03 already exists!"},
        {"line taken", 1, {AnswerOk("1")}, "Line with address 03/01 already exists!"},
        {"device taken", 2, {AnswerOk("5")}, "Device with address 03/01/005 already exists!"},
        {"group address 0/0/0", 3, {AnswerOk("0")}, "Input device with address 00/00/000 isn't allowed!"},
        {"cancel area", 0, {AnswerCancel()}, nullptr},
        {"cancel device", 2, {AnswerCancel()}, nullptr},
    };
    // Snapshot of the top level; every case must leave it exactly as it is here.
    std::vector<std::string> xBefore = Children(Root());
    for (const CRefusal& xCase : aCases) {
        SCOPED_TRACE(xCase.szWhat);
        // Boxes from earlier cases are cleared so ExpectOneError sees only this case's box.
        m_xBoxes.Clear();
        Select(ahSelect[xCase.nSelect]);
        CAddrInputScript xInput(xCase.xAnswers);
        Command(IDC_BTN_NEWADDRESS);
        // Zero answers left means each case opened exactly as many dialogs as it had answers.
        EXPECT_EQ(xInput.GetLeft(), 0);
        if (xCase.szError != nullptr) {
            ExpectOneError(xCase.szError);
        } else {
            EXPECT_EQ(m_xBoxes.GetCount(), 0);
        }
        EXPECT_EQ(Children(Root()), xBefore);
        EXPECT_EQ(Children(hLine), (std::vector<std::string>{"03/01/005 - device [EIS1]"}));
        EXPECT_TRUE(Children(hZeroLine).empty());
        // Still 1, the device placed by Put at the start; Put keeps the count but does not mark a
        // change.
        EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 1);
        EXPECT_FALSE(m_xDlg.m_bModified);
        EXPECT_TRUE(TreeFocused());
    }
}

// Each level is filled to its top number beforehand, so the dialog must refuse before any input
// dialog opens.
TEST_F(TreeEdit, FullLevelsAndTheSlotCountAreRefusedBeforeAsking) {
    HTREEITEM hArea = nullptr;
    // Sixteen areas, 00 through 15, leave no free area number; area 04 is kept for the line cases.
    for (int n = 0; n <= 15; ++n) {
        CString szText;
        szText.Format(u"%02i - area", n);
        HTREEITEM h = Put(Root(), szText, TREE_IMAGE_AREA);
        if (n == 4) hArea = h;
    }
    HTREEITEM hLine = nullptr;
    for (int n = 0; n <= 7; ++n) {
        CString szText;
        szText.Format(u"04/%02i - line", n);
        HTREEITEM h = Put(hArea, szText, TREE_IMAGE_LINE);
        if (n == 6) hLine = h;
    }
    for (int n = 0; n <= 255; ++n) {
        CString szText;
        szText.Format(u"04/06/%03i - device [EIS1]", n);
        Put(hLine, szText, TREE_IMAGE_DEVICE, 1);
    }
    // Area 05 gets a line with free device numbers, so only the slot count can refuse there.
    HTREEITEM hFreeLine = Put(Find(Root(), "05"), u"05/00 - line", TREE_IMAGE_LINE);
    // 1000 keeps the slot limit out of the way for the level cases.
    m_xDlg.m_nAddrCount = 1000;

    struct CFull {
        HTREEITEM hSelect;
        int nAddrCount;
        const char* szError;
    };
    // The last two cases refuse on the tree-wide count: 256 devices already present reach a limit
    // of 256 and exceed one of 100, and the message names the limit itself.
    const CFull aCases[] = {
        {Root(), 1000, "There is no place for next area because is allowed max. 15 areas in the whole tree!"},
        {hArea, 1000, "There is no place for next line because is allowed max. 7 lines under an area!"},
        {hLine, 1000, "There is no place for next device because is allowed max. 255 devices under a line!"},
        {hFreeLine, 256, "There is no place for next device because is allowed max. 256 devices in the whole tree!"},
        {hFreeLine, 100, "There is no place for next device because is allowed max. 100 devices in the whole tree!"},
    };
    for (const CFull& xCase : aCases) {
        SCOPED_TRACE(xCase.szError);
        m_xBoxes.Clear();
        m_xDlg.m_nAddrCount = xCase.nAddrCount;
        Select(xCase.hSelect);
        CAddrInputScript xInput;
        Command(IDC_BTN_NEWADDRESS);
        EXPECT_TRUE(xInput.Seen().empty());
        EXPECT_EQ(xInput.GetUnexpected(), 0);
        ExpectOneError(xCase.szError);
        EXPECT_FALSE(m_xDlg.m_bModified);
    }
    // One slot left: the device goes in.
    m_xDlg.m_nAddrCount = 257;
    Select(hFreeLine);
    CAddrInputScript xInput({AnswerOk()});
    Command(IDC_BTN_NEWADDRESS);
    EXPECT_EQ(Children(hFreeLine), (std::vector<std::string>{"05/00/000 - device [EIS1]"}));
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 257);

    // No converter has told its slot count (-1): a project can still be prepared offline.
    m_xBoxes.Clear();
    // -1 turns the slot check off; the device goes in although the count passes 257.
    m_xDlg.m_nAddrCount = -1;
    // Plan adds an answer to the script that is still alive.
    xInput.Plan(AnswerOk());
    Command(IDC_BTN_NEWADDRESS);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
    EXPECT_EQ(Children(hFreeLine),
              (std::vector<std::string>{"05/00/000 - device [EIS1]", "05/00/001 - device [EIS1]"}));
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 258);
}

TEST_F(TreeEdit, RemoveTakesTheItemWithEverythingUnderItAndRecounts) {
    HTREEITEM hArea = Put(Root(), u"01 - area", TREE_IMAGE_AREA);
    HTREEITEM hLine = Put(hArea, u"01/01 - line", TREE_IMAGE_LINE);
    Put(hLine, u"01/01/001 - a [EIS1]", TREE_IMAGE_DEVICE, 1);
    Put(hLine, u"01/01/002 - b [EIS1]", TREE_IMAGE_DEVICE, 1);
    HTREEITEM hOther = Put(Put(Root(), u"02 - area", TREE_IMAGE_AREA), u"02/00 - line", TREE_IMAGE_LINE);
    HTREEITEM hKept = Put(hOther, u"02/00/000 - c [EIS1]", TREE_IMAGE_DEVICE, 1);
    // Put counted the three devices placed above.
    ASSERT_EQ(m_xDlg.m_nTreeAddrCount, 3);

    // The project itself stays, and so does everything without a selection.
    Select(Root());
    Command(IDC_BTN_REMOVE);
    Tree()->setCurrentItem(nullptr);
    Command(IDC_BTN_REMOVE);
    // 8 items stay: the root, 01, 01/01, its two devices, 02, 02/00 and 02/00/000.
    EXPECT_EQ(Tree()->GetCount(), 8u);
    EXPECT_FALSE(m_xDlg.m_bModified);

    Select(hArea);
    // Removing area 01 takes its line and both devices, so the count drops from 3 to 1.
    Command(IDC_BTN_REMOVE);
    EXPECT_EQ(Children(Root()), (std::vector<std::string>{"02 - area"}));
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 1);
    EXPECT_EQ(U8(m_xDlg.GetDlgItemText(IDC_EDIT_ADDRCOUNT)), "1 / 100");
    EXPECT_TRUE(m_xDlg.m_bModified);
    EXPECT_TRUE(TreeFocused());

    Select(hKept);
    Command(IDC_BTN_REMOVE);
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 0);
    EXPECT_TRUE(Children(hOther).empty());
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
}

TEST_F(TreeEdit, EditNameChangesOnlyTheName) {
    // Firmware 3.0 is set so the device's confirmation mark "*" is in play during the renames.
    m_xDlg.m_nFWVers = 0x0300;
    HTREEITEM hArea = Put(Root(), u"07 - area", TREE_IMAGE_AREA);
    HTREEITEM hLine = Put(hArea, u"07/03 - line", TREE_IMAGE_LINE);
    // The data says 6 while the text says EIS1, so the rename shows whether the type is taken from
    // the data (it is: EIS6).
    HTREEITEM hDevice = Put(hLine, u"07/03/042 - lamp [EIS1] *", TREE_IMAGE_DEVICE, 6);
    HTREEITEM hPlain = Put(hLine, u"07/03/043 - fan [EIS2]", TREE_IMAGE_DEVICE, 2);

    struct CRename {
        HTREEITEM hItem;
        const char* szName;
        const char* szCaption;
        const char* szShownNumber;
        const char* szShownName;
        int nMax;
        const char* szResult;
    };
    // For the project the dialog shows number "00", its old name "Group Addresses" and an upper
    // bound of 0.
    const CRename aCases[] = {
        {Root(), "Office", "Edit Project Name", "00", "Group Addresses", 0, "Office"},
        {hArea, "ground floor", "Edit Area Name", "07", "area", 15, "07 - ground floor"},
        {hLine, "", "Edit Line Name", "03", "line", 7, "07/03 - "},
        // The type comes from the item's data; the mark stays.
        {hDevice, "desk lamp", "Edit Device Name", "042", "lamp", 255, "07/03/042 - desk lamp [EIS6] *"},
        {hPlain, "big fan", "Edit Device Name", "043", "fan", 255, "07/03/043 - big fan [EIS2]"},
    };
    for (const CRename& xCase : aCases) {
        SCOPED_TRACE(xCase.szCaption);
        m_xDlg.m_bModified = FALSE;
        Select(xCase.hItem);
        // The answer also enters number 1; with the number field disabled it must not reach the
        // result.
        CAddrInputScript xInput({AnswerOk("1", xCase.szName)});
        Command(IDC_BTN_EDITNAME);
        const CAddrSeen& xSeen = xInput.SeenAt(0);
        EXPECT_EQ(xSeen.szCaption, xCase.szCaption);
        EXPECT_EQ(xSeen.szNumber, xCase.szShownNumber);
        EXPECT_EQ(xSeen.szName, xCase.szShownName);
        EXPECT_EQ(xSeen.nUpper, xCase.nMax);
        EXPECT_FALSE(xSeen.bNumberEnabled);
        EXPECT_FALSE(xSeen.bSpinEnabled);
        EXPECT_TRUE(xSeen.bNameEnabled);
        EXPECT_EQ(Text(xCase.hItem), xCase.szResult);
        EXPECT_TRUE(m_xDlg.m_bModified);
        EXPECT_TRUE(TreeFocused());
    }

    // A number beyond the dialog's range (from a project file) stays as it is.
    HTREEITEM hFar = Put(Root(), u"20 - far", TREE_IMAGE_AREA);
    HTREEITEM hLast = Put(Root(), u"15 - last", TREE_IMAGE_AREA);
    Select(hFar);
    {
        CAddrInputScript xInput({AnswerOk(std::nullopt, "renamed")});
        Command(IDC_BTN_EDITNAME);
        EXPECT_EQ(xInput.SeenAt(0).szNumber, "15");
    }
    EXPECT_EQ(Text(hFar), "20 - renamed");
    EXPECT_EQ(Text(hLast), "15 - last");

    // An empty project name keeps the old one; Cancel changes nothing.
    m_xDlg.m_bModified = FALSE;
    Select(Root());
    {
        // An empty project name and a Cancel on the area both leave the texts and m_bModified
        // unchanged.
        CAddrInputScript xInput({AnswerOk(std::nullopt, ""), AnswerCancel()});
        Command(IDC_BTN_EDITNAME);
        Select(hArea);
        Command(IDC_BTN_EDITNAME);
        EXPECT_EQ(xInput.GetLeft(), 0);
    }
    EXPECT_EQ(Text(Root()), "Office");
    EXPECT_EQ(Text(hArea), "07 - ground floor");
    EXPECT_FALSE(m_xDlg.m_bModified);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);
}

TEST_F(TreeEdit, RenamingOrRetypingADeviceKeepsItsMarkWhateverTheFirmware) {
    HTREEITEM hLine = Put(Put(Root(), u"01 - area", TREE_IMAGE_AREA), u"01/02 - line", TREE_IMAGE_LINE);
    HTREEITEM hDevice = Put(hLine, u"01/02/003 - valve [EIS1] *", TREE_IMAGE_DEVICE, 1);
    // -1, 2.05 and 3.0 as firmware values: the mark survives both below and from 3.0.
    for (int nFWVers : {-1, 0x0205, 0x0300}) {
        SCOPED_TRACE(nFWVers);
        m_xDlg.m_nFWVers = nFWVers;
        Select(hDevice);
        CAddrInputScript xInput({AnswerOk(std::nullopt, "valve")});
        Command(IDC_BTN_EDITNAME);
        EXPECT_EQ(Text(hDevice), "01/02/003 - valve [EIS1] *");
        // Index 2 and a selection-change message retype the selected device to EIS3.
        m_xDlg.m_ComboEis->setCurrentIndex(2);
        m_xDlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COMBO_EIS, CBN_SELCHANGE), 0);
        EXPECT_EQ(Text(hDevice), "01/02/003 - valve [EIS3] *");
        // Index 0 sets the device back to EIS1, which the next round's rename expects.
        m_xDlg.m_ComboEis->setCurrentIndex(0);
        m_xDlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COMBO_EIS, CBN_SELCHANGE), 0);
    }
}

TEST_F(TreeEdit, SortCommandOrdersTheSelectedItemsChildrenWithoutMarkingAChange) {
    HTREEITEM hArea = Put(Root(), u"01 - area", TREE_IMAGE_AREA);
    Put(hArea, u"01/05 - e", TREE_IMAGE_LINE);
    Put(hArea, u"01/00 - a", TREE_IMAGE_LINE);
    Put(hArea, u"01/03 - c", TREE_IMAGE_LINE);
    Select(hArea);
    // The sort arrives as a raw WM_COMMAND, the way a menu command would.
    m_xDlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CMD_SORTSELECTED, BN_CLICKED), 0);
    EXPECT_EQ(Children(hArea), (std::vector<std::string>{"01/00 - a", "01/03 - c", "01/05 - e"}));
    EXPECT_FALSE(m_xDlg.m_bModified);
}

// One physical-address change: its start, the answers for the area, line and device steps, the
// result, and whether the 00.00.000 error appears.
struct CPhysCase {
    const char* szWhat;
    const char16_t* szStart;
    std::vector<CAddrAnswer> xAnswers;
    const char* szResult;
    bool bRefused;
};

// Worked clamp: 99 becomes 15, -1 becomes 00 and 999 becomes 255, giving 15.00.255. Each step is
// written into the address when it is answered, so a later Cancel keeps the earlier steps.
TEST_F(TreeEdit, PhysicalAddressIsAskedInThreeStepsEachKeptAtOnce) {
    const CPhysCase aCases[] = {
        {"all three", u"15.15.255", {AnswerOk("3"), AnswerOk("4"), AnswerOk("5")}, "03.04.005", false},
        {"cancel at once", u"15.15.255", {AnswerCancel()}, "15.15.255", false},
        {"area kept", u"15.15.255", {AnswerOk("3"), AnswerCancel()}, "03.15.255", false},
        {"area and line kept", u"01.02.003", {AnswerOk("9"), AnswerOk("8"), AnswerCancel()}, "09.08.003", false},
        {"clamped", u"01.02.003", {AnswerOk("99"), AnswerOk("-1"), AnswerOk("999")}, "15.00.255", false},
        {"zero area and line", u"01.02.003", {AnswerOk("0"), AnswerOk("0"), AnswerOk("7")}, "00.00.007", false},
        {"same again", u"01.02.003", {AnswerOk(), AnswerOk(), AnswerOk()}, "01.02.003", false},
        // 00.00.000 is refused; the steps kept so far stay.
        {"all zero", u"01.02.003", {AnswerOk("0"), AnswerOk("0"), AnswerOk("0")}, "00.00.003", true},
        // When those steps would keep 00.00.000 itself, the address goes back.
        {"all zero kept", u"01.02.000", {AnswerOk("0"), AnswerOk("0"), AnswerOk("0")}, "01.02.000", true},
        {"all zero cancelled", u"01.02.000", {AnswerOk("0"), AnswerOk("0"), AnswerCancel()}, "01.02.000", true},
        // Ending at the line step cannot leave 00.00.000 either.
        {"zero area, line closed", u"05.00.000", {AnswerOk("0"), CAddrAnswer{{}, {}, IDCLOSE, 0}}, "05.00.000", true},
    };
    for (const CPhysCase& xCase : aCases) {
        SCOPED_TRACE(xCase.szWhat);
        m_xBoxes.Clear();
        // The address is set straight in the member before each case; the dialog reads it from
        // there.
        m_xDlg.m_szPhysAddr = xCase.szStart;
        CAddrInputScript xInput(xCase.xAnswers);
        Command(IDC_BTN_CHANGEPHYSADDR);
        EXPECT_EQ(xInput.GetLeft(), 0);
        EXPECT_EQ(U8(m_xDlg.m_szPhysAddr), xCase.szResult);
        // The edit field must show the same result as the member.
        EXPECT_EQ(U8(m_xDlg.GetDlgItemText(IDC_EDIT_PHYSADDR)), xCase.szResult);
        if (xCase.bRefused) {
            ExpectOneError("Input device with address 00.00.000 isn't allowed!");
        } else {
            EXPECT_EQ(m_xBoxes.GetCount(), 0);
        }
        // Any change of the address is a change of the project; none is not.
        EXPECT_EQ(m_xDlg.m_bModified, xCase.szResult != U8(xCase.szStart));
        // The flag is reset by hand because it carries over from case to case.
        m_xDlg.m_bModified = FALSE;
        EXPECT_TRUE(TreeFocused());
    }

    // What the three steps show: the number from the address, no name.
    m_xDlg.m_szPhysAddr = u"01.02.003";
    CAddrInputScript xInput({AnswerOk(), AnswerOk(), AnswerOk()});
    Command(IDC_BTN_CHANGEPHYSADDR);
    ASSERT_EQ(xInput.Seen().size(), 3u);
    // The line step allows 0-15 here, unlike the tree's lines with 0-7.
    const char* aszCaptions[] = {"Input Area (0-15)", "Input Line (0-15)", "Input Device (0-255)"};
    const char* aszNumbers[] = {"01", "02", "003"};
    const int anMax[] = {15, 15, 255};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(xInput.SeenAt(i).szCaption, aszCaptions[i]);
        EXPECT_EQ(xInput.SeenAt(i).szNumber, aszNumbers[i]);
        EXPECT_EQ(xInput.SeenAt(i).nUpper, anMax[i]);
        EXPECT_EQ(xInput.SeenAt(i).szName, "");
        EXPECT_FALSE(xInput.SeenAt(i).bNameEnabled);
        EXPECT_TRUE(xInput.SeenAt(i).bNumberEnabled);
    }

    // An address that cannot be read asks nothing.
    m_xDlg.m_szPhysAddr = u"x";
    CAddrInputScript xNone;
    Command(IDC_BTN_CHANGEPHYSADDR);
    EXPECT_TRUE(xNone.Seen().empty());
    EXPECT_EQ(xNone.GetUnexpected(), 0);
}

TEST_F(TreeEdit, TheConfirmationBoxMarksTheDeviceFromFirmwareThreeOn) {
    HTREEITEM hLine = Put(Put(Root(), u"01 - area", TREE_IMAGE_AREA), u"01/02 - line", TREE_IMAGE_LINE);
    HTREEITEM hDevice = Put(hLine, u"01/02/003 - a [EIS4]", TREE_IMAGE_DEVICE, 4);
    // From 0x0300 the confirmation box is enabled for a selected device.
    m_xDlg.m_nFWVers = 0x0300;
    Select(hDevice);
    ASSERT_TRUE(m_xDlg.m_CheckReqConfirm->isEnabled());
    // The first command sets the mark and the second takes it off again.
    Command(IDC_CHECK_REQCONFIRM);
    EXPECT_EQ(Text(hDevice), "01/02/003 - a [EIS4] *");
    EXPECT_TRUE(m_xDlg.m_bModified);
    EXPECT_TRUE(TreeFocused());
    Command(IDC_CHECK_REQCONFIRM);
    EXPECT_EQ(Text(hDevice), "01/02/003 - a [EIS4]");

    // Below firmware 3.0 the box is disabled, and the command refuses even when it comes.
    m_xDlg.m_nFWVers = 0x02FF;
    m_xDlg.m_bModified = FALSE;
    // Deselecting first makes the next Select a real change of selection, so the box's enabled
    // state is set again for the new firmware.
    Tree()->setCurrentItem(nullptr);
    Select(hDevice);
    EXPECT_FALSE(m_xDlg.m_CheckReqConfirm->isEnabled());
    // The box is forced checked and the command sent directly, as if it came despite the disabled
    // box; the mark must still not appear.
    m_xDlg.m_CheckReqConfirm->setChecked(true);
    m_xDlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHECK_REQCONFIRM, BN_CLICKED), 0);
    EXPECT_EQ(Text(hDevice), "01/02/003 - a [EIS4]");
    EXPECT_FALSE(m_xDlg.m_bModified);
}

// With a converter: its slot count limits the devices added by hand.
TEST_F(TreeEdit, TheConvertersSlotCountLimitsNewDevices) {
    // The fixture's dialog came up without a converter; this one starts with one.
    CSimSettings xSettings;
    xSettings.m_nFWVersion = 0x0300;
    xSettings.m_nSlotCount = 2;
    StartConverter(xSettings, 1);
    CAddrTreeDlg xDlg;
    ASSERT_TRUE(xDlg.Create());
    // 2 comes from the converter's slot count, not from the fixture's dialog.
    ASSERT_EQ(xDlg.m_nAddrCount, 2);
    // Items are inserted straight into the tree, so the dialog's device count stays at 0 until the
    // clicks.
    HTREEITEM hArea = xDlg.m_Tree->InsertItem(u"01 - area", 1, 1, xDlg.m_Tree->GetRootItem(), TVI_LAST);
    HTREEITEM hLine = xDlg.m_Tree->InsertItem(u"01/01 - line", 2, 2, hArea, TVI_LAST);
    xDlg.m_Tree->SelectItem(hLine);
    m_xBoxes.Clear();
    CAddrInputScript xInput({AnswerOk(), AnswerOk()});
    // Three clicks and two answers: the third is refused by the slot count of 2 before its dialog
    // opens.
    for (int i = 0; i < 3; ++i) xDlg.GetDlgItemAs<QAbstractButton>(IDC_BTN_NEWADDRESS)->click();
    EXPECT_EQ(xInput.GetLeft(), 0);
    EXPECT_EQ(xDlg.m_nTreeAddrCount, 2);
    ASSERT_EQ(m_xBoxes.GetCount(), 1);
    EXPECT_EQ(U8(m_xBoxes.GetAt(0).szText),
              "There is no place for next device because is allowed max. 2 devices in the whole tree!");
    EXPECT_EQ(U8(xDlg.GetDlgItemText(IDC_EDIT_ADDRCOUNT)), "2 / 2");
}

}  // namespace
