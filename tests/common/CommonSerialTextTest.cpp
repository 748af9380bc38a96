/*
 * Tests the conversions between serial line settings and their text, dollar escapes,
 * comma-separated integer lists, valid runs in value arrays, and text rows. Settings builds a
 * SerialLineSettings from four numbers so each case can set or reset every numeric field in one
 * call. The tests call nothing but the shown functions and share no state between them. Several
 * tables preset outputs to -1, -9 or 0 so that the expectations also show which fields a call left
 * untouched.
 */
#include "common/CommonSerialText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Sets only the four numeric fields; szPortName keeps whatever the default constructor gives it.
SerialLineSettings Settings(int nBaud, int nData, int nParity, int nStop) {
    SerialLineSettings x;
    x.nBaudRate = nBaud;
    x.nDataBits = nData;
    x.nParity = nParity;
    x.nStopBits = nStop;
    return x;
}

// Parity is written as a letter and stop bits as a count, with '?' for an index the conversion
// does not know.
TEST(CommonSerialText, SettingsToText) {
    // Parity index 2 is written as 'E' and stop-bit index 0 as "1".
    SerialLineSettings x = Settings(19200, 8, 2, 0);
    EXPECT_EQ(SerialSettingsToText(&x), CString(u"19200,8-E-1"));
    // Stop-bit index 1 is written as "1.5".
    x = Settings(9600, 7, 1, 1);
    EXPECT_EQ(SerialSettingsToText(&x), CString(u"9600,7-O-1.5"));
    // Parity 9 and stop index 5 are both out of range, so each becomes '?' on its own.
    x = Settings(9600, 7, 9, 5);
    EXPECT_EQ(SerialSettingsToText(&x), CString(u"9600,7-?-?"));
    // A negative parity also gives '?'; stop index 2 is written as "2".
    x = Settings(300, 5, -1, 2);
    EXPECT_EQ(SerialSettingsToText(&x), CString(u"300,5-?-2"));
    // A null record gives an empty text, not a failure.
    EXPECT_EQ(SerialSettingsToText(nullptr), CString());
}

// Fields are parsed and stored left to right, so on failure the record keeps the fields read
// before the bad one. Lower-case parity letters are accepted, a data-bits character that is not a
// digit gives 8, '?' gives index 0, and data bits 3 and 9 are rejected.
TEST(CommonSerialText, TextToSettings) {
    struct {
        LPCWSTR szText;
        BOOL bOk;
        int nBaud, nData, nParity, nStop;  // what the record holds afterwards
    } aCases[] = {
        {u"19200,8-e-1", TRUE, 19200, 8, 2, 0},
        {u"19200,x-N-2", TRUE, 19200, 8, 0, 2},
        {u"0,7-s-1.5", TRUE, 0, 7, 4, 1},
        {u"9600,5-?-?", TRUE, 9600, 5, 0, 0},
        {u"19200,8-N-3", FALSE, 19200, 8, 0, -1},  // earlier fields already stored
        {u"19200,3-N-1", FALSE, 19200, -1, -1, -1},
        {u"19200,9-N-1", FALSE, 19200, -1, -1, -1},
        {u"19200;8-N-1", FALSE, -1, -1, -1, -1},
        {u"-5,8-N-1", FALSE, -1, -1, -1, -1},
        {u"1200,8-Q-1", FALSE, 1200, 8, -1, -1},
        {u"1200,8", FALSE, 1200, 8, -1, -1},  // too short: no parity to read
        {u"1200,", FALSE, 1200, 8, -1, -1},
        {u"1200,8-N-", FALSE, 1200, 8, 0, -1},
        {u"99999999999,8-N-1", TRUE, INT32_MAX, 8, 0, 0},  // the nearest limit, not the low 32 bits
        {u"-4294967296,8-N-1", FALSE, -1, -1, -1, -1},
    };
    for (const auto& c : aCases) {
        // Every field starts at -1 so the expectations can tell which fields the parse wrote.
        SerialLineSettings x = Settings(-1, -1, -1, -1);
        // The port name is set so the loop can check that parsing never touches it.
        x.szPortName = u"COM3";
        // The streamed text names the failing case in the test output.
        EXPECT_EQ(TextToSerialSettings(c.szText, &x), c.bOk) << CStringA(CString(c.szText)).GetString();
        EXPECT_EQ(x.nBaudRate, c.nBaud);
        EXPECT_EQ(x.nDataBits, c.nData);
        EXPECT_EQ(x.nParity, c.nParity);
        EXPECT_EQ(x.nStopBits, c.nStop);
        EXPECT_EQ(x.szPortName, CString(u"COM3"));
    }
    // A null record is reported as FALSE.
    EXPECT_FALSE(TextToSerialSettings(u"19200,8-N-1", nullptr));

    // Round trip: text produced by SerialSettingsToText must parse back to the same settings,
    // including parity index 3 ('M').
    SerialLineSettings xBack;
    SerialLineSettings xSource = Settings(115200, 6, 3, 2);
    ASSERT_TRUE(TextToSerialSettings(SerialSettingsToText(&xSource), &xBack));
    EXPECT_EQ(SerialSettingsToText(&xBack), CString(u"115200,6-M-2"));
}

