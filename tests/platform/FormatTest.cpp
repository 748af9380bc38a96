/*
 * Checks the platform's CString against the results a Windows program expects. It covers Format
 * and AppendFormat for the conversions the program uses, in wide and narrow form, and the case
 * mapping of Latin letters, where the Turkish dotted and dotless i stay apart from each other. It
 * also covers the search, cut, replace, tokenize and buffer members. Every test builds its own
 * strings, so nothing carries from one test to the next.
 */
#include "platform/CString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Makes a wide string printable in a failure message: a character below 0x80 is kept and any other
// becomes '#', so "Kuchyň" prints as "Kuchy#".
std::string Narrow(const CString& sz) {
    std::string s;
    for (char16_t ch : sz.Str()) s.push_back(ch < 0x80 ? static_cast<char>(ch) : '#');
    return s;
}

TEST(Format, ConversionsTheProgramUses) {
    CString szName(u"Kuchyň");
    CString x;
    struct Case {
        CString szGot;
        const char16_t* szWant;
    };
    // Formats into a fresh CString and returns it, so each row of the table gets a string of its
    // own and no result leaks into the next row.
    auto f = [](auto... args) {
        CString s;
        s.Format(args...);
        return s;
    };
    // Worked rows: "%02i" with -5 gives "-5", since the sign already fills the width of two.
    // "%02X%02X" of 0x0a and 255 gives "0AFF". "%S" in a wide format reads a narrow string.
    // "%I64d" is the Windows 64-bit size prefix. "%n" adds no characters, and a lone '%' at the
    // end is kept.
    Case cases[] = {
        {f(u"%s|%s", szName, u"x"), u"Kuchyň|x"},
        {f(u"%02i", -5), u"-5"},
        {f(u"%02i.%02i.%03i", 1, 1, 10), u"01.01.010"},
        {f(u"%02i/%02i/%03i", 3, 2, 17), u"03/02/017"},
        {f(u"%02X%02X", 0x0a, 255), u"0AFF"},
        {f(u"%x", 0xBEEF), u"beef"},
        {f(u"[%-20s]", szName), u"[Kuchyň              ]"},
        {f(u"[%8s]", u"ab"), u"[      ab]"},
        {f(u"100%%"), u"100%"},
        {f(u"%c%c", u'Ž', 'A'), u"ŽA"},
        {f(u"%S", "bytes"), u"bytes"},
        {f(u"%hs", "narrow"), u"narrow"},
        {f(u"%.2f", 2.345), u"2.35"},
        {f(u"%lu %ld", static_cast<DWORD>(4000000000u), static_cast<LONG>(-7)), u"4000000000 -7"},
        {f(u"%I64d %lld", static_cast<long long>(1) << 40, -(static_cast<long long>(1) << 40)),
         u"1099511627776 -1099511627776"},
        {f(u"%+d % d", 5, 5), u"+5  5"},
        {f(u"%s", static_cast<LPCWSTR>(nullptr)), u"(null)"},
        {f(u"%.3s", u"abcdef"), u"abc"},
        {f(u"%*d", 4, 7), u"   7"},
        {f(u"%d%n", 3, static_cast<int*>(nullptr)), u"3"},
        {f(u"end %"), u"end %"},
    };
    // The Narrow copy streamed after the check shows what was got whenever it differs from what
    // was wanted.
    for (const auto& c : cases) EXPECT_EQ(c.szGot, CString(c.szWant)) << Narrow(c.szGot);
}

TEST(Format, AppendFormatAndNarrowFormat) {
    CString sz(u"a");
    // AppendFormat adds to the text already there, so "a" followed by 12 gives "a12".
    sz.AppendFormat(u"%d", 12);
    EXPECT_EQ(sz, CString(u"a12"));
    CStringA szA;
    // In the narrow form the roles turn round: "%s" reads a narrow string and "%S" reads a wide
    // one.
    szA.Format("%s=%S %c", "k", u"v", 'z');
    EXPECT_EQ(std::string(szA), "k=v z");
}

