// The item texts of the address tree: reading the numbers at their places, name, EIS number,
// prefix and confirmation mark, and the texts the program builds.
#include "app/AddrTreeItem.h"

#include "platform/CodePage.h"
#include "tests/app/AppTestKit.h"

#include <gtest/gtest.h>

namespace {

struct CParseCase {
    const char16_t* szText;
    BOOL bResult;
    const char* szName;
    int nEis;
    const char* szPrefix;
    int nConfirm;  // at firmware 3.0
};

const CParseCase s_axParseCases[] = {
    {u"01 - area", TRUE, "area", -1, "", 0},
    {u"01/02 - line", TRUE, "line", -1, "", 0},
    {u"01/02/003 - device [EIS1] *", TRUE, "device", 1, "01/02/003 - device", 1},
    {u"01/02/004 - device [EIS15]", TRUE, "device", 15, "01/02/004 - device", 0},
    // Only the first '-' decides; a name may hold more of them.
    {u"03 - a-b - c", TRUE, "a-b - c", -1, "", 0},
    {u"01/02/005 - x-y [EIS5]", TRUE, "x-y", 5, "01/02/005 - x-y", 0},
    // A name with "[EIS" in it is split at that first occurrence.
    {u"01/02/006 - my [EIS2] dev [EIS3]", TRUE, "my", 2, "01/02/006 - my", 0},
    // An empty name and an empty EIS number.
    {u"01/02/007 -  [EIS]", TRUE, "", 0, "01/02/007 - ", 0},
    // A device text without "[EIS" reads like an area or a line.
    {u"01/02/008 - plain", TRUE, "plain", -1, "", 0},
    // "[EIS" without a "]" after it.
    {u"01/02/009 - dev [EIS4", FALSE, "", -1, "", -1},
    // The first '-' before index 3, or none: no item text.
    {u"15.15.255", FALSE, "", -1, "", -1},
    {u"1 - x", FALSE, "", -1, "", -1},
    {u"", FALSE, "", -1, "", -1},
    // "[EIS" right after the dash: no name, no overrun.
    {u"01/02/010 -[EIS7]", TRUE, "", 7, "01/02/010 ", 0},
    // The '*' must follow the "]".
    {u"01/02/011 - a*b [EIS1]", TRUE, "a*b", 1, "01/02/011 - a*b", 0},
    // A text with only the dash: the name is empty.
    {u"01 -", TRUE, "", -1, "", 0},
};

TEST(AddrTreeItem, ParseTextTable) {
    for (const CParseCase& xCase : s_axParseCases) {
        CString szName(u"old"), szPrefix(u"old");
        int nEis = 99;
        BOOL bResult = AddrItemParseText(xCase.szText, &szName, &nEis, &szPrefix);
        SCOPED_TRACE(U8(xCase.szText));
        EXPECT_EQ(bResult, xCase.bResult);
        if (bResult) {
            EXPECT_EQ(U8(szName), xCase.szName);
            EXPECT_EQ(nEis, xCase.nEis);
            EXPECT_EQ(U8(szPrefix), xCase.szPrefix);
        }
        EXPECT_EQ(AddrItemConfirmFlag(xCase.szText, 0x300), xCase.nConfirm);
        // Below firmware 3.0 nothing is confirmed.
        EXPECT_EQ(AddrItemConfirmFlag(xCase.szText, 0x2FF), -1);
    }
    // Null outputs are skipped.
    EXPECT_TRUE(AddrItemParseText(u"01/02/003 - d [EIS1]", nullptr, nullptr, nullptr));
}

TEST(AddrTreeItem, NumbersAtTheirPlaces) {
    struct {
        const char16_t* szText;
        int nArea, nLine, nDevice;  // -1: too short
    } axCases[] = {
        {u"01/02/003 - device [EIS1]", 1, 2, 3},
        {u"15.15.255", 15, 15, 255},
        {u"07 - area", 7, 0, 0},  // "- " and "rea" hold no digits
        {u"12/05 - line", 12, 5, 0},
        {u"12/05 - l", 12, 5, 0},
        {u"12/05 -", 12, 5, -1},
        {u"12/", 12, -1, -1},
        {u"1", -1, -1, -1},
        {u"ab.cd.efg", 0, 0, 0},
    };
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(U8(xCase.szText));
        EXPECT_EQ(AddrItemGetPartOr(xCase.szText, ADDR_PART_AREA), xCase.nArea);
        EXPECT_EQ(AddrItemGetPartOr(xCase.szText, ADDR_PART_LINE), xCase.nLine);
        EXPECT_EQ(AddrItemGetPartOr(xCase.szText, ADDR_PART_DEVICE), xCase.nDevice);
        int a = -7, l = -7, d = -7;
        BOOL bAll = xCase.nDevice >= 0;
        EXPECT_EQ(AddrItemParseAddr(xCase.szText, &a, &l, &d), bAll);
        if (bAll) {
            EXPECT_EQ(a, xCase.nArea);
            EXPECT_EQ(l, xCase.nLine);
            EXPECT_EQ(d, xCase.nDevice);
        } else {
            EXPECT_EQ(a, -7);  // nothing written when a part is missing
        }
    }
    EXPECT_EQ(AddrItemGetPartOr(u"01/02/003", 3), -1);
    EXPECT_EQ(AddrItemGetPartOr(u"01/02/003", -1), -1);
}

