#pragma once
// Texts shaped for display: cut or filled to a number of characters, and number, version
// and time texts. Texts come by value (the caller's copy never changes); optional
// out-parameters may be null. Widths in pixels are in common/CommonUiFormat.h.

#include "platform/CString.h"
#include "platform/Types.h"

// Exactly nChars characters: the text's, then blanks; empty for nChars of 0 or less.
CString PadText(CString szText, int nChars);
// The first nChars characters; with bEllipsis a text that was cut ends in U+2026 in place of
// its last kept character, otherwise with bPad a shorter text is filled with blanks.
CString FitTextToLength(CString szText, int nChars, BOOL bPad, BOOL bEllipsis);

// "%0.<n>f" for 1-6 decimals, "%0.0f" for any other count; bTrimZeros drops the fraction's
// trailing zeros and then a bare point (2.50 -> 2.5, 2.0 -> 2).
CString FloatToText(float fValue, int nDecimals, BOOL bTrimZeros);
// Seconds and milliseconds (left out when negative) as "%0.3f" of their single-precision
// sum, or trimmed; "?" for negative seconds.
CString SecondsToText(int nSeconds, int nMillis, BOOL bTrimZeros);
// 0-9 for '0'-'9', 0 for anything else.
int DigitToInt(WCHAR ch);

// "major.minor" from a version text with "x" for an absent part; nMajor or nMinor of 0 or
// more replaces that part. A text without '.' counts as "x.x". Parts are read as decimal
// numbers, so "1.05" becomes 1.5.
CString MakeVersionText(CString szVersion, int nMajor, int nMinor);
// The decimal values before and after the first '.' (minor 0 without a point).
void SplitVersionText(CString szText, int* pnMajor, int* pnMinor);
