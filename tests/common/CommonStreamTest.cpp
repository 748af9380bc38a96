/*
 * Pins the results of the number and text helpers: conversion of doubles to int, decimal and
 * hexadecimal parsing and formatting, reading floats, testing bits, taking substrings and reading
 * the first character. Each test is a table of inputs with the expected result, and each loop
 * streams the input so a failure names its case. The parsers read as far as the text allows and
 * give 0 on empty or unreadable text. Results beyond the int range are held at INT_MAX or INT_MIN.
 */
#include "common/CommonStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Values beyond the int range are held at the nearest limit rather than wrapped.
TEST(CommonStream, DoubleToIntDown) {
    const struct {
        double x;
        int n;
    } aCases[] = {{2.7, 2}, {0.0, 0}, {-0.5, -1}, {-2.5, -3}, {-2.0, -3}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}};
    for (const auto& c : aCases) EXPECT_EQ(DoubleToIntDown(c.x), c.n) << c.x;
    // NaN has no integer value and gives 0.
    EXPECT_EQ(DoubleToIntDown(std::nan("")), 0);
}

// Leading spaces and one sign are skipped and reading stops at the first non-digit, so "05ahoj"
// gives 5. A space between sign and digits gives 0, and overflow is held at the limits.
TEST(CommonStream, DecimalText) {
    const struct {
        const char* sz;
        int n;
    } aCases[] = {{"4566", 4566},
                  {"  +12", 12},
                  {"-1", -1},
                  {"0.858", 0},
                  {"05ahoj", 5},
                  {"ahoj", 0},
                  {"", 0},
                  {"   ", 0},
                  {"- 5", 0},
                  {"99999999999", 2147483647},
                  {"-99999999999", -2147483647 - 1}};
    for (const auto& c : aCases) EXPECT_EQ(DecTextToInt(c.sz), c.n) << c.sz;
}

// Hex output is lower case and zero-padded to the given width, and a longer result is never cut.
TEST(CommonStream, HexOutput) {
    EXPECT_EQ(DecTextToHexText("45", 4), "002d");
    EXPECT_EQ(DecTextToHexText("45", 0), "2d");
    EXPECT_EQ(DecTextToHexText("255", 1), "ff");  // a longer text is not cut
    // Negative numbers appear in 32-bit two's complement: -458 becomes fffffe36, eight digits
    // despite a width of 3.
    EXPECT_EQ(DecTextToHexText("-458", 3), "fffffe36");
    EXPECT_EQ(DecTextToHexText("", 5), "00000");
    // The float argument is truncated toward zero, so 15.89 gives 15, which is "f" padded to five
    // digits. 1e20 is held at 7fffffff.
    EXPECT_EQ(IntToHexText(15.89f, 5), "0000f");
    EXPECT_EQ(IntToHexText(-78, 5), "ffffffb2");
    EXPECT_EQ(IntToHexText(1e20f, 0), "7fffffff");
    // Negative values get 65536 added once: -258 + 65536 = 65278, which is 0xfefe.
    EXPECT_EQ(IntToHex16Text(-258, 6), "00fefe");
    EXPECT_EQ(IntToHex16Text(-1, 0), "ffff");
    EXPECT_EQ(IntToHex16Text(-65536, 0), "0");
    EXPECT_EQ(IntToHex16Text(-65537, 0), "ffffffff");  // below -65536 it stays negative
    // -65535 + 65536 = 1, which gives "0001".
    EXPECT_EQ(DecTextToHex16Text("-65535", 4), "0001");
    EXPECT_EQ(DecTextToHex16Text("300", 4), "012c");
}

// HexTextToInt accepts leading spaces, a '-' and a "0x" prefix, and stops at the first non-hex
// character, as in "FF.EE". More than eight digits gives -1.
TEST(CommonStream, HexInput) {
    const struct {
        const char* sz;
        int n, n16;
    } aCases[] = {
        {"FFFF", 65535, -1},     {"-FFFF", -65535, -65535}, {"05", 5, 5},  {"FF.EE", 255, 255}, {"7fff", 32767, 32767},
        {"8000", 32768, -32768}, {"10000", 65536, 0},       {"   ", 0, 0}, {"", 0, 0},          {"xyz", 0, 0},
        {" 0x1A", 26, 26},       {"ffffffb2", -78, -78},  // a value that reads as negative stays as read
        {"123456789", -1, -1},                            // more than 32 bits
        {"00fefe", 65278, -258},
    };
    // HexTextToInt16 folds positive readings into 16 bits: 0x8000 becomes -32768, 0x10000 becomes
    // 0, and 0x00fefe (65278) becomes 65278 - 65536 = -258. Negative readings are left as read.
    for (const auto& c : aCases) {
        EXPECT_EQ(HexTextToInt(c.sz), c.n) << c.sz;
        EXPECT_EQ(HexTextToInt16(c.sz), c.n16) << c.sz;
    }
}

// TextToFloat reads as much of a float as the text holds: "1e" gives 1, "+-1" gives 0, and
// underflow gives 0.
TEST(CommonStream, FloatsBitsAndParts) {
    const struct {
        const char* sz;
        float f;
    } aFloats[] = {{"00001", 1.0f}, {" -2.5e1x", -25.0f}, {"+.5", 0.5f}, {"", 0.0f},
                   {"abc", 0.0f},   {"1e", 1.0f},         {"+-1", 0.0f}, {"1e-400", 0.0f}};
    for (const auto& c : aFloats) EXPECT_EQ(TextToFloat(c.sz), c.f) << c.sz;
    // Overflow gives an infinity of the matching sign rather than 0.
    EXPECT_EQ(TextToFloat("1e300"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(TextToFloat("-1e999"), -std::numeric_limits<float>::infinity());

    const struct {
        float f;
        int nBit;
        BOOL bSet;
    } aBits[] = {{125, 1, FALSE}, {125, 0, TRUE},  {4, 10000, FALSE}, {100, 2, TRUE},
                 {-45, 8, TRUE},  {-1, 31, FALSE}, {-1, 30, TRUE},    {127, 7, FALSE},
                 {255, 7, TRUE},  {3, -4, TRUE},   {1.9f, 0, TRUE},   {-1.9f, 0, TRUE}};
    // The float is taken as an integer first, so 125 (binary 1111101) has bit 0 set and bit 1
    // clear, and 100 (1100100) has bit 2 set. A bit number such as 10000 gives FALSE.
    for (const auto& c : aBits) EXPECT_EQ(IsBitSet(c.f, c.nBit), c.bSet) << c.f << " bit " << c.nBit;

    // SubText takes up to n characters from a zero-based start and stops at the text's end.
    EXPECT_EQ(SubText("abc", 1, 10), "bc");
    EXPECT_EQ(SubText("abc", 3, 1), "");
    EXPECT_EQ(SubText("ahojnazdar", 5, 1), "a");
    EXPECT_EQ(SubText("ahojnazdar", 0, 0), "");
    // A negative start or length gives an empty text.
    EXPECT_EQ(SubText("abc", -1, 2), "");
    EXPECT_EQ(SubText("abc", 0, -1), "");

    // The byte is returned as a signed char, so 0xE9 gives -23; an empty text gives 0.
    EXPECT_EQ(FirstChar("\xE9x"), -23);
    EXPECT_EQ(FirstChar("A"), 65);
    EXPECT_EQ(FirstChar(""), 0);

    RunNumberTextSamples();
}

}  // namespace
