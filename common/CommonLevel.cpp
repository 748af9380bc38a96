/*
 * Scales DALI levels 0-254 against other ranges, converts percentages of a range given in either
 * order, steps levels by whole percents along the dimming curve, and converts angles between
 * decimal degrees and degrees, minutes and seconds. The arithmetic underneath comes from
 * RoundToInt, TruncToInt, ValueToPercent, PercentToValue and the DALI level-percent conversions.
 * These functions add clamping, range reversal and the search for a step that really changes the
 * level. Both angle formatters split through SplitDegrees and call RoundUpMinute only when the
 * seconds are dropped.
 */
#include "common/CommonLevel.h"

#include "platform/TextRead.h"
#include "common/CommonDali.h"
#include "common/CommonMath.h"

#include <climits>

namespace {

// Minute rounding of degrees, minutes and rounded seconds, carried into the degrees.
void RoundUpMinute(int* pnDeg, int* pnMin, int nSec) {
    // Seconds of 30 or more carry one minute, e.g. 12°59'30" becomes 13°00'.
    if (nSec < 30) return;
    if (*pnMin < 59) {
        ++*pnMin;
        return;
    }
    *pnMin = 0;
    if (*pnDeg == INT_MAX) return;  // degrees beyond the int range stay at its limit
    // Wrapping at 360 turns 359°59'30" into 0°00'.
    if (++*pnDeg == 360) *pnDeg = 0;
}

// Degrees, minutes and seconds, each toward zero, the seconds rounded.
void SplitDegrees(double dDegrees, int* pnDeg, int* pnMin, int* pnSec) {
    *pnDeg = TruncToInt(dDegrees);
    // For example 12.5125 gives 12 degrees, minutes 30.75 truncated to 30, and seconds 0.75 * 60 +
    // 0.5 = 45.5 truncated to 45. A negative angle gives parts toward zero.
    const double dMinutes = (dDegrees - *pnDeg) * 60;
    *pnMin = TruncToInt(dMinutes);
    *pnSec = TruncToInt((dMinutes - *pnMin) * 60 + 0.5);
}

}  // namespace

int LevelToRange(int nLevel, int nMin, int nMax, int* pnPercent) {
    if (pnPercent != nullptr) *pnPercent = 0;
    if (nLevel < 0) return -1;
    if (nLevel > 254) return 255;
    // The percent is taken from the level alone, before any range scaling; level 127 gives 50.
    if (pnPercent != nullptr) *pnPercent = RoundToInt(nLevel * 100 / 254.0);
    // The plain 0-254 range returns the level unchanged, with no floating-point rounding.
    if (nMin == 0 && nMax == 254) return nLevel;
    // Level 127 on range 10-20 gives 127 * 10 / 254 = 5, plus 10, which is 15.
    return RoundToInt(nLevel * ((static_cast<double>(nMax) - nMin) / 254.0) + nMin);
}

int RangeToLevel(int nValue, int nMin, int nMax) {
    if (nValue < 0) return -1;
    if (nValue > 254) return 255;
    if (nMin == 0 && nMax == 254) return nValue;
    const double dStep = (static_cast<double>(nMax) - nMin) / 254.0;
    const double dOffset = static_cast<double>(nValue) - nMin;
    // With min equal to max the step is zero, so the offset itself is returned; value 50 on range
    // 20-20 gives 30.
    return RoundToInt(dStep == 0 ? dOffset : dOffset / dStep);
}

int ValueToPercentInRange(int nValue, int a, int b) {
    if (nValue < 0) nValue = a;
    const int nLow = a < b ? a : b;
    const int nHigh = a < b ? b : a;
    if (nValue < nLow) nValue = nLow;
    if (nValue > nHigh) nValue = nHigh;
    if (a <= b) return ValueToPercent(nValue, a, b, nullptr, nullptr);
    // For a reversed range the percent is measured on b-a and then turned round by subtracting it
    // from 100.
    return 100 - ValueToPercent(nValue, b, a, nullptr, nullptr);
}

int PercentToValueInRange(int nPercent, int a, int b) {
    if (nPercent < 0) nPercent = 0;
    if (nPercent > 100) nPercent = 100;
    if (a <= b) return PercentToValue(nPercent, a, b);
    return a - PercentToValue(nPercent, b, a);
}

int AddPercent(int nValue, int nPercent) {
    const float fFactor = 1.0f + nPercent / 100.0f;
    const float fProduct = nValue * fFactor;
    return RoundToInt(static_cast<double>(fProduct));
}

int SubtractPercent(int nValue, int nPercent) {
    const float fFactor = 1.0f - nPercent / 100.0f;
    const float fProduct = nValue * fFactor;
    return RoundToInt(static_cast<double>(fProduct));
}

BOOL IsWithinTolerance(int nValue, int nLow, int nHigh, int nNominal, int nPercent) {
    if (nValue < nLow || nValue > nHigh) return FALSE;
    const int nBelow = SubtractPercent(nNominal, nPercent);
    const int nAbove = AddPercent(nNominal, nPercent);
    // The two bounds are intersected: nominal 100 at 10 % allows 90-110, and with low 95 and high
    // 200 only 95-110 passes.
    const int nLower = nLow > nBelow ? nLow : nBelow;
    const int nUpper = nHigh < nAbove ? nHigh : nAbove;
    return nLower <= nValue && nValue <= nUpper ? TRUE : FALSE;
}

