#include "platform/Collections.h"
#include "platform/TextRead.h"

#include <gtest/gtest.h>

namespace {

TEST(TextRead, AtoiAndStrtol) {
    EXPECT_EQ(_wtoi(u"  -42xyz"), -42);
    EXPECT_EQ(_wtoi(u"abc"), 0);
    EXPECT_EQ(_wtoi(u"99999999999"), INT32_MAX);
    EXPECT_EQ(_wtoi(nullptr), 0);
    EXPECT_EQ(StrToL("0x1G", nullptr, 16), 1);
    EXPECT_EQ(StrToL("010", nullptr, 0), 8);
    const char16_t* pEnd = nullptr;
    const char16_t* sz = u"0x1Fz";
    EXPECT_EQ(WcsToL(sz, &pEnd, 0), 31);
    EXPECT_EQ(pEnd - sz, 4);
}

TEST(TextRead, ScanConversions) {
    int a = -1, b = -1, c = -1, d = -1;
    EXPECT_EQ(ScanW(u"1.08", u"%i.%i", &a, &b), 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);  // octal: reading stops at the 8
    EXPECT_EQ(ScanW(u"010.1.0x10.4xyz", u"%i.%i.%i.%i", &a, &b, &c, &d), 4);
    EXPECT_EQ(a, 8);
    EXPECT_EQ(c, 16);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(ScanW(u"1.2", u"%i.%i.%i.%i", &a, &b, &c, &d), 2);
    EXPECT_EQ(ScanW(u"", u"%i", &a), -1);
    EXPECT_EQ(ScanW(u"x", u"%i", &a), 0);
    EXPECT_EQ(ScanA("A5FF", "%02X", &a), 1);
    EXPECT_EQ(a, 0xA5);
    EXPECT_EQ(ScanA("1G", "%02X", &a), 1);  // like the run time: the leading digit counts
    EXPECT_EQ(a, 1);
    EXPECT_EQ(ScanW(u"50%", u"%i%%", &a), 1);
    EXPECT_EQ(a, 50);
}

TEST(Collections, ListPositionsAndStringList) {
    CStringList xList;
    xList.AddTail(u"b");
    xList.AddHead(u"a");
    POSITION posC = xList.AddTail(u"c");
    xList.InsertBefore(posC, u"b2");
    EXPECT_EQ(xList.GetCount(), 4);
    CString szAll;
    for (POSITION pos = xList.GetHeadPosition(); pos != nullptr;) szAll += xList.GetNext(pos);
    EXPECT_EQ(szAll, CString(u"abb2c"));
    EXPECT_NE(xList.Find(u"b2"), nullptr);
    xList.RemoveAt(xList.Find(u"b"));
    EXPECT_EQ(xList.RemoveHead(), CString(u"a"));
    EXPECT_EQ(xList.GetHead(), CString(u"b2"));
    EXPECT_EQ(xList.GetAt(xList.FindIndex(1)), CString(u"c"));
    CArray<int> xArr;
    xArr.Add(1);
    xArr.Add(3);
    xArr.InsertAt(1, 2);
    EXPECT_EQ(xArr.GetSize(), 3);
    EXPECT_EQ(xArr[1], 2);
}

}  // namespace
