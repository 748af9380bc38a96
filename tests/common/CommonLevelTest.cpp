/*
 * Checks the level helpers in independent table-driven gtest cases. They cover mapping levels
 * 0..254 onto value ranges and percentages and back, and adding or subtracting percentages and
 * testing a tolerance band. They also cover stepping a level by whole percents along a curve,
 * angles as degrees, minutes and seconds in numbers and in text, and linear interpolation through
 * two points.
 */
#include "common/CommonLevel.h"

#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Converts to UTF-8 so that text containing the degree sign can be compared with narrow literals
// and streamed into failure messages.
std::string U8(const CString& sz) { return Utf16ToUtf8(sz.Str()); }

TEST(LevelScaling, Ranges) {
    struct {
        int nLevel, nMin, nMax, nValue, nPercent;
    } aLevels[] = {{127, 0, 254, 127, 50}, {254, 0, 1000, 1000, 100}, {127, 100, 200, 150, 50}, {1, 0, 254, 1, 0},
                   {-3, 0, 254, -1, 0},    {300, 0, 254, 255, 0},     {0, 100, 200, 100, 0},    {3, 0, 254, 3, 1}};
    for (const auto& c : aLevels) {
        int nPercent = -7;
        EXPECT_EQ(LevelToRange(c.nLevel, c.nMin, c.nMax, &nPercent), c.nValue) << c.nLevel;
        EXPECT_EQ(nPercent, c.nPercent) << c.nLevel;
    }
    struct {
        int nValue, nMin, nMax, nLevel;
    } aValues[] = {{150, 100, 200, 127}, {100, 100, 200, 0}, {200, 100, 200, 254}, {300, 0, 1000, 255},
                   {-1, 0, 254, -1},     {77, 0, 254, 77},   {7, 5, 5, 2}};
    for (const auto& c : aValues) EXPECT_EQ(RangeToLevel(c.nValue, c.nMin, c.nMax), c.nLevel) << c.nValue;

    struct {
        int nValue, a, b, nPercent;
    } aPercents[] = {
        {50, 0, 100, 50}, {150, 0, 100, 100}, {-5, 0, 100, 0},  {50, 100, 0, 50},    {0, 100, 0, 100},
        {100, 100, 0, 0}, {-5, 100, 0, 0},    {25, 0, 200, 13}, {150, 100, 200, 150}};  // only the range's width counts
    for (const auto& c : aPercents) EXPECT_EQ(ValueToPercentInRange(c.nValue, c.a, c.b), c.nPercent) << c.nValue;
    struct {
        int nPercent, a, b, nValue;
    } aValuesOf[] = {{50, 0, 255, 128}, {150, 0, 255, 255}, {-5, 0, 255, 0}, {50, 255, 0, 127}, {0, 255, 0, 255}};
    for (const auto& c : aValuesOf) EXPECT_EQ(PercentToValueInRange(c.nPercent, c.a, c.b), c.nValue) << c.nPercent;
}

TEST(LevelScaling, PercentagesAndTolerance) {
    EXPECT_EQ(AddPercent(200, 10), 220);
    EXPECT_EQ(SubtractPercent(200, 10), 180);
    // 99 * 1.15 = 113.85, rounded to 114.
    EXPECT_EQ(AddPercent(99, 15), 114);
    EXPECT_EQ(AddPercent(-100, 10), -110);
    EXPECT_EQ(SubtractPercent(5, 100), 0);
    // The band is ±10 % of 100, so 90..110 inclusive. 95 also fails once it lies outside
    // nMin..nMax.
    EXPECT_TRUE(IsWithinTolerance(105, 0, 1000, 100, 10));
    EXPECT_TRUE(IsWithinTolerance(110, 0, 1000, 100, 10));
    EXPECT_FALSE(IsWithinTolerance(111, 0, 1000, 100, 10));
    EXPECT_FALSE(IsWithinTolerance(89, 0, 1000, 100, 10));
    EXPECT_FALSE(IsWithinTolerance(95, 0, 92, 100, 10));
    EXPECT_FALSE(IsWithinTolerance(95, 96, 1000, 100, 10));
}

