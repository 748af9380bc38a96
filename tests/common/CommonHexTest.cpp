#include "common/CommonChecksum.h"
#include "common/CommonHex.h"
#include "common/CommonVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(CommonHex, ByteOutput) {
    struct {
        int nValue;
        const char* szDigits;
    } aCases[] = {{0, "00"}, {10, "0A"}, {171, "AB"}, {255, "FF"}, {256, "??"}, {-1, "??"}};
    for (const auto& c : aCases) {
        char chHigh = 0, chLow = 0;
        ByteToHexChars(c.nValue, &chHigh, &chLow);
        EXPECT_EQ(std::string({chHigh, chLow}), c.szDigits) << c.nValue;
        EXPECT_EQ(CStringA(ByteToHexStr(c.nValue)).Str(), c.szDigits);
    }
    // 16 is one past the last nibble, so the single-digit form reports '?' as well.
    EXPECT_EQ(NibbleToHexWChar(16), u'?');

    const int anValues[] = {10, 255, 300};
    EXPECT_EQ(IntArrayToHexText(anValues, 3), CString(u"0A FF ?? "));
    EXPECT_EQ(IntArrayToHexText(nullptr, 3), CString(u"??"));
    EXPECT_EQ(IntArrayToHexText(anValues, 0), CString());
    const BYTE aBytes[] = {0x41, 0x0D, 0x7F, 0x80};
    EXPECT_EQ(ByteArrayToHexText(aBytes, 2), CString(u"41 0D "));
    // With TRUE each byte is followed by its character in brackets: 0x41 shows A and 0x7F appears
    // as itself, while 0x0D and 0x80 show as a blank.
    EXPECT_EQ(BytesToHexText(aBytes, 4, TRUE), CString(u"41[A] 0D[ ] 7F[\x7F] 80[ ] "));
    EXPECT_EQ(BytesToHexText(aBytes, 2, FALSE), CString(u"41 0D "));
    EXPECT_TRUE(BytesToHexText(nullptr, 2, TRUE).IsEmpty());
}

TEST(CommonHex, ByteInput) {
    struct {
        char chHigh, chLow;
        // nByte is the pair conversion, where an invalid digit counts as zero ('A','Z' gives 0xA0
        // = 160). nInt stops at the first non-digit ('A','Z' gives 10).
        int nByte, nInt;
    } aCases[] = {
        {' ', '7', 7, 0},  // a blank counts as '0'; strtol stops at the blank
        {'g', '1', 1, 0},  // not a digit: 0
        {'a', 'b', 171, 171}, {'A', 'Z', 160, 10}, {'Z', '1', 1, 0},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(HexCharsToByte(c.chHigh, c.chLow), c.nByte) << c.chHigh << c.chLow;
        EXPECT_EQ(HexWCharsToByte(c.chHigh, c.chLow), c.nByte);
        EXPECT_EQ(HexCharsToInt(c.chHigh, c.chLow), c.nInt) << c.chHigh << c.chLow;
    }
    EXPECT_TRUE(IsHexPair('a', 'F'));
    EXPECT_FALSE(IsHexPair('1', 'G'));
    // The byte conversion accepts a blank as '0', but IsHexPair rejects it.
    EXPECT_FALSE(IsHexPair(' ', '1'));
}

TEST(CommonHex, WordsAndBytesFromText) {
    int nHigh = -7, nLow = -7;
    EXPECT_TRUE(ParseHexWord(CString(u"1A"), &nHigh, &nLow));
    EXPECT_EQ(nHigh, 0);
    EXPECT_EQ(nLow, 0x1A);
    // The last two digits give the low byte and the digit before them the high byte; the leading X
    // adds nothing here.
    EXPECT_TRUE(ParseHexWord(CString(u"X1FF"), &nHigh, &nLow));
    EXPECT_EQ(nHigh, 1);
    EXPECT_EQ(nLow, 0xFF);
    nHigh = nLow = -7;
    // Five digits do not fit one word, and a failed parse leaves both outputs as they were.
    EXPECT_FALSE(ParseHexWord(CString(u"12345"), &nHigh, &nLow));
    EXPECT_FALSE(ParseHexWord(CString(), &nHigh, &nLow));
    EXPECT_EQ(nHigh, -7);  // untouched
    EXPECT_EQ(ParseHexWordValue(CString(u"abcd")), 0xABCD);
    EXPECT_EQ(ParseHexWordValue(CString(u"12345")), -1);
    EXPECT_EQ(ParseHexByte(CString(u"F")), 15);
    EXPECT_EQ(ParseHexByte(CString()), -1);
    EXPECT_EQ(ParseHexByte(CString(u"123")), -1);
}