// "$hh" becomes one byte, "$$" becomes '$', and a '$' without two characters after it is copied as
// it stands. For example, "A$41$$B" gives 'A', then the byte 0x41 ('A'), then '$', then 'B', which
// is "AA$B".
TEST(CommonSerialText, DollarEscapes) {
    struct {
        LPCWSTR szText;
        std::string szBytes;
    } aCases[] = {
        {u"A$41$$B", "AA$B"},
        {u"$0d$0A", "\r\n"},
        {u"$zz!", std::string("\0!", 2)},  // not hexadecimal: a zero byte that still counts
        {u"end$", "end$"},                 // a '$' without two characters after it stays
        {u"end$4", "end$4"},
        {u"$$$", "$$"},
        {u"č$21", "\xC4\x8D!"},  // escapes work on the UTF-8 form
        {u"", ""},
    };
    for (const auto& c : aCases) {
        // Both outputs are preset so the checks prove the call wrote them.
        char* pOut = nullptr;
        int nLength = -1;
        // Even the empty text succeeds and gives a buffer.
        ASSERT_TRUE(DecodeDollarEscapes(c.szText, &pOut, &nLength));
        ASSERT_NE(pOut, nullptr);
        EXPECT_EQ(std::string(pOut, static_cast<size_t>(nLength)), c.szBytes)
            << CStringA(CString(c.szText)).GetString();
        // The buffer carries a zero byte after the counted bytes, so it can also be used as a C
        // string.
        EXPECT_EQ(pOut[nLength], 0);
        // The caller owns the buffer and frees it with delete[].
        delete[] pOut;
    }
    // Null outputs are reported as FALSE.
    EXPECT_FALSE(DecodeDollarEscapes(u"x", nullptr, nullptr));
}

// TextToIntArray fills indices from start up to, but not including, end. An end of -1 means the
// array's end, and an end past the size is cut to it. Empty items take the default (-1 here),
// while non-numeric items give 0.
TEST(CommonSerialText, IntLists) {
    struct {
        LPCWSTR szText;
        int nStart, nEnd;
        std::vector<int> aExpected;
    } aCases[] = {
        {u"1,,3", -1, -1, {1, -1, 3, -1, -1}},
        {u"1,,3", 2, 4, {0, 0, 1, -1, 0}},
        {u" 7,x,-2,9,10,11", 0, -1, {7, 0, -2, 9, 10}},  // extra items are left over
        {u"", 0, -1, {-1, -1, -1, -1, -1}},
        {u"5", 3, 100, {0, 0, 0, 5, -1}},  // the end never passes the array
        {u"5", 4, 2, {0, 0, 0, 0, 0}},     // end before start: nothing
    };
    // With "1,,3", start 2 and end 4, only indices 2 and 3 are written: 1, then the default for
    // the empty item.
    for (const auto& c : aCases) {
        // The array is prefilled with 0 so that untouched slots stay visible.
        std::vector<int> aValues(5, 0);
        TextToIntArray(c.szText, aValues.data(), 5, -1, c.nStart, c.nEnd);
        EXPECT_EQ(aValues, c.aExpected) << CStringA(CString(c.szText)).GetString() << " " << c.nStart;
    }
    // A null array must return without writing anything.
    TextToIntArray(u"1", nullptr, 5, 0, 0, -1);

    const int anValues[] = {1, 2, 3};
    CString szText = u"old";
    // The text is replaced, not appended to, so "old" disappears.
    IntArrayToText(anValues, 3, &szText, -1, -1);
    EXPECT_EQ(szText, CString(u"1,2,3"));
    // An end of 2 is exclusive: only indices 0 and 1 are written.
    IntArrayToText(anValues, 3, &szText, -1, 2);
    EXPECT_EQ(szText, CString(u"1,2"));
    IntArrayToText(anValues, 3, &szText, 1, -1);
    EXPECT_EQ(szText, CString(u"2,3"));
    // A start at the count gives an empty text.
    IntArrayToText(anValues, 3, &szText, 3, -1);
    EXPECT_EQ(szText, CString());
    // A null output text is accepted without a fault.
    IntArrayToText(anValues, 3, nullptr, 0, -1);
}

