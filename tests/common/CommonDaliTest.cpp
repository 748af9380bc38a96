/*
 * Checks the DALI helpers against tables of inputs and expected outputs: the level-to-percent
 * curve in both directions and back again, the readers and writers of level, percent and mask
 * texts, the 101-step scale, and the compensation computed from a date. Each row holds the input
 * and every expected output. Output parameters are set to -7 before a call: where the expectation
 * differs, the function must write them, and where it keeps -7, the function must leave them
 * alone. The compensation tests run on FixedClock, whose SetNow fixes the moment the date is
 * measured against.
 */
#include "common/CommonDali.h"

#include "FixedClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Converts a CString to UTF-8 through FixedClock's helper, so results compare with narrow literals
// and stream into failure messages.
std::string U8(const CString& sz) { return FixedClock::U8Of(sz); }

// Levels below 0 give -1 and "?", and 255 and above give 255 and "-". Levels 0 to 254 run from 0
// to 100 %. Level 1 is 0.1 %, so its whole percent rounds down to 0.
TEST(DaliCurve, LevelToPercent) {
    struct {
        int nLevel, nPercent;
        double dExact4;
        const char* szText;
    } aCases[] = {
        {-1, -1, -1, "?"},      {0, 0, 0, "0"},           {1, 0, 0.1, "0"},        {85, 1, 0.9909, "1"},
        {128, 3, 3.2057, "3"},  {170, 10, 10.0914, "10"}, {200, 23, 22.892, "23"}, {229, 51, 50.5309, "51"},
        {254, 100, 100, "100"}, {255, 255, 255, "-"},     {300, 255, 255, "-"},
    };
    for (const auto& c : aCases) {
        CString szText;
        // -7 is never a result, so each row proves the exact value is written, even the -1 and 255
        // given for levels off the curve.
        double dExact4 = -7;
        EXPECT_EQ(DaliLevelToPercent(c.nLevel, &szText, &dExact4, FALSE, FALSE, nullptr), c.nPercent) << c.nLevel;
        EXPECT_DOUBLE_EQ(dExact4, c.dExact4) << c.nLevel;
        EXPECT_EQ(U8(szText), c.szText) << c.nLevel;
    }
    CString szText;
    float fExact2 = 0;
    // With both flags set, the text gains a percent sign and brackets, and the float output keeps
    // two decimals: 50.5309 becomes 50.53.
    DaliLevelToPercent(229, &szText, nullptr, TRUE, TRUE, &fExact2);
    EXPECT_EQ(U8(szText), "[ 51% ]");
    EXPECT_FLOAT_EQ(fExact2, 50.53f);
    DaliLevelToPercent(-1, &szText, nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(U8(szText), "[ ? ]");
    // The text-only form with TRUE adds the percent sign but no brackets, and 255 still reads "-".
    EXPECT_EQ(U8(DaliLevelToPercentText(229, TRUE)), "51%");
    EXPECT_EQ(U8(DaliLevelToPercentText(255, TRUE)), "-");
}

// Percentages below 0 give -1 and "?", and percentages above 100 give 255 and "-". 49.5 % lands on
// level 228 and 50 % on 229, while both percent texts round to 50%.
TEST(DaliCurve, PercentToLevel) {
    struct {
        double dPercent;
        int nLevel;
        const char *szLevel, *szPercent;
    } aCases[] = {
        {-0.1, -1, "?", "?"},      {0, 0, "0", "0%"},       {0.05, -24, "-24", "0%"},  {0.1, 1, "1", "0%"},
        {1, 85, "85", "1%"},       {10, 170, "170", "10%"}, {49.5, 228, "228", "50%"}, {50, 229, "229", "50%"},
        {100, 254, "254", "100%"}, {100.5, 255, "-", "-"},
    };
    for (const auto& c : aCases) {
        CString szLevel, szPercent;
        EXPECT_EQ(PercentToDaliLevel(c.dPercent, &szLevel, nullptr, &szPercent, TRUE, nullptr), c.nLevel) << c.dPercent;
        EXPECT_EQ(U8(szLevel), c.szLevel) << c.dPercent;
        EXPECT_EQ(U8(szPercent), c.szPercent) << c.dPercent;
    }
    double dExact4 = 0;
    float fExact2 = 0;
    // The exact outputs can be asked for without any texts. 50 % is level 228.6131, or 228.61 to
    // two decimals, and the whole-level forms round it up to 229.
    PercentToDaliLevel(50, nullptr, &dExact4, nullptr, FALSE, &fExact2);
    EXPECT_DOUBLE_EQ(dExact4, 228.6131);
    EXPECT_FLOAT_EQ(fExact2, 228.61f);
    EXPECT_EQ(PercentToDaliLevelInt(50), 229);

    // Every level on the curve comes back from its exact percentage.
    for (int nLevel = 0; nLevel <= 255; nLevel++) {
        double dPercent = 0;
        DaliLevelToPercent(nLevel, nullptr, &dPercent);
        // Level 255 comes out as 255 %, which is above 100, so it maps back to 255.
        ASSERT_EQ(PercentToDaliLevel(dPercent), nLevel) << dPercent;
    }

    // "?" and an empty text give -1. "255", "max", "Mask" and "-" give 255. "150%" clamps to 254,
    // digits read the same with or without a percent sign, and other letters give 0.
    struct {
        const char16_t* szText;
        int nLevel;
    } aTexts[] = {{u"?", -1},  {u"", -1},     {u"255", 255}, {u"max", 255},  {u"Mask", 255},
                  {u"-", 255}, {u"50%", 229}, {u"50", 229},  {u"150%", 254}, {u"abc", 0}};
    for (const auto& c : aTexts) EXPECT_EQ(PercentTextToDaliLevel(c.szText), c.nLevel) << U8(c.szText);
    // The float reader keeps fractions, so 12.5 % lands on level 178.
    EXPECT_EQ(PercentTextToDaliLevelF(u"50.0%"), 229);
    EXPECT_EQ(PercentTextToDaliLevelF(u"12.5"), 178);
    EXPECT_EQ(PercentTextToDaliLevelF(u"?"), -1);
}

// ParsePercentText flags every non-number as special and clamps numbers to 0..100. So "150%" is
// 100 and not special, while "-5%" is 255 and special.
TEST(DaliTexts, Readers) {
    struct {
        const char16_t* szText;
        int nPercent;
        BOOL bSpecial;
    } aPercent[] = {{u"", -1, TRUE},
                    {u"-5%", 255, TRUE},
                    {u"m", 255, TRUE},
                    {u"255", 255, TRUE},
                    {u"?", -1, TRUE},
                    {u"0%", 0, FALSE},
                    {u"42", 42, FALSE},
                    {u"150%", 100, FALSE},
                    {u"abc", 0, TRUE},
                    // too large for an int: still above 100, not its low 32 bits
                    {u"2618022287", 100, FALSE},
                    {u"99999999999", 100, FALSE},
                    {u" -4294967295%", 0, FALSE}};
    for (const auto& c : aPercent) {
        // -7 is neither TRUE nor FALSE, so each row checks that the flag is always written.
        BOOL bSpecial = -7;
        EXPECT_EQ(ParsePercentText(c.szText, &bSpecial), c.nPercent) << U8(c.szText);
        EXPECT_EQ(bSpecial, c.bSpecial) << U8(c.szText);
    }
    // The float reader differs from the integer one: " 255" clamps to 100 as an ordinary number,
    // and "max", "nan" and "inf" give 0 marked special.
    struct {
        const char16_t* szText;
        float fPercent;
        BOOL bSpecial;
    } aPercentF[] = {{u"", -1, TRUE},
                     {u"-", 255, TRUE},
                     {u"?x", -1, TRUE},
                     {u"12.5%", 12.5f, FALSE},
                     {u" 255", 100, FALSE},
                     {u"max", 0, TRUE},
                     {u"nan", 0, TRUE},
                     // beyond a float, and beyond a double: the largest value of its sign
                     {u"1e40", 100, FALSE},
                     {u"15e549", 100, FALSE},
                     {u" -15e549", 0, FALSE},
                     {u"1e-50", 0, FALSE},
                     {u"inf", 0, TRUE}};
    for (const auto& c : aPercentF) {
        BOOL bSpecial = -7;
        EXPECT_EQ(ParsePercentTextF(c.szText, &bSpecial), c.fPercent) << U8(c.szText);
        EXPECT_EQ(bSpecial, c.bSpecial) << U8(c.szText);
    }

    // The second argument changes what the marks mean. With -1, both "-" and "mask" give 255. With
    // 65535, "mask" gives 0 and "-" gives 65535.
    EXPECT_EQ(ParseLevelText(u"?", -1), -1);
    EXPECT_EQ(ParseLevelText(u"-", -1), 255);
    EXPECT_EQ(ParseLevelText(u"mask", -1), 255);
    EXPECT_EQ(ParseLevelText(u"mask", 65535), 0);
    EXPECT_EQ(ParseLevelText(u"-", 65535), 65535);
    EXPECT_EQ(ParseLevelText(u"123", 255), 123);

    // Negatives and non-numbers give -1, numbers are clamped to the bounds, and bounds of -1 and
    // -1 leave the number as read. 4294967296 clamps to 254 rather than wrapping to 0 in 32 bits.
    EXPECT_EQ(ParseIntClamped(u"-5", 0, 10), -1);
    EXPECT_EQ(ParseIntClamped(u"?", 0, 10), -1);
    EXPECT_EQ(ParseIntClamped(u"5", 10, 20), 10);
    EXPECT_EQ(ParseIntClamped(u"50", 10, 20), 20);
    EXPECT_EQ(ParseIntClamped(u"50", -1, -1), 50);
    EXPECT_EQ(ParseIntClamped(u"4294967296", 0, 254), 254);
    // Read without clamping, a number past an int comes back as INT32_MAX.
    EXPECT_EQ(ParseLevelText(u"4294967296", 255), INT32_MAX);

    // The result is capped at the all-ones value of the width: 255 for 8 bits, 65535 for 16. "?",
    // "m" and overlong numbers give that cap, while an empty text gives 0.
    struct {
        const char16_t* szText;
        int nBits, nValue;
    } aMasked[] = {{u"?", 8, 255},          {u"300", 8, 255},          {u"255", 8, 255},   {u"12", 8, 12},
                   {u"65535", 16, 65535},   {u"m", 16, 65535},         {u"-1", 32, 65535}, {u"", 8, 0},
                   {u"4294967296", 8, 255}, {u"4294967308", 16, 65535}};
    for (const auto& c : aMasked) EXPECT_EQ(ParseMaskedValue(c.szText, c.nBits), c.nValue) << U8(c.szText);

    // "max", "-" and anything above the limit give the limit, and "?" gives -1. With a limit of
    // -1, the number is kept as read.
    EXPECT_EQ(ParseValueOrMask(u"?", 100), -1);
    EXPECT_EQ(ParseValueOrMask(u"max", 100), 100);
    EXPECT_EQ(ParseValueOrMask(u"-", 100), 100);
    EXPECT_EQ(ParseValueOrMask(u"150", 100), 100);
    EXPECT_EQ(ParseValueOrMask(u"150", -1), 150);
    EXPECT_EQ(ParseValueOrMask(u"4294967396", 200), 200);
}

// Below 0 prints "%" and above 100 prints "-", both marked special. The float form keeps one
// decimal for 12.34 but rounds 45.6 to 46, and exact zero prints without a decimal.
TEST(DaliTexts, Writers) {
    struct {
        CString szText;
        BOOL bSpecial;
        const char* szWant;
    } aCases[] = {
        {PercentToText(-1, nullptr, TRUE), TRUE, "%"},
        {PercentToText(101, nullptr, TRUE), TRUE, "-"},
        {PercentToText(50, nullptr, TRUE), FALSE, "50%"},
        {PercentToText(50, nullptr, FALSE), FALSE, "50"},
        {PercentToTextF(12.34f, nullptr, TRUE), FALSE, "12.3%"},
        {PercentToTextF(45.6f, nullptr, TRUE), FALSE, "46%"},
        {PercentToTextF(0, nullptr, TRUE), FALSE, "0%"},
        {PercentToTextF(0.04f, nullptr, FALSE), FALSE, "0.0"},
        {PercentToTextF(-0.5f, nullptr, TRUE), TRUE, "%"},
        {PercentToTextF(100.5f, nullptr, TRUE), TRUE, "-"},
        {PercentOrMaskToText(255, nullptr, TRUE, CString()), TRUE, "255"},
        {PercentOrMaskToText(255, nullptr, TRUE, u"MASK"), TRUE, "MASK"},
        {PercentOrMaskToText(150, nullptr, TRUE, u"MASK"), TRUE, "-"},
        {PercentOrMaskToText(-3, nullptr, TRUE, u"MASK"), TRUE, "%"},
        {PercentOrMaskToText(100, nullptr, TRUE, u"MASK"), FALSE, "100%"},
    };
    for (const auto& c : aCases) EXPECT_EQ(U8(c.szText), c.szWant);
    // Each call overwrites the flag: TRUE after 101, FALSE after 45.6, and TRUE again for the mask
    // value 255.
    BOOL bSpecial = -7;
    PercentToText(101, &bSpecial, TRUE);
    EXPECT_EQ(bSpecial, TRUE);
    PercentToTextF(45.6f, &bSpecial, TRUE);
    EXPECT_EQ(bSpecial, FALSE);
    PercentOrMaskToText(255, &bSpecial, TRUE, CString());
    EXPECT_EQ(bSpecial, TRUE);

    // IntToTextBelow prints "?" below 0 and "-" at or above its limit, which is 256 when the limit
    // is -1. IntToTextOrMark prints -1 as "-" or "?" depending on its flag.
    EXPECT_EQ(U8(IntToTextBelow(-1, -1)), "?");
    EXPECT_EQ(U8(IntToTextBelow(255, -1)), "255");
    EXPECT_EQ(U8(IntToTextBelow(256, -1)), "-");
    EXPECT_EQ(U8(IntToTextBelow(10, 10)), "-");
    EXPECT_EQ(U8(IntToTextOrMark(-1, TRUE)), "-");
    EXPECT_EQ(U8(IntToTextOrMark(-1, FALSE)), "?");
    EXPECT_EQ(U8(IntToTextOrMark(7, FALSE)), "7");
    EXPECT_EQ(U8(PrefixIntToTextOrMark(u"G", 7, FALSE)), "G7");
    EXPECT_EQ(U8(PrefixIntToTextOrMark(u"G", -7, TRUE)), "-");
    // The mask text is printed only for the all-ones value of the width. At 16 bits, 255 is a
    // plain number, and 70000 caps to 65535.
    EXPECT_EQ(U8(MaskedValueToText(5, 8, CString())), "5");
    EXPECT_EQ(U8(MaskedValueToText(255, 8, CString())), "255");
    EXPECT_EQ(U8(MaskedValueToText(255, 8, u"X")), "X");
    EXPECT_EQ(U8(MaskedValueToText(255, 16, CString())), "255");
    EXPECT_EQ(U8(MaskedValueToText(70000, 16, CString())), "65535");
    EXPECT_EQ(U8(MaskedValueToText(-1, 8, CString())), "?");
    // When no text is given and the value equals the limit, the word "mask" is printed.
    EXPECT_EQ(U8(ValueOrMaskToText(5, -1, CString())), "5");
    EXPECT_EQ(U8(ValueOrMaskToText(10, 10, CString())), "mask");
    EXPECT_EQ(U8(ValueOrMaskToText(10, 10, u"M")), "M");
    EXPECT_EQ(U8(ValueOrMaskToText(-2, 10, CString())), "?");
}

// Levels 57 and below are step 0, level 58 starts step 1, and 254 and 255 are both step 100.
// Levels outside 0..max fall to step 0.
TEST(DaliSteps, StepScale) {
    struct {
        int nLevel, nMin, nMax, nStep;
    } aLevels[] = {{57, 0, 255, 0},    {58, 0, 255, 1},   {61, 0, 255, 1},   {62, 0, 255, 2},    {153, 0, 255, 24},
                   {154, 0, 255, 25},  {203, 0, 255, 49}, {204, 0, 255, 50}, {253, 0, 255, 99},  {254, 0, 255, 100},
                   {255, 0, 255, 100}, {300, 0, 300, 0},  {-5, 0, 255, 0},   {10, 100, 255, 11}, {254, 0, 200, 48}};
    for (const auto& c : aLevels) EXPECT_EQ(LevelToStep(c.nLevel, c.nMin, c.nMax), c.nStep) << c.nLevel;
    // Step 100 gives 254 on a 0..255 scale but the maximum itself on 0..200. Steps outside 1..100
    // give 0.
    EXPECT_EQ(StepToLevel(100, 0, 255), 254);
    EXPECT_EQ(StepToLevel(101, 0, 255), 0);
    EXPECT_EQ(StepToLevel(-1, 0, 255), 0);
    EXPECT_EQ(StepToLevel(1, 100, 255), 100);
    EXPECT_EQ(StepToLevel(100, 0, 200), 200);

    // The scale has 101 steps: each step 1-100 starts at the level StepToLevel gives, and every
    // level lies in the step that starts at or below it.
    for (int nStep = 1; nStep <= 100; nStep++) {
        const int nLevel = StepToLevel(nStep, 0, 255);
        ASSERT_EQ(LevelToStep(nLevel, 0, 255), nStep);
        ASSERT_EQ(LevelToStep(nLevel - 1, 0, 255), nStep - 1);
    }
    // The loop starts at 58 because every lower level is step 0.
    for (int nLevel = 58; nLevel <= 255; nLevel++) ASSERT_LE(StepToLevel(LevelToStep(nLevel, 0, 255), 0, 255), nLevel);
}

using DaliCompensation = FixedClock;

// The fixed moment lies exactly one year after the date in the first case.
TEST_F(DaliCompensation, GrowsWithTheDaysSinceTheDate) {
    SetNow(2021, 3, 10, 12, 0, 0);
    int nClipped = -7;
    // 50.5309 % plus 10 % of it after a year: 55.584 %, level 232.49.
    EXPECT_EQ(GetCompensatedLevel(229, 10, u"2020-03-10T12:00:00", &nClipped), 232);
    // nClipped is 0 when the result stays below 254 and 1 when it is capped there, as happens when
    // 253 is raised by 10 %.
    EXPECT_EQ(nClipped, 0);
    EXPECT_EQ(GetCompensatedLevel(254, 1, u"2021-03-01T12:00:00", &nClipped), 254);
    EXPECT_EQ(nClipped, 1);
    EXPECT_EQ(GetCompensatedLevel(253, 10, u"2020-03-10T12:00:00", &nClipped), 254);
    EXPECT_EQ(nClipped, 1);

    // Nothing to do: out-of-curve levels, no date, an unreadable date, a moment not yet past.
    for (auto [nLevel, szDate] : {std::pair<int, const char16_t*>{0, u"2020-03-10T12:00:00"},
                                  {255, u"2020-03-10T12:00:00"},
                                  {229, u""},
                                  {229, u"10.3.2020"},
                                  {229, u"2021-03-10T12:30:00"},
                                  {229, u"2022-01-01T00:00:00"}}) {
        // Reset each time, because the function must leave nClipped untouched whenever it returns
        // the level unchanged.
        nClipped = -7;
        EXPECT_EQ(GetCompensatedLevel(nLevel, 10, szDate, &nClipped), nLevel) << U8(szDate);
        EXPECT_EQ(nClipped, -7);
    }

    // Levels off the curve, or a second argument of zero or below, give -1. Level 1 takes 365 ×
    // 102.7 / 0.01 days.
    EXPECT_NEAR(GetDaysToLevelLimit(254, 10), 102.2, 1e-9);
    EXPECT_NEAR(GetDaysToLevelLimit(1, 10), 365 * 102.7 / (0.1 * 0.1), 1e-6);
    EXPECT_EQ(GetDaysToLevelLimit(0, 10), -1.0);
    EXPECT_EQ(GetDaysToLevelLimit(255, 10), -1.0);
    EXPECT_EQ(GetDaysToLevelLimit(100, 0), -1.0);
    EXPECT_EQ(GetDaysToLevelLimit(100, -5), -1.0);
}

}  // namespace
