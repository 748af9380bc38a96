/*
 * Converts between levels 0-255 and percentages on a logarithmic curve where level 1 is 0.1 % and
 * level 254 is 100 %, and formats and parses the texts shown for levels, percentages and masked
 * values. Negative values stand for a missing value shown as "?", and 255, or the mask chosen by a
 * bit width, for the mask shown as "-" or a mask text; the parsers map those texts back to the
 * same numbers. A 0-100 step scale and a date-based growth compensation of levels are built on the
 * same conversions.
 */
#include "common/CommonDali.h"

#include "platform/TextRead.h"
#include "common/CommonDate.h"
#include "common/CommonMath.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// The curve: 253 levels over three decades of percent.
const double dCurve = 253.0 / 3.0;

LPCWSTR Sign(BOOL bWithSign) { return bWithSign ? u"%" : u""; }

BOOL StartsWith(const CString& szText, WCHAR ch) { return !szText.IsEmpty() && szText[0] == ch; }

BOOL ContainsM(const CString& szText) { return szText.FindOneOf(u"mM") >= 0; }

// Bit widths 16, 32 and 64 share the 16-bit mask 65535; any other width, including 8, gives 255.
int MaskOfBits(int nBits) { return nBits == 16 || nBits == 32 || nBits == 64 ? 65535 : 255; }

void SetSpecial(BOOL* pbSpecial, BOOL bValue) {
    if (pbSpecial != nullptr) *pbSpecial = bValue;
}

// A decimal number at the start of the text (after blanks), as scanf's %f reads it into a
// float; FALSE when there is none, or for the words inf and nan. A decimal too large for a
// float gives the largest float of its sign, so that it clamps like any other large number.
BOOL ReadFloat(const CString& szText, float* pfValue) {
    std::string szNarrow;
    // Only the leading ASCII run is kept, so a non-ASCII character ends the number as if it were
    // the end of the text.
    for (WCHAR ch : szText.Str()) {
        if (ch == 0 || ch >= 0x80) break;
        szNarrow.push_back(static_cast<char>(ch));
    }
    const char* szStart = szNarrow.c_str();
    const char* szEnd = nullptr;
    double dValue = StrToD(szStart, &szEnd);
    if (szEnd == szStart || std::isnan(dValue)) return FALSE;
    if (std::isinf(dValue)) {
        // strtod's infinity stands for a decimal beyond a double, or for the word itself.
        const size_t nFirst = szNarrow.find_first_not_of(" \t\n\v\f\r+-");
        // A sign followed by a letter, such as "-inf", is rejected, while an overlong digit string
        // such as "1e999" passes on to the clamp below.
        if (nFirst == std::string::npos || std::isalpha(static_cast<unsigned char>(szNarrow[nFirst]))) return FALSE;
    }
    const double dFloatMax = std::numeric_limits<float>::max();
    if (std::fabs(dValue) > dFloatMax) dValue = std::copysign(dFloatMax, dValue);
    *pfValue = static_cast<float>(dValue);
    return TRUE;
}

// The exact percentage of a level on the curve (-1 missing, 255 mask).
double ExactPercent(int nLevel) {
    if (nLevel < 0) return -1;
    if (nLevel == 0) return 0;
    if (nLevel >= 255) return 255;
    // Level 1 gives 10^-1 = 0.1 %, level 254 gives 10^2 = 100 %; level 128 gives 10^(127/84.33 -
    // 1), about 3.205 %.
    return std::pow(10.0, (nLevel - 1) / dCurve - 1);
}

}  // namespace

int DaliLevelToPercent(int nLevel, CString* pszText, double* pdExact4, BOOL bWithSign, BOOL bInBrackets,
                       float* pfExact2) {
    // For missing or mask levels dPercent is -1 or 255, so the exact outputs carry those markers
    // too.
    const double dPercent = ExactPercent(nLevel);
    int nPercent = 0;
    if (nLevel < 0)
        nPercent = -1;
    else if (nLevel >= 255)
        nPercent = 255;
    else
        nPercent = RoundToInt(dPercent);
    if (pszText != nullptr) {
        if (nPercent < 0)
            *pszText = u"?";
        else if (nPercent >= 255)
            *pszText = u"-";
        else
            pszText->Format(u"%i%s", nPercent, Sign(bWithSign));
        // Brackets wrap the text after the "?" or "-" choice, so a missing level shows as "[ ? ]".
        if (bInBrackets) *pszText = CString(u"[ ") + *pszText + u" ]";
    }
    if (pdExact4 != nullptr) *pdExact4 = RoundDec4(dPercent);
    if (pfExact2 != nullptr) *pfExact2 = static_cast<float>(RoundDec2(dPercent));
    return nPercent;
}

