// The address tree in the main dialog: received addresses find or make their area and line,
// duplicates are asked about, the walk counts and sorts.
#include "app/AddrTreeDlg.h"

#include "platform/MessageBoxScript.h"
#include "app/AddrTreeItem.h"
#include "tests/app/AppTestKit.h"

#include <string>
#include <vector>

namespace {

// A main dialog without a converter (its port error box is taken by the script).
class AddrTree : public CAppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_xDlg.Create());
        m_xBoxes.Clear();
    }
    CMessageBoxScript m_xBoxes;
    CAddrTreeDlg m_xDlg;
};

TEST_F(AddrTree, ReceivedAddressesMakeTheirAreasAndLinesAndSortIntoPlace) {
    m_xDlg.m_nFWVers = 0x300;
    EXPECT_TRUE(m_xDlg.AddGroupAddr(2, 1, 7, 5, 0));
    EXPECT_TRUE(m_xDlg.AddGroupAddr(1, 2, 4, 1, 1));
    EXPECT_TRUE(m_xDlg.AddGroupAddr(2, 1, 3, 15, 1));
    EXPECT_TRUE(m_xDlg.AddGroupAddr(1, 0, 200, 2, -1));
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 4);
    EXPECT_EQ(m_xBoxes.GetCount(), 0);

    // New items go last; the walk sorts every level.
    EXPECT_EQ(m_xDlg.WalkTree(WALK_SORT), 0);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree), (std::vector<std::string>{
                                            "Group Addresses",
                                            " 01 - area",
                                            "  01/00 - line",
                                            "   01/00/200 - device [EIS2]",
                                            "  01/02 - line",
                                            "   01/02/004 - device [EIS1] *",
                                            " 02 - area",
                                            "  02/01 - line",
                                            "   02/01/003 - device [EIS15] *",
                                            "   02/01/007 - device [EIS5]",
                                        }));
    EXPECT_EQ(m_xDlg.WalkTree(WALK_COUNT), 4);

    HTREEITEM hArea = nullptr, hLine = nullptr, hDevice = nullptr;
    HTREEITEM hRoot = m_xDlg.m_Tree->GetRootItem();
    ASSERT_TRUE(m_xDlg.FindChildByNumber(hRoot, 2, ADDR_PART_AREA, &hArea));
    ASSERT_TRUE(m_xDlg.FindChildByNumber(hArea, 1, ADDR_PART_LINE, &hLine));
    ASSERT_TRUE(m_xDlg.FindChildByNumber(hLine, 3, ADDR_PART_DEVICE, &hDevice));
    EXPECT_EQ(m_xDlg.m_Tree->GetItemData(hDevice), 15u);
    int nImage = -1, nSelected = -1;
    m_xDlg.m_Tree->GetItemImage(hDevice, nImage, nSelected);
    EXPECT_EQ(nImage, TREE_IMAGE_DEVICE);
    EXPECT_EQ(m_xDlg.GetConfirmFlag(m_xDlg.m_Tree->GetItemText(hDevice)), 1);
    EXPECT_FALSE(m_xDlg.FindChildByNumber(hArea, 5, ADDR_PART_LINE));
    EXPECT_FALSE(m_xDlg.FindChildByNumber(nullptr, 0, ADDR_PART_AREA));
}

TEST_F(AddrTree, DuplicatesAskUntilIgnoredAndAbortStops) {
    EXPECT_TRUE(m_xDlg.AddGroupAddr(1, 1, 1, 1, 0));
    m_xBoxes.PlanAnswers({IDRETRY, IDIGNORE});
    EXPECT_TRUE(m_xDlg.AddGroupAddr(1, 1, 1, 9, 1));
    EXPECT_TRUE(m_xDlg.AddGroupAddr(1, 1, 1, 9, 1));
    EXPECT_TRUE(m_xDlg.AddGroupAddr(1, 1, 1, 9, 1));  // ignored silently
    ASSERT_EQ(m_xBoxes.GetCount(), 2);
    CMessageBoxShown xBox = m_xBoxes.GetAt(0);
    EXPECT_EQ(U8(xBox.szText), "Warning, device with address 01/01/001 already exist!");
    EXPECT_EQ(U8(xBox.szCaption), "Warning");
    EXPECT_EQ(xBox.nType, MB_ICONWARNING | MB_ABORTRETRYIGNORE);
    EXPECT_TRUE(m_xDlg.m_bIgnoreDuplicates);
    // The first one stays as it was.
    EXPECT_EQ(m_xDlg.m_nTreeAddrCount, 1);
    EXPECT_EQ(TreeLines(m_xDlg.m_Tree).back(), "   01/01/001 - device [EIS1]");

    m_xDlg.m_bIgnoreDuplicates = FALSE;
    m_xBoxes.PlanAnswer(IDABORT);
    EXPECT_FALSE(m_xDlg.AddGroupAddr(1, 1, 1, 2, 0));
    m_xBoxes.PlanAnswer(IDCANCEL);
    EXPECT_FALSE(m_xDlg.AddGroupAddr(1, 1, 1, 2, 0));
    EXPECT_EQ(m_xDlg.WalkTree(WALK_COUNT), 1);
}

TEST_F(AddrTree, WalkWithoutRootOrDevices) {
    int nIndex = -5;
    m_xDlg.m_Tree->DeleteAllItems();
    EXPECT_EQ(m_xDlg.WalkTree(WALK_COUNT, &nIndex), 0);
    EXPECT_EQ(nIndex, -5);  // no root: not written
    EXPECT_FALSE(m_xDlg.AddGroupAddr(1, 1, 1, 1, 0));
    m_xDlg.NewAddrTree(u"");
    // Sending an empty tree sends nothing (and needs no link).
    EXPECT_EQ(m_xDlg.WalkTree(WALK_SEND, &nIndex), 0);
    EXPECT_EQ(nIndex, 0);
    // No file open: nothing is written.
    EXPECT_EQ(m_xDlg.WalkTree(WALK_SAVE), 0);
    EXPECT_FALSE(m_xDlg.WriteFileLine(u"x"));
}

}  // namespace