// What a converter slot holds unchanged: group address 15/7/255, every EIS byte and the
// physical address 00.00.000 to 15.15.255, with numbers of any length bounded, never wrapped.
TEST(AddrTreeItem, RangeChecksTakeWhatASlotHolds) {
    const struct {
        const char16_t* szText;
        int nImage;
        BOOL bInRange;
    } axCases[] = {
        {u"15 - a", TREE_IMAGE_AREA, TRUE},
        {u"16 - a", TREE_IMAGE_AREA, FALSE},
        {u"15/07 - l", TREE_IMAGE_LINE, TRUE},
        {u"15/08 - l", TREE_IMAGE_LINE, FALSE},
        {u"00/00/000 - d [EIS0]", TREE_IMAGE_DEVICE, TRUE},
        {u"15/07/255 - d [EIS255] *", TREE_IMAGE_DEVICE, TRUE},
        {u"01/02/003 - d [EIS00000000000000000000200]", TREE_IMAGE_DEVICE, TRUE},
        {u"01/02/256 - d [EIS1]", TREE_IMAGE_DEVICE, FALSE},
        {u"01/02/003 - d [EIS256]", TREE_IMAGE_DEVICE, FALSE},
        {u"01/02/003 - d [EIS2147483648]", TREE_IMAGE_DEVICE, FALSE},
        {u"01/02/003 - d [EIS4294967301]", TREE_IMAGE_DEVICE, FALSE},
        {u"01/02/003 - d [EIS99999999999999999999999999999999]", TREE_IMAGE_DEVICE, FALSE},
        {u"01/02/003 - d [EIS-1]", TREE_IMAGE_DEVICE, FALSE},
        {u"01/02/003 - d [EIS 1]", TREE_IMAGE_DEVICE, FALSE},
    };
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(U8(xCase.szText));
        EXPECT_EQ(AddrItemInRange(xCase.szText, xCase.nImage), xCase.bInRange);
    }
    const struct {
        const char16_t* szText;
        BOOL bInRange;
    } axPhys[] = {
        {u"00.00.000", TRUE},  {u"15.15.255", TRUE},  {u"16.00.000", FALSE}, {u"00.16.000", FALSE},
        {u"00.00.256", FALSE}, {u"0a.00.000", FALSE}, {u"00-00-000", FALSE}, {u"00.00.0000", FALSE},
    };
    for (const auto& xCase : axPhys) {
        SCOPED_TRACE(U8(xCase.szText));
        EXPECT_EQ(PhysAddrInRange(xCase.szText), xCase.bInRange);
    }
}

