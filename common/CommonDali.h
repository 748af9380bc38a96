#pragma once
// DALI arc power levels (0 off, 1-254 on the logarithmic dimming curve, 255 the mask value,
// -1 a missing value) against percentages, the texts that show levels, percentages and masked
// values and their readers, a 101-step scale over the levels, and the compensation that raises
// a level by a yearly percentage over the days since a given moment.
//
// Placeholders in texts: "?" missing or negative, "-" the mask or out of range, "%" alone a
// negative percentage; the sign, when asked for, is "%". Rounding is half away from zero.

#include "platform/CString.h"
#include "platform/Types.h"

// Levels against percentages on the dimming curve.
// Whole percent of a level (-1 below 0, 255 for 255 and above). The text is "?", "-" or the
// percent (in "[ " ... " ]" when bInBrackets); exact4 / exact2 get the exact percentage to four
// or two decimals. Every pointer may be null.
int DaliLevelToPercent(int nLevel, CString* pszText = nullptr, double* pdExact4 = nullptr, BOOL bWithSign = FALSE,
                       BOOL bInBrackets = FALSE, float* pfExact2 = nullptr);
CString DaliLevelToPercentText(int nLevel, BOOL bWithSign);
// Level of a percentage: -1 below 0, 255 above 100; no lower bound otherwise (0.05 % gives
// -24). The texts are the level ("%i") and the rounded percent, or "?" / "-" for both; exact4
// / exact2 get the exact level. Every pointer may be null.
int PercentToDaliLevel(double dPercent, CString* pszLevelText = nullptr, double* pdExact4 = nullptr,
                       CString* pszPercentText = nullptr, BOOL bWithSign = FALSE, float* pfExact2 = nullptr);
int PercentToDaliLevelInt(int nPercent, CString* pszLevelText = nullptr, double* pdExact4 = nullptr,
                          CString* pszPercentText = nullptr, BOOL bWithSign = FALSE);
int PercentTextToDaliLevel(CString szText);
int PercentTextToDaliLevelF(CString szText);

// Readers. "Contains m" means an 'm' or 'M' anywhere; numbers are read as _wtoi reads them.
// Percent text: empty -1; "-...", "...m..." or "255" 255; "?..." -1; a number (the percent
// sign may follow) clamped to 0-100 with special FALSE; anything else 0. Special (may be null)
// is TRUE for every outcome but the number.
int ParsePercentText(CString szText, BOOL* pbSpecial);
// The same with a decimal number; "255" and "m" are not special here.
float ParsePercentTextF(CString szText, BOOL* pbSpecial);
// "-..." the mask (negative means 255); with the mask 255 "...m..." 255; "?..." -1; else the
// number.
int ParseLevelText(CString szText, int nMask);
// "-..." or "?..." -1; else the number, raised to min / lowered to max where those are >= 0.
int ParseIntClamped(CString szText, int nMin, int nMax);
// Mask 65535 for 16, 32 or 64 bits, else 255: "-...", "...m..." and the mask's own text give
// the mask; so does anything negative or above it.
int ParseMaskedValue(CString szText, int nBits);
// "-...", "...m..." and the text of max give max; "?..." -1; else the number, at most max
// when max >= 0.
int ParseValueOrMask(CString szText, int nMax);

// Writers. Special (may be null) is TRUE exactly when the text is a placeholder or a mask text.
CString PercentToText(int nPercent, BOOL* pbSpecial, BOOL bWithSign);
// One decimal below 30 %, none from 30 % on and for 0.
CString PercentToTextF(float fPercent, BOOL* pbSpecial, BOOL bWithSign);
// 0-100 the percent, 255 the mask text ("255" when empty), below 0 "%", else "-".
CString PercentOrMaskToText(int nPercent, BOOL* pbSpecial, BOOL bWithSign, CString szMaskText);
// Below 0 "?", below the limit (negative means 256) the number, else "-".
CString IntToTextBelow(int nValue, int nLimit);
// Below 0 "-" (bDash) or "?", else the number (after the prefix).
CString IntToTextOrMark(int nValue, BOOL bDash);
CString PrefixIntToTextOrMark(CString szPrefix, int nValue, BOOL bDash);
// Below 0 "?", below the mask of the bits the number, else the mask text ("255" / "65535"
// when empty).
CString MaskedValueToText(int nValue, int nBits, CString szMaskText);
// Below 0 "?", below the limit (or any value when the limit is negative) the number, else the
// mask text ("mask" when empty).
CString ValueOrMaskToText(int nValue, int nLimit, CString szMaskText);

// The 101-step scale: step 0 up to level 57, steps 1-24 four levels each from 58, 25-49 two
// levels each from 154, 50-99 one level each from 204, 100 for 254 and 255. The level is first
// held within min-max.
int LevelToStep(int nLevel, int nMin, int nMax);
// The lowest level of a step (0 for steps outside 1-100), then held within min-max.
int StepToLevel(int nStep, int nMin, int nMax);

// The level raised by yearlyPercent per year over the days since the moment named by the
// date-and-time text ("%4i-%02i-%02iT%02i:%02i:%02i", local time). Levels outside 1-254, an
// empty or unreadable text and a moment not in the past leave the level as it is (clipped not
// written); a percentage beyond 100 gives 254 with clipped 1, else clipped 0.
int GetCompensatedLevel(int nLevel, int nYearlyPercent, CString szDate, int* pnClipped);
// Days until the compensation carries the level to 102.8 %, or -1.0 for a level outside 1-254
// or a rate of 0 or less.
double GetDaysToLevelLimit(int nLevel, int nYearlyPercent);