TEST(CommonChecksum, SumsAndChecksums) {
    // 0x1FE has the low byte 0xFE, whose complement is 0x01; -5 has the low byte 0xFB, giving
    // 0x04.
    EXPECT_EQ(GetComplementChecksum(0x1FE), 0x01);
    EXPECT_EQ(GetComplementChecksum(-5), 0x04);
    EXPECT_EQ(GetTwoComplementChecksum(0), 0x00);
    // The low byte of 0x101 is 0x01, whose two's complement is 0xFF.
    EXPECT_EQ(GetTwoComplementChecksum(0x101), 0xFF);
    EXPECT_EQ(SumToByte(-1), 0xFF);
    const BYTE aData[] = {0x00, 0x81, 0x01, 0x02, 0x7B};
    // From index 1, three bytes 0x81 + 0x01 + 0x02 sum to 0x84, whose complement is 0x7B. Adding
    // that stored 0x7B makes the four-byte sum 0xFF, which passes the one's complement check but
    // not the two's complement one.
    EXPECT_EQ(GetDataComplementChecksum(aData, 1, 3), 0x7B);
    EXPECT_TRUE(CheckComplementChecksum(aData, 1, 4));
    EXPECT_FALSE(CheckTwoComplementChecksum(aData, 1, 4));
    EXPECT_EQ(GetDataTwoComplementChecksum(aData, 1, 3), 0x7C);
    EXPECT_EQ(GetDataByteSum(aData, 1, 4), 0xFF);
    char szSum[10] = {};
    // 0xFF + 0x02 = 0x101, whose low byte is written as "01"; the return value is the two digits
    // written.
    EXPECT_EQ(GetByteSumHex("\xFF\x02", 2, szSum), 2);
    EXPECT_STREQ(szSum, "01");
}

TEST(CommonChecksum, HexTextChecksums) {
    CString szRow(u":00000001FF");
    int nLength = 0;
    // The pairs 00 00 00 01 FF sum to 0x100, so the checksum is 0. With FALSE nothing is appended,
    // and nLength reports the row's 11 characters.
    EXPECT_EQ(GetHexTextChecksum(&szRow, 1, &nLength, FALSE), 0);
    EXPECT_EQ(nLength, 11);
    CString szBare(u":00000001");
    // The pairs sum to 0x01, so the two's complement 0xFF is computed and, with TRUE, appended to
    // the text.
    EXPECT_EQ(GetHexTextChecksum(&szBare, 1, &nLength, TRUE), 0xFF);
    EXPECT_EQ(szBare, CString(u":00000001FF"));
    EXPECT_EQ(nLength, 11);
    EXPECT_EQ(GetHexTextChecksum(nullptr, 1, &nLength, TRUE), 0);

    char szBuf[12] = ":00000001";
    EXPECT_EQ(GetHexBufChecksum(szBuf, 1, sizeof(szBuf), &nLength, TRUE), 0xFF);
    EXPECT_STREQ(szBuf, ":00000001FF");
    EXPECT_EQ(nLength, 11);
    char szTight[11] = ":00000001";  // the digits would fit, the terminator not
    // With no room for the terminator nothing is appended, and nLength stays at the text's own 9
    // characters.
    GetHexBufChecksum(szTight, 1, sizeof(szTight), &nLength, TRUE);
    EXPECT_STREQ(szTight, ":00000001");
    EXPECT_EQ(nLength, 9);
    char aUnterminated[4] = {'0', '1', '0', '2'};  // read no further than the buffer
    // From index 0 the pairs 01 and 02 sum to 3, whose two's complement is 0xFD.
    EXPECT_EQ(GetHexBufChecksum(aUnterminated, 0, sizeof(aUnterminated), &nLength, TRUE), 0xFD);
    EXPECT_EQ(nLength, 4);
}

TEST(CommonVersion, ParseAndFormat) {
    struct {
        const char16_t* szText;
        int nVersion;
    } aCases[] = {
        {u"1.2", 258}, {u"2.5.1", 517}, {u"1.08", 264},  // decimal: a leading zero is not octal
        {u"3.0", 768}, {u"256.1", -1},  {u"1", -1},     {u"", -1},
        {u"a.b", -1},  {u"0x10.1", -1}, {u"-1.2", -1},  {u"4294967554.0", -1},
    };
    // The major part fills the high byte and the minor part the low byte: 1.2 is 1*256 + 2 = 258,
    // and 2.5.1 gives 517, as 2.5 would. A part above 255, a single part, or non-decimal, negative
    // or overflowing text gives -1.
    for (const auto& c : aCases)
        EXPECT_EQ(ParseVersion(CString(c.szText)), c.nVersion) << CStringA(CString(c.szText)).Str();

    EXPECT_EQ(FormatVersion(258), CString(u"1.2"));
    // 0x10000 exceeds two bytes and prints as ">255.255"; -1 prints "?.?".
    EXPECT_EQ(FormatVersion(0x10000), CString(u">255.255"));
    EXPECT_EQ(FormatVersion(-1), CString(u"?.?"));
    EXPECT_EQ(FormatVersionByte(9), CString(u"2.1"));
    EXPECT_EQ(FormatVersionByte(256), CString(u"-"));
    EXPECT_EQ(FormatVersionByte(-1), CString(u"?.?"));
    // The value is zero-padded to five digits.
    EXPECT_EQ(FormatFiveDigits(258), CString(u"00258"));
    EXPECT_EQ(FormatFiveDigits(-1), CString(u"?"));
}

TEST(CommonVersion, BitsAndDaliAddresses) {
    EXPECT_EQ(ReverseBits(0x01), 0x80);
    // The eight bits are mirrored: 0xA0 (10100000) becomes 00000101.
    EXPECT_EQ(ReverseBits(0xA0), 0x05);
    // A short address a becomes 2*a + 1, so 5 gives 11 and 63 gives 127; 255 passes through
    // unchanged, as -3 does on the way back.
    EXPECT_EQ(ShortAddrToByte(5), 11);
    EXPECT_EQ(ShortAddrToByte(63), 127);
    EXPECT_EQ(ShortAddrToByte(255), 255);
    EXPECT_EQ(ByteToShortAddr(11), 5);
    EXPECT_EQ(ByteToShortAddr(-3), -3);
}

}  // namespace
