/*
 * Checks the numeric encoding helpers against fixed inputs and expected results. The helpers
 * covered are two's-complement conversions between raw fields and signed values, powers of two and
 * of integers, and rounding to fractional steps. They also include a 16-bit float word, byte
 * splitting and replacement, and 16-character bit texts. In the float word, the top nibble is a
 * signed exponent and the low 12 bits are a mantissa. The tests share no state, and round-trip
 * loops check that each conversion pair undoes the other over a whole field.
 */
#include "common/CommonEncode.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

// A field value with its top bit set turns negative by losing the field's range: 0x80 - 256 =
// -128, and 15 - 16 = -1.
TEST(CommonEncode, SignedFields) {
    EXPECT_EQ(ByteToSigned(0x7F), 127);
    EXPECT_EQ(ByteToSigned(0x80), -128);
    EXPECT_EQ(ByteToSigned(0xFF), -1);
    EXPECT_EQ(NibbleToSigned(7), 7);
    EXPECT_EQ(NibbleToSigned(8), -8);
    EXPECT_EQ(NibbleToSigned(15), -1);
    // 200 is at least 8, so 16 comes off: 200 - 16 = 184.
    EXPECT_EQ(NibbleToSigned(200), 184);  // not masked
    EXPECT_EQ(WordToSigned(0x7FFF), 32767);
    EXPECT_EQ(WordToSigned(0x8000), -32768);
    EXPECT_EQ(WordToSigned(0xFFFF), -1);
    // 0x18000 has bit 15 set, so 0x10000 comes off, leaving 0x8000.
    EXPECT_EQ(WordToSigned(0x18000), 0x8000);  // not masked
    EXPECT_EQ(DwordToSigned(0x7FFFFFFF), 2147483647LL);
    EXPECT_EQ(DwordToSigned(0x80000000u), -2147483648LL);
    EXPECT_EQ(DwordToSigned(0xFFFFFFFFu), -1LL);

    // Going back, a negative value gains the range (-1 + 256 = 255). The byte keeps only its low 8
    // bits, so 300 gives 44. The nibble and word results keep values above their field, as with 20
    // and 70000.
    EXPECT_EQ(SignedToByte(-1), 255u);
    EXPECT_EQ(SignedToByte(-128), 128u);
    EXPECT_EQ(SignedToByte(300), 44u);
    EXPECT_EQ(SignedToNibble(-2), 14u);
    EXPECT_EQ(SignedToNibble(-8), 8u);
    EXPECT_EQ(SignedToNibble(20), 20u);
    EXPECT_EQ(SignedToWord(-1), 0xFFFFu);
    EXPECT_EQ(SignedToWord(70000), 70000u);
    EXPECT_EQ(SignedToDword(-1), 0xFFFFFFFFull);
    // Only the low 32 bits of 0x123456789 remain.
    EXPECT_EQ(SignedToDword(0x123456789LL), 0x23456789ull);
    // 15 reads as no value (-1). The other values shown come back as they are.
    EXPECT_EQ(NibbleOrNone(14), 14);
    EXPECT_EQ(NibbleOrNone(15), -1);
    EXPECT_EQ(NibbleOrNone(0), 0);

    // Every field value survives the trip to a signed value and back.
    for (int v = 0; v < 16; ++v) EXPECT_EQ(SignedToNibble(NibbleToSigned(static_cast<BYTE>(v))), unsigned(v));
    for (int v = 0; v < 256; ++v) EXPECT_EQ(SignedToByte(ByteToSigned(static_cast<BYTE>(v))), unsigned(v));
    // A step of 0x3F samples about a thousand words instead of all 65536.
    for (unsigned v = 0; v < 0x10000; v += 0x3F) EXPECT_EQ(SignedToWord(WordToSigned(v)), v);
}