// FindValidRun looks from nStart for the first value that is not -1 and counts up to the next -1.
// With bCut255, 255s at the end of that run are dropped. For example, {5,7,255,255,-1} gives a run
// of 4, or 2 after the cut. A run that is cut to nothing, as in {255,255}, returns FALSE with
// first 0 and count 0.
TEST(CommonSerialText, ValidRun) {
    struct {
        std::vector<int> aValues;
        int nStart;
        BOOL bCut255;
        BOOL bFound;
        int nFirst, nCount;
    } aCases[] = {
        {{5, 7, 255, 255, -1}, 0, FALSE, TRUE, 0, 4},
        {{5, 7, 255, 255, -1}, 0, TRUE, TRUE, 0, 2},
        {{-1, 5, 255}, 0, TRUE, TRUE, 1, 1},
        {{-1, -1}, 0, FALSE, FALSE, -1, 0},
        {{255, 255}, 0, TRUE, FALSE, 0, 0},
        {{1, 255, 2, 255, -1, 4}, 0, TRUE, TRUE, 0, 3},  // only the trailing stretch is cut
        {{1, 2, -1, 4, 5}, 2, FALSE, TRUE, 3, 2},
        {{1, 2}, -3, FALSE, TRUE, 0, 2},  // a start before the array counts as 0
    };
    for (const auto& c : aCases) {
        // The -9 presets show that both outputs are written even when no run is found (first -1,
        // count 0).
        int nFirst = -9, nCount = -9;
        EXPECT_EQ(
            FindValidRun(c.aValues.data(), static_cast<int>(c.aValues.size()), c.nStart, &nFirst, &nCount, c.bCut255),
            c.bFound);
        EXPECT_EQ(nFirst, c.nFirst);
        EXPECT_EQ(nCount, c.nCount);
    }
}

// Rows split at "\r\n" or "\n", and empty rows are kept. Rows 1 to 5 of a four-row text give only
// the three that exist.
TEST(CommonSerialText, TextRows) {
    CStringList xRows;
    EXPECT_TRUE(GetTextRows(u"zero\r\none\n\nthree", 1, 5, &xRows));
    ASSERT_EQ(xRows.GetCount(), 3);
    EXPECT_EQ(xRows.RemoveHead(), CString(u"one"));
    EXPECT_EQ(xRows.RemoveHead(), CString(u""));
    EXPECT_EQ(xRows.RemoveHead(), CString(u"three"));
    // A start past the last row still returns TRUE.
    EXPECT_TRUE(GetTextRows(u"a\nb", 7, 2, &xRows));
    EXPECT_TRUE(GetTextRows(u"a\nb", -1, 2, &xRows));
    // After the two calls with a start of 7 and then -1, the list holds exactly one row.
    EXPECT_EQ(xRows.GetCount(), 1);
    // A null list is accepted and still returns TRUE.
    EXPECT_TRUE(GetTextRows(u"a", 0, 1, nullptr));
}

}  // namespace