CString DaliLevelToPercentText(int nLevel, BOOL bWithSign) {
    CString szText;
    DaliLevelToPercent(nLevel, &szText, nullptr, bWithSign, FALSE, nullptr);
    return szText;
}

int PercentToDaliLevel(double dPercent, CString* pszLevelText, double* pdExact4, CString* pszPercentText,
                       BOOL bWithSign, float* pfExact2) {
    int nLevel = 0;
    double dExact = 0;
    CString szLevel, szPercent;
    if (dPercent < 0) {
        nLevel = -1;
        dExact = -1;
        szLevel = szPercent = u"?";
    } else if (dPercent > 100) {
        nLevel = 255;
        dExact = 255;
        szLevel = szPercent = u"-";
    } else {
        // Inverse of ExactPercent: 100 % gives 84.33 × 3 + 1 = 254, and 50 % gives 84.33 × 2.699 +
        // 1, about 228.6, before RoundToInt.
        dExact = dPercent == 0 ? 0 : dCurve * (std::log10(dPercent) + 1) + 1;
        nLevel = RoundToInt(dExact);
        szLevel.Format(u"%i", nLevel);
        szPercent.Format(u"%i%s", RoundToInt(dPercent), Sign(bWithSign));
    }
    if (pszLevelText != nullptr) *pszLevelText = szLevel;
    if (pszPercentText != nullptr) *pszPercentText = szPercent;
    if (pdExact4 != nullptr) *pdExact4 = RoundDec4(dExact);
    if (pfExact2 != nullptr) *pfExact2 = static_cast<float>(RoundDec2(dExact));
    return nLevel;
}

int PercentToDaliLevelInt(int nPercent, CString* pszLevelText, double* pdExact4, CString* pszPercentText,
                          BOOL bWithSign) {
    return PercentToDaliLevel(nPercent, pszLevelText, pdExact4, pszPercentText, bWithSign, nullptr);
}

int PercentTextToDaliLevel(CString szText) {
    // "?" parses to -1 and gives level -1, and "-", an "m" or "255" parse to 255, which is above
    // 100 and gives level 255.
    return PercentToDaliLevelInt(ParsePercentText(szText, nullptr), nullptr, nullptr, nullptr, TRUE);
}

int PercentTextToDaliLevelF(CString szText) {
    return PercentToDaliLevel(ParsePercentTextF(szText, nullptr), nullptr, nullptr, nullptr, TRUE, nullptr);
}

int ParsePercentText(CString szText, BOOL* pbSpecial) {
    SetSpecial(pbSpecial, TRUE);
    if (szText.IsEmpty()) return -1;
    // The mask check comes before the "?" check, so "-5" is the mask rather than a negative
    // percent.
    if (StartsWith(szText, u'-') || ContainsM(szText) || szText == u"255") return 255;
    if (StartsWith(szText, u'?')) return -1;
    int nPercent = 0;
    // Only text read as an integer clears the special flag; text that yields no integer returns 0
    // with the flag still TRUE, which tells callers the 0 was not typed.
    if (ScanW(szText, u"%i%%", &nPercent) == 1) {
        SetSpecial(pbSpecial, FALSE);
        return nPercent < 0 ? 0 : (nPercent > 100 ? 100 : nPercent);
    }
    return 0;
}

float ParsePercentTextF(CString szText, BOOL* pbSpecial) {
    SetSpecial(pbSpecial, TRUE);
    if (szText.IsEmpty()) return -1;
    // Unlike the integer parser, no "m" or "255" test is made, so "255" is read as a number and
    // clamped to 100.
    if (StartsWith(szText, u'-')) return 255;
    if (StartsWith(szText, u'?')) return -1;
    float fPercent = 0;
    if (ReadFloat(szText, &fPercent)) {
        SetSpecial(pbSpecial, FALSE);
        return fPercent < 0 ? 0.0f : (fPercent > 100 ? 100.0f : fPercent);
    }
    return 0;
}