TEST(AddrTreeItem, BuiltTextsReadBack) {
    EXPECT_EQ(U8(FormatAreaText(1, u"area")), "01 - area");
    EXPECT_EQ(U8(FormatLineText(1, 2, u"line")), "01/02 - line");
    EXPECT_EQ(U8(FormatDeviceText(1, 2, 3, u"device", 1, TRUE)), "01/02/003 - device [EIS1] *");
    EXPECT_EQ(U8(FormatDeviceText(15, 7, 255, u"Světlo", 15, FALSE)), "15/07/255 - Světlo [EIS15]");
    EXPECT_EQ(U8(FormatPhysAddr(1, 1, 5)), "01.01.005");

    CString szText = FormatDeviceText(3, 4, 56, u"a - b", 9, TRUE);
    int a = 0, l = 0, d = 0, nEis = 0;
    CString szName;
    EXPECT_TRUE(AddrItemParseAddr(szText, &a, &l, &d));
    EXPECT_TRUE(AddrItemParseText(szText, &szName, &nEis, nullptr));
    EXPECT_EQ(a * 10000 + l * 1000 + d, 34056);
    EXPECT_EQ(U8(szName), "a - b");
    EXPECT_EQ(nEis, 9);
    EXPECT_EQ(AddrItemDashPos(szText), ADDR_DASH_DEVICE);
}

TEST(AddrTreeItem, NamesThatWouldReadBackDifferentlyAreRefused) {
    const struct {
        const char16_t* szName;
        UINT nCodePage;
        const char* szRefusal;
    } axCases[] = {
        {u"kitchen - light ] [EI", CP_1250, ""},
        {u"", CP_1250, ""},
        {u"\u0159\u011B \u0160", CP_1250, ""},
        {u"\u0159\u011B \u0160", CP_1252,
         "Name \"\u0159\u011B \u0160\" isn't allowed because a project file can't hold the characters "
         "\"\u0159\u011B\"!"},
        {u"\u00E4\u00DF", CP_1252, ""},
        {u"\u00DF\u00C6", CP_1250,
         "Name \"\u00DF\u00C6\" isn't allowed because a project file can't hold the characters \"\u00C6\"!"},
        // A character beyond the 16-bit range is named whole.
        {u"a\U0001F600", CP_1252,
         "Name \"a\U0001F600\" isn't allowed because a project file can't hold the characters \"\U0001F600\"!"},
        {u"x[EIS", CP_1250, "Name \"x[EIS\" isn't allowed because it contains \"[EIS\"!"},
        {u" *", CP_1250, "Name \" *\" isn't allowed because it ends with \" *\"!"},
        {u"*", CP_1250, ""},
        // The name field turns typed line breaks into blanks; a name given otherwise is checked too.
        {u"a\nb", CP_1250, "Name isn't allowed because it contains a line break!"},
        {u"a\r", CP_1250, "Name isn't allowed because it contains a line break!"},
    };
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szRefusal);
        EXPECT_EQ(U8(AddrNameRefusal(xCase.szName, xCase.nCodePage)), xCase.szRefusal);
    }
}

TEST(AddrTreeItem, ProgressNeverDividesByZero) {
    EXPECT_EQ(SlotProgressPos(0, 1000), 0);
    EXPECT_EQ(SlotProgressPos(999, 1000), 100);
    EXPECT_EQ(SlotProgressPos(500, 1001), 50);
    EXPECT_EQ(SlotProgressPos(5, 3), 100);  // more devices than slots: held at the end
    EXPECT_EQ(SlotProgressPos(0, 1), 0);
    EXPECT_EQ(SlotProgressPos(1, 1), 100);
    EXPECT_EQ(SlotProgressPos(1, 0), 100);
    EXPECT_EQ(SlotProgressPos(1, -1), 100);
}

}  // namespace