TEST(CString, CaseMappingPairsAndLoneLetters) {
    struct {
        const char16_t* szText;
        const char16_t* szUpper;
        const char16_t* szLower;
    } aCases[] = {
        {u"aZ", u"AZ", u"az"},
        {u"Àþ÷×ßÿ", u"ÀÞ÷×ßŸ", u"àþ÷×ßÿ"},
        {u"Āāķĸ", u"ĀĀĶĸ", u"āāķĸ"},        // ĸ has no capital
        {u"ĹĺňŉŊŷ", u"ĹĹŇŉŊŶ", u"ĺĺňŉŋŷ"},  // the odd-upper stretch and its ends
        {u"Źž", u"ŹŽ", u"źž"},
        // The dotted capital and the dotless small letter are no pair: each meets the plain i.
        {u"İstanbul", u"İSTANBUL", u"istanbul"},
        {u"ılık", u"ILIK", u"ılık"},
    };
    // Each row is checked three ways: upper, lower, and a caseless compare against the lower form,
    // which shows that CompareNoCase folds the way MakeLower does.
    for (const auto& c : aCases) {
        EXPECT_EQ(CString(c.szText).MakeUpper(), CString(c.szUpper)) << Narrow(c.szText);
        EXPECT_EQ(CString(c.szText).MakeLower(), CString(c.szLower)) << Narrow(c.szText);
        EXPECT_EQ(CString(c.szText).CompareNoCase(c.szLower), 0) << Narrow(c.szText);
    }
    EXPECT_NE(CString(u"İ").CompareNoCase(u"ı"), 0);
    EXPECT_NE(CString(u"ı").CompareNoCase(u"İ"), 0);
    EXPECT_EQ(CString(u"I").CompareNoCase(u"i"), 0);
}

TEST(CString, MembersKeepWindowsResults) {
    CString sz(u"  Hello World  ");
    sz.Trim();
    EXPECT_EQ(sz, CString(u"Hello World"));
    // Positions are zero-based: in "Hello World" the first 'o' is at 4 and the last at 7.
    EXPECT_EQ(sz.Find(u'o'), 4);
    EXPECT_EQ(sz.Find(u"World"), 6);
    EXPECT_EQ(sz.ReverseFind(u'o'), 7);
    EXPECT_EQ(sz.Left(5), CString(u"Hello"));
    EXPECT_EQ(sz.Right(5), CString(u"World"));
    EXPECT_EQ(sz.Mid(6, 100), CString(u"World"));
    // A start past the end, or a negative count, gives an empty string rather than a failure.
    EXPECT_EQ(sz.Mid(50), CString());
    EXPECT_EQ(sz.Left(-1), CString());
    EXPECT_EQ(sz.CompareNoCase(u"hello world"), 0);
    EXPECT_EQ(CString(u"čáp").MakeUpper(), CString(u"ČÁP"));
    CString szR(u"a.b.c");
    // Replace returns how many replacements it made, here 2.
    EXPECT_EQ(szR.Replace(u".", u"::"), 2);
    EXPECT_EQ(szR, CString(u"a::b::c"));
    int nPos = 0;
    CString szList(u"one, two,,three");
    // nPos carries the place between calls. The empty field between the two commas is skipped, and
    // after the last token an empty string comes back with nPos set to -1.
    EXPECT_EQ(szList.Tokenize(u", ", nPos), CString(u"one"));
    EXPECT_EQ(szList.Tokenize(u", ", nPos), CString(u"two"));
    EXPECT_EQ(szList.Tokenize(u", ", nPos), CString(u"three"));
    EXPECT_EQ(szList.Tokenize(u", ", nPos), CString());
    EXPECT_EQ(nPos, -1);
    CString szBuf;
    // After ReleaseBuffer with no length, the string is expected to end after the two characters
    // written.
    WCHAR* p = szBuf.GetBuffer(10);
    p[0] = u'x';
    p[1] = u'y';
    szBuf.ReleaseBuffer();
    EXPECT_EQ(szBuf, CString(u"xy"));
}

}  // namespace