int ParseLevelText(CString szText, int nMask) {
    if (nMask < 0) nMask = 255;
    if (StartsWith(szText, u'-')) return nMask;
    // An "m" means the mask only for the 8-bit mask; with a wider mask the text falls through to
    // _wtoi.
    if (nMask == 255 && ContainsM(szText)) return 255;
    if (StartsWith(szText, u'?')) return -1;
    // The number is returned unclamped, so "300" gives 300 even with mask 255.
    return _wtoi(szText);
}

int ParseIntClamped(CString szText, int nMin, int nMax) {
    if (StartsWith(szText, u'-') || StartsWith(szText, u'?')) return -1;
    int nValue = _wtoi(szText);
    // A negative bound switches off that side of the clamp.
    if (nMin >= 0 && nValue < nMin) nValue = nMin;
    if (nMax >= 0 && nValue > nMax) nValue = nMax;
    return nValue;
}

namespace {

// The value of a text that may stand for the mark: '-', an 'm' or the mark's own number give the
// mark, '?' gives -1, anything else is read as a number.
int ReadValueOrMark(const CString& szText, int nMark) {
    CString szMark;
    szMark.Format(u"%i", nMark);
    // Comparing against the mask's own digits lets "65535" read as the mask for a 16-bit value
    // even though it has no "-" or "m".
    if (StartsWith(szText, u'-') || ContainsM(szText) || szText == szMark) return nMark;
    if (StartsWith(szText, u'?')) return -1;
    return _wtoi(szText);
}

}  // namespace

int ParseMaskedValue(CString szText, int nBits) {
    const int nMask = MaskOfBits(nBits);
    const int nValue = ReadValueOrMark(szText, nMask);
    // Both "?" (-1) and values above the mask collapse to the mask: "70000" with 16 bits gives
    // 65535.
    return nValue < 0 || nValue > nMask ? nMask : nValue;
}

int ParseValueOrMask(CString szText, int nMax) {
    const int nValue = ReadValueOrMark(szText, nMax);
    // Here "?" stays -1, since only values above a non-negative nMax are clamped.
    return nMax >= 0 && nValue > nMax ? nMax : nValue;
}

CString PercentToText(int nPercent, BOOL* pbSpecial, BOOL bWithSign) {
    CString szText;
    SetSpecial(pbSpecial, TRUE);
    if (nPercent < 0) {
        szText = u"%";
    } else if (nPercent > 100) {
        szText = u"-";
    } else {
        szText.Format(u"%i%s", nPercent, Sign(bWithSign));
        SetSpecial(pbSpecial, FALSE);
    }
    return szText;
}

CString PercentToTextF(float fPercent, BOOL* pbSpecial, BOOL bWithSign) {
    CString szText;
    SetSpecial(pbSpecial, TRUE);
    if (fPercent < 0) {
        szText = u"%";
    } else if (fPercent > 100) {
        szText = u"-";
    } else {
        const double dPercent = fPercent;
        // Nonzero values below 30 keep one decimal: 3.2 shows "3.2%", while 45.6 shows "46%".
        szText.Format(fPercent != 0 && fPercent < 30 ? u"%0.1f%s" : u"%0.0f%s", dPercent, Sign(bWithSign));
        SetSpecial(pbSpecial, FALSE);
    }
    return szText;
}

CString PercentOrMaskToText(int nPercent, BOOL* pbSpecial, BOOL bWithSign, CString szMaskText) {
    CString szText;
    SetSpecial(pbSpecial, TRUE);
    if (nPercent < 0) {
        szText = u"%";
    } else if (nPercent <= 100) {
        szText.Format(u"%i%s", nPercent, Sign(bWithSign));
        SetSpecial(pbSpecial, FALSE);
    } else if (nPercent == 255) {
        szText = szMaskText.IsEmpty() ? CString(u"255") : szMaskText;
    } else {
        szText = u"-";
    }
    return szText;
}

CString IntToTextBelow(int nValue, int nLimit) {
    // A negative limit means levels, with 256 as the bound, so 255 still prints as a number.
    if (nLimit < 0) nLimit = 256;
    CString szText;
    if (nValue < 0)
        szText = u"?";
    else if (nValue < nLimit)
        szText.Format(u"%i", nValue);
    else
        szText = u"-";
    return szText;
}

CString IntToTextOrMark(int nValue, BOOL bDash) { return PrefixIntToTextOrMark(CString(), nValue, bDash); }

