/*
 * Checks the integer and floating-point helpers in independent table-driven gtest cases. They
 * cover integer division that rounds or takes the ceiling, and half-away-from-zero rounding that
 * saturates at the int limits. They also cover byte and word inversion, and percentages taken over
 * a range's width.
 */
#include "common/CommonMath.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

TEST(CommonMath, IntegerDivision) {
    struct {
        int a, b, nRound, nCeil;
    } const aCases[] = {
        {100, 3, 33, 34},
        {200, 3, 67, 67},
        {50, 100, 1, 1},
        {49, 100, 0, 1},
        {7, 2, 4, 4},
        {5, 2, 3, 3},
        {2, 3, 1, 1},
        {1, 3, 0, 1},
        {-7, 2, -3, -3},
        {-1, 3, 0, 0},
        {0, 1210, 0, 0},
        {2500, 1210, 2, 3},
        {2420, 1210, 2, 2},
        {1210, 1210, 1, 1},
        {7, -2, -2, -2} /* the rule as written for a negative divisor */,
        {INT_MAX, 2, 1073741824, 1073741824},
        // The one quotient beyond the int range saturates instead of overflowing.
        {INT_MIN, -1, INT_MAX, INT_MAX},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(DivRound(c.a, c.b), c.nRound) << c.a << "/" << c.b;
        EXPECT_EQ(DivCeil(c.a, c.b), c.nCeil) << c.a << "/" << c.b;
    }
}

TEST(CommonMath, HalfAwayRounding) {
    struct {
        double x;
        int n;
    } const aCases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.49999, 0},
        {-0.5, -1},
        {0.5, 1},
        {-0.49, 0},
        {1e10, INT_MAX},
        {-1e10, INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {2147483647.4, INT_MAX},
        {-2147483648.4, INT_MIN},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(RoundToInt(c.x), c.n) << c.x;
        EXPECT_EQ(RoundToWhole(c.x), static_cast<double>(c.n)) << c.x;
        EXPECT_EQ(RoundDec0(c.x), static_cast<double>(c.n)) << c.x;
    }
    EXPECT_EQ(TruncToInt(-2.9), -2);
    EXPECT_EQ(TruncToInt(1e300), INT_MAX);
    EXPECT_DOUBLE_EQ(RoundDec1(2.25), 2.3);
    EXPECT_DOUBLE_EQ(RoundDec1(-2.25), -2.3);
    EXPECT_DOUBLE_EQ(RoundDec2(1.005), 1.0);  // 1.005 * 100 is 100.49999999999999
    EXPECT_DOUBLE_EQ(RoundDec3(1.23456), 1.235);
    EXPECT_DOUBLE_EQ(RoundDec4(-0.00005), -0.0001);
    // The remainder keeps the sign of the dividend: -7.5 leaves -1.5.
    EXPECT_DOUBLE_EQ(RemainderTrunc(7.5, 2), 1.5);
    EXPECT_DOUBLE_EQ(RemainderTrunc(-7.5, 2), -1.5);
    EXPECT_EQ(DegToRad(180), 3.141592653589793);
    EXPECT_EQ(RadToDeg(3.141592653589793), 180.0);
}

TEST(CommonMath, Inversions) {
    EXPECT_EQ(InvertByte(0), 255);
    EXPECT_EQ(InvertByte(255), 0);
    // Input outside 0..255 gives 0 rather than a masked result; the word form does the same above
    // 65535.
    EXPECT_EQ(InvertByte(256), 0);
    EXPECT_EQ(InvertByte(-1), 0);
    EXPECT_EQ(InvertWord(0), 65535);
    EXPECT_EQ(InvertWord(1), 65534);
    EXPECT_EQ(InvertWord(65536), 0);
}

TEST(CommonMath, PercentOfTheRangeWidth) {
    struct {
        int nValue, nMin, nMax, nPercent;
        const char* szText;
        double dExact;
    } const aCases[] = {
        {50, 0, 100, 50, "50%", 50.0},
        {-1, 0, 100, -1, "?", -1.0},
        {150, 0, 100, 150, "-", 150.0},
        {1, 0, 3, 33, "33%", 33.3333},
        {2, 0, 3, 67, "67%", 66.6667},
        // Only the width counts: 150 of the range 100-300 is 75 %.
        {150, 100, 300, 75, "75%", 75.0},
        // A width beyond the int range is computed in doubles.
        {INT_MAX, -1, INT_MAX, 100, "100%", 100.0},
    };
    for (const auto& c : aCases) {
        CString szText;
        double dExact = 0;
        EXPECT_EQ(ValueToPercent(c.nValue, c.nMin, c.nMax, &szText, &dExact), c.nPercent) << c.nValue;
        EXPECT_EQ(Utf16ToUtf8(szText.Str()), c.szText) << c.nValue;
        EXPECT_DOUBLE_EQ(dExact, c.dExact) << c.nValue;
    }
    EXPECT_EQ(ValueToPercent(255, 0, 255, nullptr, nullptr), 100);
    EXPECT_EQ(PercentToValue(50, 0, 255), 128);
    // Only the width counts here: 50 % of 200 is 100. Negative percents are not clamped, and a
    // full int range saturates at INT_MAX.
    EXPECT_EQ(PercentToValue(50, 100, 300), 100);
    EXPECT_EQ(PercentToValue(-50, 0, 255), -128);
    EXPECT_EQ(PercentToValue(100, INT_MIN, INT_MAX), INT_MAX);
}

}  // namespace