TEST(CommonEncode, PowersAndFractions) {
    EXPECT_EQ(PowerOfTwo(0), 1.0);
    EXPECT_EQ(PowerOfTwo(10), 1024.0);
    // 2^-8 = 1/256 is exact in a double, so exact equality holds.
    EXPECT_EQ(PowerOfTwo(-8), 0.00390625);
    EXPECT_EQ(IntPower(10, 3), 1000.0);
    EXPECT_EQ(IntPower(-3, 3), -27.0);
    EXPECT_EQ(IntPower(10, -2), 1.0 / 100);
    EXPECT_EQ(IntPower(7, 0), 1.0);
    // Extreme exponents end quickly and keep the product's sign.
    EXPECT_EQ(IntPower(-1, INT_MAX), -1.0);
    // INT_MIN is even, so -1 raised to it gives +1.
    EXPECT_EQ(IntPower(-1, INT_MIN), 1.0);
    EXPECT_EQ(IntPower(1, INT_MIN), 1.0);
    // Overflow ends at HUGE_VAL and underflow at zero.
    EXPECT_EQ(PowerOfTwo(INT_MAX), HUGE_VAL);
    EXPECT_EQ(PowerOfTwo(INT_MIN), 0.0);
    // 2^2001 is beyond the double range. The odd exponent makes the result negative infinity, and
    // the even one positive.
    EXPECT_EQ(IntPower(-2, 2001), -HUGE_VAL);
    EXPECT_EQ(IntPower(-2, 2000), HUGE_VAL);

    // The second argument is the number of steps per unit. 2.26 * 4 = 9.04 rounds to 9, giving
    // 2.25. 2.375 * 4 = 9.5 rounds away from zero to 10, giving 2.5. A count of 0 rounds to whole
    // numbers, as a count of 1 does.
    EXPECT_DOUBLE_EQ(RoundToFraction(2.26, 4), 2.25);
    EXPECT_DOUBLE_EQ(RoundToFraction(2.375, 4), 2.5);
    EXPECT_DOUBLE_EQ(RoundToFraction(-2.375, 4), -2.5);
    EXPECT_DOUBLE_EQ(RoundToFraction(-2.5, 1), -3.0);
    EXPECT_DOUBLE_EQ(RoundToFraction(2.5, 0), 3.0);
}

TEST(CommonEncode, Float16Word) {
    struct {
        double x;
        int nMantissa, nExponent, nWord;
    } const aCases[] = {
        {1000, 4000, -2, 0xEFA0},    {3000, 3000, 0, 0x0BB8},     {100000, 3125, 5, 0x5C35},  {1e9, 4095, 7, 0x7FFF},
        {1.0, 256, -8, 0x8100},      {0.001, 0, -8, 0x8000},      {2047.9, 4095, -1, 0xFFFF}, {0, 0, 0, 0x0000},
        {0.00390625, 1, -8, 0x8001}, {4095, 4095, 0, 0x0FFF},     {524160, 4095, 7, 0x7FFF},  {2048, 2048, 0, 0x0800},
        {4095.4, 2048, 1, 0x1800},   {HUGE_VAL, 4095, 7, 0x7FFF},
    };
    // Each case checks the word and both out values, and checks that null out pointers still give
    // the same word.
    for (const auto& c : aCases) {
        int nMantissa = -1, nExponent = -99;
        // For example, 100000 = 3125 * 2^5 gives exponent nibble 5 and mantissa 0xC35: 0x5C35. 1.0
        // = 256 * 2^-8 gives 0x8100. Values above 4095 * 2^7 = 524160 stop at 0x7FFF.
        EXPECT_EQ(DoubleToFloat16(c.x, &nMantissa, &nExponent), c.nWord) << c.x;
        EXPECT_EQ(nMantissa, c.nMantissa) << c.x;
        EXPECT_EQ(nExponent, c.nExponent) << c.x;
        EXPECT_EQ(DoubleToFloat16(c.x, nullptr, nullptr), c.nWord) << c.x;
    }
    int nMantissa = 5, nExponent = 5;
    // Negative and NaN inputs give 0 and leave both out values at 5.
    EXPECT_EQ(DoubleToFloat16(-5, &nMantissa, &nExponent), 0);
    EXPECT_EQ(DoubleToFloat16(std::nan(""), &nMantissa, &nExponent), 0);
    EXPECT_EQ(nMantissa, 5);
    EXPECT_EQ(nExponent, 5);

    EXPECT_EQ(Float16ToDouble(0xEFA0), 1000.0);
    EXPECT_EQ(Float16ToDouble(0x7FFF), 524160.0);
    EXPECT_EQ(Float16ToDouble(0x8001), 0.00390625);
    EXPECT_EQ(Float16ToDouble(0x8000), 0.0);
    // Inputs outside 0..0xFFFF give -1.0, whether above or below that range.
    EXPECT_EQ(Float16ToDouble(0x10000), -1.0);
    EXPECT_EQ(Float16ToDouble(-1), -1.0);

    // Representable values come back exactly; others within half a mantissa step.
    for (double x : {0.5, 3.75, 12.0, 100.0, 2047.5, 2048.0, 4094.0, 8190.0, 65520.0, 524160.0})
        EXPECT_EQ(Float16ToDouble(DoubleToFloat16(x, nullptr, nullptr)), x) << x;
    for (double x : {0.3, 1.1, 333.3, 5000.5, 123456.7}) {
        int nExp = 0;
        const double dBack = Float16ToDouble(DoubleToFloat16(x, nullptr, &nExp));
        // The allowed error is half of one mantissa step, 2^nExp / 2, where nExp is the exponent
        // the encoder chose.
        EXPECT_LE(std::fabs(dBack - x), PowerOfTwo(nExp) / 2) << x;
    }
}