CString PrefixIntToTextOrMark(CString szPrefix, int nValue, BOOL bDash) {
    CString szText;
    if (nValue < 0)
        szText = bDash ? u"-" : u"?";
    else
        szText.Format(u"%s%i", szPrefix, nValue);
    return szText;
}

CString MaskedValueToText(int nValue, int nBits, CString szMaskText) {
    const int nMask = MaskOfBits(nBits);
    CString szText;
    if (nValue < 0)
        szText = u"?";
    else if (nValue < nMask)
        szText.Format(u"%i", nValue);
    else if (!szMaskText.IsEmpty())
        szText = szMaskText;
    else
        szText.Format(u"%i", nMask);
    return szText;
}

CString ValueOrMaskToText(int nValue, int nLimit, CString szMaskText) {
    CString szText;
    if (nValue < 0)
        szText = u"?";
    else if (nLimit < 0 || nValue < nLimit)
        szText.Format(u"%i", nValue);
    else
        szText = szMaskText.IsEmpty() ? CString(u"mask") : szMaskText;
    return szText;
}

int LevelToStep(int nLevel, int nMin, int nMax) {
    if (nLevel < nMin) nLevel = nMin;
    if (nLevel > nMax) nLevel = nMax;
    // Levels up to 57 are step 0; 58-153 take four levels per step (58 is 1, 153 is 24), 154-203
    // two (154 is 25, 203 is 49), 204-253 one (204 is 50, 253 is 99), and 254-255 are step 100.
    // The clamp to nMin..nMax comes first.
    if (nLevel <= 57) return 0;
    if (nLevel <= 153) return (nLevel - 58) / 4 + 1;
    if (nLevel <= 203) return (nLevel - 154) / 2 + 25;
    if (nLevel <= 253) return nLevel - 154;
    if (nLevel <= 255) return 100;
    return 0;
}

int StepToLevel(int nStep, int nMin, int nMax) {
    int nLevel = 0;
    // Each band maps to the lowest level of its step, so step 24 gives 150, not 153; steps outside
    // 1-100 give level 0, which the clamp below may raise.
    if (nStep >= 1 && nStep <= 24)
        nLevel = 58 + 4 * (nStep - 1);
    else if (nStep >= 25 && nStep <= 49)
        nLevel = 154 + 2 * (nStep - 25);
    else if (nStep >= 50 && nStep <= 100)
        nLevel = 204 + (nStep - 50);
    if (nLevel < nMin) nLevel = nMin;
    if (nLevel > nMax) nLevel = nMax;
    return nLevel;
}

int GetCompensatedLevel(int nLevel, int nYearlyPercent, CString szDate, int* pnClipped) {
    // Zero, the mask, missing levels and an empty date are returned unchanged, and *pnClipped is
    // then left untouched.
    if (nLevel < 1 || nLevel > 254 || szDate.IsEmpty()) return nLevel;
    const double dDays = GetDaysSinceIsoDateTime(szDate, nullptr);
    if (dDays <= 0) return nLevel;
    // Growth is linear in time: 10 % a year over 730 days gives 0.2, so level 128 at about 3.205 %
    // becomes 3.846 %, about level 134.7 before rounding.
    const double dGrowth = (nYearlyPercent / 100.0) * dDays / 365;
    double dPercent = 0;
    DaliLevelToPercent(nLevel, nullptr, &dPercent);
    const double dCompensated = dPercent + dPercent * dGrowth;
    // Any growth above 100 % saturates at the top level 254 and reports the clip.
    if (dCompensated > 100) {
        if (pnClipped != nullptr) *pnClipped = 1;
        return 254;
    }
    if (pnClipped != nullptr) *pnClipped = 0;
    return PercentToDaliLevel(dCompensated);
}

double GetDaysToLevelLimit(int nLevel, int nYearlyPercent) {
    const double dRate = nYearlyPercent / 100.0;
    if (nLevel < 1 || nLevel > 254 || dRate <= 0) return -1.0;
    double dPercent = 0;
    DaliLevelToPercent(nLevel, nullptr, &dPercent);
    if (dPercent <= 0) return -1.0;
    // Days until linear growth lifts the level's percentage to 102.8: level 254 (100 %) at 10 % a
    // year gives 365 × 2.8 / 10, about 102 days.
    return 365 * (102.8 - dPercent) / (dPercent * dRate);
}