int StepLevelByPercent(int nLevel, BOOL bDown, int nMinLevel, int nMaxLevel, int* pnPercent) {
    const int nPercent = DaliLevelToPercent(nLevel);
    int nNew = 0;
    if (bDown) {
        if (nPercent > 0) {
            nNew = PercentToDaliLevelInt(nPercent - 1);
            // When the lower percent maps back to the same level, one level is taken away
            // directly, or the result stays at nMinLevel, so the step does not stand still.
            if (nNew == nLevel) nNew = nNew > nMinLevel ? nNew - 1 : nMinLevel;
        } else {
            nNew = nMinLevel;
        }
    } else {
        if (nPercent < 100) {
            nNew = PercentToDaliLevelInt(nPercent + 1);
            if (nNew == nLevel) nNew = nNew < nMaxLevel ? nNew + 1 : nMaxLevel;
        } else {
            nNew = nMaxLevel;
        }
    }
    if (pnPercent != nullptr) *pnPercent = DaliLevelToPercent(nNew);
    return nNew;
}

int StepPercentToNextLevel(int nLevel, BOOL bUp, int* pnPercent) {
    int nPercent = DaliLevelToPercent(nLevel);
    int nNew = 0;
    do {
        nPercent += bUp ? 1 : -1;
        nNew = PercentToDaliLevelInt(nPercent);
    } while (nPercent > 0 && nPercent < 100 && nNew == nLevel);
    // Only the first step can overshoot: going down from 0 gives -1, which is held at 0.
    if (nPercent < 0) nPercent = 0;
    if (nPercent > 100) nPercent = 100;
    if (pnPercent != nullptr) *pnPercent = nPercent;
    // The level is recomputed from the clamped percent, so an overshoot yields the level of 0 or
    // 100 %.
    return PercentToDaliLevelInt(nPercent);
}

void DegreesToDms(double dDegrees, int* pnDeg, int* pnMin, int* pnSec) {
    int nDeg = 0, nMin = 0, nSec = 0;
    SplitDegrees(dDegrees, &nDeg, &nMin, &nSec);
    if (pnSec == nullptr) RoundUpMinute(&nDeg, &nMin, nSec);
    if (pnDeg != nullptr) *pnDeg = nDeg;
    if (pnMin != nullptr) *pnMin = nMin;
    if (pnSec != nullptr) *pnSec = nSec;
}

double DmsToDegrees(int nDeg, int nMin, int nSec) { return nDeg + nMin / 60.0 + nSec / 3600.0; }

BOOL ParseDmsText(CString szText, int* pnDeg, int* pnMin, int* pnSec) {
    const int nDegSign = szText.Find(u'\u00B0');
    if (nDegSign < 0) return FALSE;
    // The minute and second fields are read only when their marks are present: "12°30'" gives 12,
    // 30 and 0.
    const int nDeg = _wtoi(szText.Left(nDegSign));
    int nMin = 0, nSec = 0;
    const int nApostrophe = szText.Find(u'\'', nDegSign + 1);
    if (nApostrophe >= 0) {
        nMin = _wtoi(szText.Mid(nDegSign + 1, nApostrophe - nDegSign - 1));
        const int nQuote = szText.Find(u'"', nApostrophe + 1);
        if (nQuote >= 0) nSec = _wtoi(szText.Mid(nApostrophe + 1, nQuote - nApostrophe - 1));
    }
    if (pnDeg != nullptr) *pnDeg = nDeg;
    if (pnMin != nullptr) *pnMin = nMin;
    if (pnSec != nullptr) *pnSec = nSec;
    return TRUE;
}

CString FormatDmsText(double dDegrees, BOOL bWithSeconds) {
    int nDeg = 0, nMin = 0, nSec = 0;
    SplitDegrees(dDegrees, &nDeg, &nMin, &nSec);
    CString szText;
    if (bWithSeconds) {
        // The width 03 pads degrees to three digits, so 5.5 gives "005°30'00\"".
        szText.Format(u"%03i\u00B0%02i'%02i\"", nDeg, nMin, nSec);
    } else {
        RoundUpMinute(&nDeg, &nMin, nSec);
        szText.Format(u"%03i\u00B0%02i'", nDeg, nMin);
    }
    return szText;
}

double LinearInterpolate(double x1, double x2, double y1, double y2, double x, BOOL* pbOk) {
    if (pbOk != nullptr) *pbOk = TRUE;
    if (x1 == x2) {
        if (pbOk != nullptr) *pbOk = FALSE;
        // The value 1.7e308 lies close to the largest double and marks that there is no line.
        return 1.7e308;
    }
    const double k = (y2 - y1) / (x2 - x1);
    // q is the line's value at x = 0; for (0,1) and (2,5), k is 2 and q is 1, so x = 1 gives 3.
    const double q = (y1 * x2 - y2 * x1) / (x2 - x1);
    return k * x + q;
}
