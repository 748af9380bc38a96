/*
 * Tests the text-to-number readers and the list and array collections. _wtoi, StrToL, WcsToL and
 * WcsToUL are checked for base prefixes, end pointers and clamping at the 32-bit limits. ScanA and
 * ScanW, the narrow and wide scanf-style readers, are driven through ScanOne. That way every case
 * runs in both forms, and only the exact width of its target may change. A short check of
 * CStringList positions and CArray insertion ends the file.
 */
#include "platform/Collections.h"
#include "platform/TextRead.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

TEST(TextRead, AtoiAndStrtol) {
    // Leading blanks are skipped and reading stops at the first non-digit; text with no digits
    // gives 0.
    EXPECT_EQ(_wtoi(u"  -42xyz"), -42);
    EXPECT_EQ(_wtoi(u"abc"), 0);
    // Overflow clamps to INT32_MAX rather than wrapping.
    EXPECT_EQ(_wtoi(u"99999999999"), INT32_MAX);
    EXPECT_EQ(_wtoi(nullptr), 0);
    // Base 16 accepts the 0x prefix and stops at G, giving 1; base 0 reads a leading 0 as octal,
    // so 010 is 8.
    EXPECT_EQ(StrToL("0x1G", nullptr, 16), 1);
    EXPECT_EQ(StrToL("010", nullptr, 0), 8);
    const char16_t* pEnd = nullptr;
    const char16_t* sz = u"0x1Fz";
    EXPECT_EQ(WcsToL(sz, &pEnd, 0), 31);
    // pEnd points at the z, four characters in, just after 0x1F (31).
    EXPECT_EQ(pEnd - sz, 4);
    // Too many digits give the nearest limit, as the run time's strtol and strtoul do.
    EXPECT_EQ(StrToL("0x80000000", nullptr, 16), INT32_MAX);
    EXPECT_EQ(StrToL("-2147483649", nullptr, 10), INT32_MIN);
    EXPECT_EQ(WcsToUL(u"4294967295", nullptr, 10), UINT32_MAX);
    EXPECT_EQ(WcsToUL(u"4294967296", nullptr, 10), UINT32_MAX);
    EXPECT_EQ(WcsToUL(u"-1", nullptr, 10), UINT32_MAX);  // a sign negates modulo 2^32
    // -4294967295 negates to 2^32 - 4294967295 = 1; a magnitude one larger overflows and clamps.
    EXPECT_EQ(WcsToUL(u"-4294967295", nullptr, 10), 1u);
    EXPECT_EQ(WcsToUL(u"-4294967296", nullptr, 10), UINT32_MAX);
}

// What one conversion stored, as the bits of its target (short with h, 64 bits with ll or
// I64, else 32), read from narrow or wide text; nFields is Scan's result.
uint64_t ScanOne(bool bWide, const char* szFormat, const char* szText, int* pnFields) {
    const std::string szFmt(szFormat);
    // The wide copies widen each byte as it stands, so formats and texts here must be ASCII.
    const std::u16string szWideFormat(szFormat, szFormat + std::strlen(szFormat));
    const std::u16string szWideText(szText, szText + std::strlen(szText));
    auto scan = [&](auto* pValue) {
        *pnFields = bWide ? ScanW(szWideText.c_str(), szWideFormat.c_str(), pValue) : ScanA(szText, szFormat, pValue);
    };
    // ll and I64 are looked for before h and pick a 64-bit target. The 0x5A fill pattern shows
    // which bits the scan wrote.
    if (szFmt.find("ll") != std::string::npos || szFmt.find("I64") != std::string::npos) {
        unsigned long long n = 0x5A5A5A5A5A5A5A5Aull;
        scan(&n);
        return n;
    }
    if (szFmt.find('h') != std::string::npos) {
        // The neighbours show that only a short is written.
        unsigned short xValues[3] = {0x5A5A, 0x5A5A, 0x5A5A};
        scan(&xValues[1]);
        EXPECT_EQ(xValues[0], 0x5A5A);
        EXPECT_EQ(xValues[2], 0x5A5A);
        return xValues[1];
    }
    // Every other format writes a 32-bit unsigned int.
    unsigned int n = 0x5A5A5A5A;
    scan(&n);
    return n;
}