TEST(LevelScaling, PercentStepsOnTheCurve) {
    struct {
        int nLevel;
        BOOL bDown;
        int nMin, nMax, nNew, nPercent;
    } aSteps[] = {
        {229, TRUE, 1, 254, 228, 49},  // 50 % gives the same level: one level further
        {229, FALSE, 1, 254, 230, 52}, {254, FALSE, 1, 254, 254, 100}, {254, FALSE, 1, 200, 200, 23},
        {0, TRUE, 1, 254, 1, 0},       {85, TRUE, 1, 254, 0, 0},       {170, TRUE, 1, 254, 166, 9},
    };
    for (const auto& c : aSteps) {
        int nPercent = -7;
        EXPECT_EQ(StepLevelByPercent(c.nLevel, c.bDown, c.nMin, c.nMax, &nPercent), c.nNew) << c.nLevel;
        EXPECT_EQ(nPercent, c.nPercent) << c.nLevel;
    }
    struct {
        int nLevel;
        BOOL bUp;
        int nNew, nPercent;
    } aNext[] = {{229, TRUE, 230, 52}, {229, FALSE, 228, 49}, {254, TRUE, 254, 100},
                 {0, FALSE, 0, 0},     {1, TRUE, 85, 1},      {255, FALSE, 254, 100}};
    for (const auto& c : aNext) {
        int nPercent = -7;
        EXPECT_EQ(StepPercentToNextLevel(c.nLevel, c.bUp, &nPercent), c.nNew) << c.nLevel;
        EXPECT_EQ(nPercent, c.nPercent) << c.nLevel;
    }
}

TEST(LevelAngles, DegreesMinutesSeconds) {
    int nDeg = 0, nMin = 0, nSec = 0;
    DegreesToDms(12.5125, &nDeg, &nMin, &nSec);
    // The results are packed as DDMMSS: 12.5125° is 12° 30.75', that is 12°30'45".
    EXPECT_EQ(nDeg * 10000 + nMin * 100 + nSec, 123045);
    DegreesToDms(12.5125, &nDeg, &nMin, nullptr);
    // Without seconds the minutes round, 30.75 becoming 31.
    EXPECT_EQ(nDeg * 100 + nMin, 1231);
    DegreesToDms(359.9999, &nDeg, &nMin, nullptr);
    // 359.9999° rounds to 360°00', which wraps to 0; at 14.9999° the rounding carries into the
    // degrees instead.
    EXPECT_EQ(nDeg * 100 + nMin, 0);
    DegreesToDms(14.9999, &nDeg, &nMin, nullptr);
    EXPECT_EQ(nDeg * 100 + nMin, 1500);
    EXPECT_DOUBLE_EQ(DmsToDegrees(12, 30, 45), 12.5125);
    DegreesToDms(1e300, &nDeg, &nMin, nullptr);  // beyond the int range: held at its limit
    EXPECT_EQ(nDeg, INT_MAX);

    EXPECT_EQ(U8(FormatDmsText(12.5125, TRUE)), "012°30'45\"");
    EXPECT_EQ(U8(FormatDmsText(12.5125, FALSE)), "012°31'");
    EXPECT_EQ(U8(FormatDmsText(359.9999, FALSE)), "000°00'");
    // 50.0875° is 50° 5.25', printed as 05 minutes with the degrees padded to three digits.
    EXPECT_EQ(U8(FormatDmsText(50.0875, FALSE)), "050°05'");

    struct {
        const char16_t* szText;
        BOOL bOk;
        int nDeg, nMin, nSec;
    } aTexts[] = {{u"12°30'", TRUE, 12, 30, 0}, {u"012°30'45\"", TRUE, 12, 30, 45}, {u"12°", TRUE, 12, 0, 0},
                  {u"12°30", TRUE, 12, 0, 0},   {u"1230'", FALSE, -7, -7, -7},      {u"", FALSE, -7, -7, -7}};
    for (const auto& c : aTexts) {
        nDeg = nMin = nSec = -7;
        EXPECT_EQ(ParseDmsText(c.szText, &nDeg, &nMin, &nSec), c.bOk) << U8(c.szText);
        EXPECT_EQ(nDeg * 10000 + nMin * 100 + nSec, c.nDeg * 10000 + c.nMin * 100 + c.nSec) << U8(c.szText);
    }
    EXPECT_TRUE(ParseDmsText(FormatDmsText(49.25, TRUE), &nDeg, &nMin, &nSec));
    // 49.25° is 49°15'00", so formatting and parsing round-trip.
    EXPECT_EQ(nDeg * 10000 + nMin * 100 + nSec, 491500);
}

TEST(LevelInterpolation, ThroughTwoPoints) {
    BOOL bOk = -7;
    // x = 5 on 0..10 maps to 50 on 0..100; a reversed target gives 75 for 2.5, and x = 20
    // extrapolates to 200.
    EXPECT_DOUBLE_EQ(LinearInterpolate(0, 10, 0, 100, 5, &bOk), 50);
    EXPECT_EQ(bOk, TRUE);
    EXPECT_DOUBLE_EQ(LinearInterpolate(0, 10, 100, 0, 2.5, nullptr), 75);
    EXPECT_DOUBLE_EQ(LinearInterpolate(0, 10, 0, 100, 20, nullptr), 200);
    // Equal x end points give 1.7e308 and set bOk to FALSE.
    EXPECT_EQ(LinearInterpolate(1, 1, 0, 100, 5, &bOk), 1.7e308);
    EXPECT_EQ(bOk, FALSE);
}

}  // namespace
