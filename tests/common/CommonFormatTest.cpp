/*
 * Checks the text-formatting helpers with tables of inputs and expected strings. These cover
 * padding and fitting to a width with an optional ellipsis, float and seconds texts with trimmed
 * decimals, and version-number texts. They also cover case conversion of accented letters,
 * initials, and splitting and counting separated fields. The GetNextWord tests drive its position
 * argument through a whole text, with -1 marking the end. A call limit makes a stuck position fail
 * instead of looping.
 */
#include "common/CommonFormat.h"
#include "common/CommonFormatWords.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The text is cut or filled with blanks to exactly the given width. A width of zero or less gives
// an empty text.
TEST(CommonFormat, PadAndFit) {
    EXPECT_EQ(PadText(u"abc", 5), CString(u"abc  "));
    EXPECT_EQ(PadText(u"abcdef", 3), CString(u"abc"));
    EXPECT_EQ(PadText(u"abc", 0), CString());
    EXPECT_EQ(PadText(u"abc", -2), CString());

    // With an ellipsis, a cut text keeps width - 1 characters plus U+2026, so the result is still
    // the given width: "abcdef" at 4 gives "abc…".
    struct {
        LPCWSTR szText;
        int nChars;
        BOOL bPad, bEllipsis;
        LPCWSTR szOut;
    } aCases[] = {
        {u"abcdef", 4, FALSE, TRUE, u"abc\x2026"},
        {u"abcdef", 1, FALSE, TRUE, u"\x2026"},
        {u"ab", 4, TRUE, TRUE, u"ab  "},    // not cut: filled instead
        {u"abcd", 4, TRUE, TRUE, u"abcd"},  // exactly fits: no ellipsis
        {u"abcdef", 4, TRUE, FALSE, u"abcd"},
        {u"ab", 4, FALSE, FALSE, u"ab"},
        {u"abc", 0, TRUE, TRUE, u""},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(FitTextToLength(c.szText, c.nChars, c.bPad, c.bEllipsis), CString(c.szOut))
            << CStringA(CString(c.szText)).GetString() << " " << c.nChars;
    }
}

TEST(CommonFormat, NumbersAndTimes) {
    struct {
        float fValue;
        int nDecimals;
        BOOL bTrim;
        LPCWSTR szOut;
    } aFloats[] =
        {
            {1.4f, 7, TRUE, u"1"},  // an unknown count means no decimals, and no point to trim
            {3.25f, 2, FALSE, u"3.25"}, {2.5f, 3, TRUE, u"2.5"},    {2.0f, 3, TRUE, u"2"},
            {100.0f, 0, TRUE, u"100"},  {-0.0001f, 3, TRUE, u"-0"}, {1.5f, 6, FALSE, u"1.500000"},
            {10.0f, 1, TRUE, u"10"},  // zeros before the point stay
        };
    // Trimming drops trailing zeros and then the point: 2.5 with 3 decimals gives "2.500", then
    // "2.5". -0.0001 gives "-0.000", then "-0", keeping the sign.
    for (const auto& c : aFloats) {
        EXPECT_EQ(FloatToText(c.fValue, c.nDecimals, c.bTrim), CString(c.szOut)) << c.fValue << " " << c.nDecimals;
    }

    // 12 s and 500 ms give "12.500", trimmed to "12.5". A -1 millisecond value gives ".000", and
    // negative seconds give "?".
    EXPECT_EQ(SecondsToText(12, 500, TRUE), CString(u"12.5"));
    EXPECT_EQ(SecondsToText(12, -1, FALSE), CString(u"12.000"));
    EXPECT_EQ(SecondsToText(-1, 0, TRUE), CString(u"?"));
    EXPECT_EQ(SecondsToText(100000, 1, FALSE), CString(u"100000.000"));  // single precision loses the millisecond
    EXPECT_EQ(SecondsToText(3, 0, TRUE), CString(u"3"));

    // Any character other than a digit gives 0.
    EXPECT_EQ(DigitToInt(u'7'), 7);
    EXPECT_EQ(DigitToInt(u'0'), 0);
    EXPECT_EQ(DigitToInt(u'-'), 0);
    EXPECT_EQ(DigitToInt(u'a'), 0);
}

TEST(CommonFormat, Versions) {
    struct {
        LPCWSTR szText;
        int nMajor, nMinor;
        LPCWSTR szOut;
    } aCases[] = {
        {u"", 2, -1, u"2.x"},      {u"1.5", -1, 7, u"1.7"}, {u"X.3", -1, -1, u"x.3"},
        {u"1.05", -1, -1, u"1.5"}, {u"17", -1, -1, u"x.x"}, {u"-3.1", -1, -1, u"-3.1"},
        {u"2.", -1, -1, u"2.0"},   {u"a.b", 4, 0, u"4.0"},  {u"1.2.3", -1, -1, u"1.2"},
    };
    // Numbers of -1 come from the text, and others replace it: "1.5" with minor 7 gives "1.7". A
    // missing part shows as 'x' ("17" gives "x.x"). "1.05" is read as 5, "2." gives minor 0, and
    // only the first two parts count.
    for (const auto& c : aCases) {
        EXPECT_EQ(MakeVersionText(c.szText, c.nMajor, c.nMinor), CString(c.szOut))
            << CStringA(CString(c.szText)).GetString();
    }

    int nMajor = -7, nMinor = -7;
    // A leading blank is passed over. A text without a point gives minor 0, and a major too large
    // for an int stops at INT_MAX. A null minor pointer is accepted.
    SplitVersionText(u" 3.14", &nMajor, &nMinor);
    EXPECT_EQ(nMajor, 3);
    EXPECT_EQ(nMinor, 14);
    SplitVersionText(u"12", &nMajor, &nMinor);
    EXPECT_EQ(nMajor, 12);
    EXPECT_EQ(nMinor, 0);
    SplitVersionText(u"99999999999.x", &nMajor, nullptr);
    EXPECT_EQ(nMajor, 2147483647);
}