TEST(TextRead, ScanSaturatesAtTheTargetsRange) {
    // The 32 bits of INT32_MIN, 0x80000000, as the target holds them.
    const uint64_t nIntMin = static_cast<uint32_t>(INT32_MIN);
    // Three cases traced: %5d of 123456 reads five digits, giving 12345. %10d of 99999999999 reads
    // ten, 9999999999, which still clamps to INT32_MAX. %hd of -32769 clamps to -32768, whose 16
    // bits are 0x8000.
    struct {
        const char* szFormat;
        const char* szText;
        uint64_t nBits;  // of the target
    } aCases[] = {
        {"%d", "2147483647", INT32_MAX},
        {"%d", "2147483648", INT32_MAX},
        {"%d", "-2147483648", nIntMin},
        {"%d", "-2147483649", nIntMin},
        {"%d", "99999999999999999999999", INT32_MAX},  // beyond 64 bits too
        {"%i", "4294967296", INT32_MAX},               // the limit, not its low 32 bits (0)
        {"%i", "0x7FFFFFFF", INT32_MAX},
        {"%i", "0x80000000", INT32_MAX},
        {"%i", "-0x80000000", nIntMin},
        {"%i", "-0x80000001", nIntMin},
        {"%i", "017777777777", INT32_MAX},
        {"%i", "020000000000", INT32_MAX},
        {"%i", "-2618022287", nIntMin},
        {"%u", "4294967295", UINT32_MAX},
        {"%u", "4294967296", UINT32_MAX},
        {"%u", "-1", UINT32_MAX},
        {"%u", "-4294967296", UINT32_MAX},
        {"%x", "FFFFFFFF", UINT32_MAX},
        {"%x", "100000000", UINT32_MAX},
        {"%X", "0x1FFFFFFFF", UINT32_MAX},
        {"%o", "37777777777", UINT32_MAX},
        {"%o", "40000000000", UINT32_MAX},
        // A width ends the digits first; what it lets through saturates all the same.
        {"%5d", "123456", 12345},
        {"%8x", "100000000", 0x10000000},
        {"%10d", "99999999999", INT32_MAX},
        {"%11i", "-2147483649", nIntMin},
        {"%10u", "4294967296", UINT32_MAX},
        {"%9X", "100000000", UINT32_MAX},
        {"%12o", "400000000000", UINT32_MAX},
        {"%ld", "2147483648", INT32_MAX},  // long is 32 bits, as on Windows
        {"%hd", "32767", 32767},
        {"%hd", "32768", 32767},
        {"%hd", "-32769", 0x8000},
        {"%hu", "65535", 0xFFFF},
        {"%hu", "65536", 0xFFFF},
        {"%hx", "10000", 0xFFFF},
        {"%lld", "9223372036854775807", INT64_MAX},
        {"%lld", "9223372036854775808", INT64_MAX},
        {"%lld", "-9223372036854775808", static_cast<uint64_t>(INT64_MIN)},
        {"%lld", "-9223372036854775809", static_cast<uint64_t>(INT64_MIN)},
        {"%llx", "FFFFFFFFFFFFFFFF", UINT64_MAX},
        {"%llx", "10000000000000000", UINT64_MAX},
        {"%llu", "18446744073709551616", UINT64_MAX},
        {"%I64i", "0x8000000000000000", INT64_MAX},
    };
    // Every case runs on narrow and wide text and must report exactly one field stored.
    for (bool bWide : {false, true}) {
        for (const auto& c : aCases) {
            int nFields = -2;
            EXPECT_EQ(ScanOne(bWide, c.szFormat, c.szText, &nFields), c.nBits)
                << c.szFormat << " of " << c.szText << (bWide ? " (wide)" : " (narrow)");
            EXPECT_EQ(nFields, 1) << c.szFormat << " of " << c.szText;
        }
    }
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
    // Text that runs out after two fields returns 2; empty text returns -1, and a mismatch at the
    // first field returns 0.
    EXPECT_EQ(ScanW(u"1.2", u"%i.%i.%i.%i", &a, &b, &c, &d), 2);
    EXPECT_EQ(ScanW(u"", u"%i", &a), -1);
    EXPECT_EQ(ScanW(u"x", u"%i", &a), 0);
    // %02X takes at most two hex digits, here A5.
    EXPECT_EQ(ScanA("A5FF", "%02X", &a), 1);
    EXPECT_EQ(a, 0xA5);
    EXPECT_EQ(ScanA("1G", "%02X", &a), 1);  // like the run time: the leading digit counts
    EXPECT_EQ(a, 1);
    // %% matches the literal percent sign after the number.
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
    // GetNext returns the element and moves pos on until it is nullptr; the order is a, b, b2, c.
    for (POSITION pos = xList.GetHeadPosition(); pos != nullptr;) szAll += xList.GetNext(pos);
    EXPECT_EQ(szAll, CString(u"abb2c"));
    EXPECT_NE(xList.Find(u"b2"), nullptr);
    xList.RemoveAt(xList.Find(u"b"));
    EXPECT_EQ(xList.RemoveHead(), CString(u"a"));
    EXPECT_EQ(xList.GetHead(), CString(u"b2"));
    // After b and the head a are removed, the list is b2, c, so index 1 is c.
    EXPECT_EQ(xList.GetAt(xList.FindIndex(1)), CString(u"c"));
    CArray<int> xArr;
    xArr.Add(1);
    xArr.Add(3);
    // InsertAt(1, 2) shifts 3 up, giving 1, 2, 3.
    xArr.InsertAt(1, 2);
    EXPECT_EQ(xArr.GetSize(), 3);
    EXPECT_EQ(xArr[1], 2);
}

}  // namespace