TEST(CommonEncode, BytesOfValues) {
    BYTE b3 = 0, b2 = 0, b1 = 0, b0 = 0;
    // Bytes come out most significant first.
    SplitDword(0x12345678, &b3, &b2, &b1, &b0);
    EXPECT_EQ((std::vector<int>{b3, b2, b1, b0}), (std::vector<int>{0x12, 0x34, 0x56, 0x78}));
    // The top byte 0xFF is ignored.
    Split24Bits(0xFFABCDEF, &b2, &b1, &b0);
    EXPECT_EQ((std::vector<int>{b2, b1, b0}), (std::vector<int>{0xAB, 0xCD, 0xEF}));
    SplitWord(0xBEEF, &b1, &b0);
    EXPECT_EQ((std::vector<int>{b1, b0}), (std::vector<int>{0xBE, 0xEF}));

    // Index 0 is the lowest byte. SetWordByte with index 0 or 1 keeps only 16 bits, so 0x12345678
    // becomes 0x56AB or 0xAB78; any other index leaves the value whole. SetDwordByte takes indexes
    // 0 to 3, and 4 or -1 change nothing.
    struct {
        int nValue, nIndex, nWord, nDword;
    } const aCases[] = {
        {0x3456, 0, 0x34AB, 0x34AB},
        {0x3456, 1, 0xAB56, 0xAB56},
        {0x3456, 2, 0x3456, 0xAB3456},
        {0x12345678, 3, 0x12345678, static_cast<int>(0xAB345678u)},
        {0x12345678, 0, 0x56AB, 0x123456AB},
        {0x12345678, 1, 0xAB78, 0x1234AB78},
        {0x12345678, 4, 0x12345678, 0x12345678},
        {0x12345678, -1, 0x12345678, 0x12345678},
    };
    for (const auto& c : aCases) {
        int nWord = c.nValue, nDword = c.nValue;
        SetWordByte(&nWord, 0xAB, c.nIndex);
        SetDwordByte(&nDword, 0xAB, c.nIndex);
        EXPECT_EQ(nWord, c.nWord) << std::hex << c.nValue << " " << c.nIndex;
        EXPECT_EQ(nDword, c.nDword) << std::hex << c.nValue << " " << c.nIndex;
    }
}

TEST(CommonEncode, BitTexts) {
    WCHAR szBits[17] = u"0000000011111111";
    // TRUE writes the byte into the last 8 characters and FALSE into the first 8. The other half
    // is left as it was.
    ByteToBinaryText(0xA5, TRUE, szBits);
    EXPECT_EQ(Utf16ToUtf8(szBits), "0000000010100101");
    EXPECT_EQ(BinaryTextToByte(szBits, TRUE), 0xA5);
    EXPECT_EQ(BinaryTextToByte(szBits, FALSE), 0x00);
    ByteToBinaryText(0x81, FALSE, szBits);
    EXPECT_EQ(Utf16ToUtf8(szBits), "1000000110100101");
    EXPECT_EQ(BinaryTextToByte(u"A000000110100101", FALSE), 0x01);  // only '1' reads as set
    // A text shorter than 16 characters reads as 0.
    EXPECT_EQ(BinaryTextToByte(u"111111111111111", TRUE), 0);       // shorter than 16
    EXPECT_EQ(BinaryTextToByte(nullptr, TRUE), 0);
    // A null text is accepted, and nothing is written.
    ByteToBinaryText(0xFF, TRUE, nullptr);

    // Bit positions count from the right end of the text, and only '1' counts as set. In "0010100"
    // the lowest set bit is 2 and the highest is 4. A text with no '1' gives -1 for both.
    struct {
        const char16_t* szBits;
        int nLowest, nHighest;
    } const aCases[] = {
        {u"0010100", 2, 4}, {u"000A000", 3, 3}, {u"0000", -1, -1}, {u"", -1, -1}, {u"1", 0, 0}, {u"1000", 3, 3},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(GetLowestSetBit(c.szBits), c.nLowest) << Utf16ToUtf8(c.szBits);
        EXPECT_EQ(GetHighestSetBit(c.szBits), c.nHighest) << Utf16ToUtf8(c.szBits);
    }

    // The chosen position, counted from the right, becomes '1' and every other character becomes
    // '0', including 'A'. A position outside the text leaves all zeros.
    struct {
        int nBit;
        const char* szResult;
    } const aSingle[] = {{1, "0010"}, {0, "0001"}, {3, "1000"}, {4, "0000"}, {-1, "0000"}, {INT_MIN, "0000"}};
    for (const auto& c : aSingle) {
        WCHAR sz[5] = u"1A01";
        SetSingleBitText(sz, c.nBit);
        EXPECT_EQ(Utf16ToUtf8(sz), c.szResult) << c.nBit;
    }
}

}  // namespace