TEST(CommonFormatWords, CaseAndInitials) {
    // Upper and lower case also convert accented letters.
    EXPECT_EQ(GetUpperCaseCopy(u"Žluťoučký kůň"), CString(u"ŽLUŤOUČKÝ KŮŇ"));
    EXPECT_EQ(GetLowerCaseCopy(u"ÁbC"), CString(u"ábc"));
    EXPECT_EQ(GetInitials(u"Input New Address"), CString(u"INA"));
    // Initials keep their own case.
    EXPECT_EQ(GetInitials(u"  one  two\tthree "), CString(u"ot"));  // only a blank separates words
    EXPECT_EQ(GetInitials(u""), CString());
}

TEST(CommonFormatWords, NextWord) {
    std::vector<CString> aFields;
    int nPos = 0;
    do {
        aFields.push_back(GetNextWord(u"a;b;;c", &nPos, u";"));
    } while (nPos != -1 && aFields.size() < 10);
    EXPECT_EQ(aFields, (std::vector<CString>{u"a", u"b", u"", u"c"}));
    EXPECT_EQ(nPos, -1);

    // A longer separator: the position moves one character past its start only.
    nPos = 0;
    EXPECT_EQ(GetNextWord(u"a::b", &nPos, u"::"), CString(u"a"));
    EXPECT_EQ(nPos, 2);
    EXPECT_EQ(GetNextWord(u"a::b", &nPos, u"::"), CString(u":b"));
    EXPECT_EQ(nPos, -1);

    // -1 starts over; a position past the end gives an empty last field.
    EXPECT_EQ(GetNextWord(u"x,y", &nPos, u","), CString(u"x"));
    nPos = 10;
    EXPECT_EQ(GetNextWord(u"x,y", &nPos, u","), CString());
    EXPECT_EQ(nPos, -1);

    // An empty separator still ends.
    nPos = 0;
    // The call limit turns a stuck position into a failure instead of a hang.
    int nCalls = 0;
    while (nCalls < 10) {
        GetNextWord(u"ab", &nPos, u"");
        nCalls++;
        if (nPos == -1) break;
    }
    EXPECT_EQ(nPos, -1);
}

TEST(CommonFormatWords, SplitAndCount) {
    CString szLeft, szRight;
    // The right part starts one character after the separator's start, so a two-character
    // separator leaves ">b".
    SplitText(u"a=>b", &szLeft, &szRight, u"=>");
    EXPECT_EQ(szLeft, CString(u"a"));
    EXPECT_EQ(szRight, CString(u">b"));
    // An empty separator splits at a comma.
    SplitText(u"a,b,c", &szLeft, &szRight, u"");
    EXPECT_EQ(szLeft, CString(u"a"));
    EXPECT_EQ(szRight, CString(u"b,c"));
    SplitText(u"abc", &szLeft, &szRight, u";");
    EXPECT_EQ(szLeft, CString(u"abc"));
    EXPECT_EQ(szRight, CString());
    SplitText(u"abc", nullptr, nullptr, u";");

    EXPECT_EQ(CountListItems(u"", u","), 0);
    EXPECT_EQ(CountListItems(u"abc", u""), 1);
    EXPECT_EQ(CountListItems(u"a,b,,c", u","), 4);
    // After ";;" matches at index 1, the search goes on at index 3, and the single ';' left does
    // not match.
    EXPECT_EQ(CountListItems(u"a;;;b", u";;"), 2);  // non-overlapping
}

TEST(CommonFormatWords, MarksAndLineBreaks) {
    // When the text ends with the mark, every mark is removed. Adding appends the mark only when
    // it is missing, and never to an empty text.
    EXPECT_EQ(MarkText(FALSE, u"a!b!", u'!'), CString(u"ab"));
    EXPECT_EQ(MarkText(FALSE, u"a!b", u'!'), CString(u"a!b"));  // not ending with the mark: unchanged
    EXPECT_EQ(MarkText(TRUE, u"a!", u'!'), CString(u"a!"));
    EXPECT_EQ(MarkText(TRUE, u"ab", u'*'), CString(u"ab*"));
    EXPECT_EQ(MarkText(TRUE, u"", u'*'), CString());

    // The flag starts at -1 so that a written TRUE or FALSE shows. "//" decodes to a blank with
    // TRUE and to a line feed with FALSE.
    BOOL bFound = -1;
    EXPECT_EQ(DecodeLineBreaks(u"a//b", &bFound, TRUE), CString(u"a b"));
    EXPECT_TRUE(bFound);
    EXPECT_EQ(DecodeLineBreaks(u"a//b////", &bFound, FALSE), CString(u"a\nb\n\n"));
    EXPECT_EQ(EncodeLineBreaks(u"plain", &bFound), CString(u"plain"));
    EXPECT_FALSE(bFound);
    EXPECT_EQ(EncodeLineBreaks(u"a\nb\n", &bFound), CString(u"a//b//"));
    EXPECT_TRUE(bFound);
    // A null flag pointer is accepted on both sides, and encoding then decoding gives back the
    // text.
    EXPECT_EQ(DecodeLineBreaks(EncodeLineBreaks(u"x\ny", nullptr), nullptr, FALSE), CString(u"x\ny"));
}

}  // namespace
