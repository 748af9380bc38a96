#pragma once
// Integer division with rounding, rounding of doubles (halves away from zero), byte and
// word inversion, angles and a linear percentage of a range.

#include "platform/CString.h"
#include "platform/Types.h"

// a / b with halves rounded up for a >= 0, b > 0 (7/2 gives 4, 1/3 gives 0); for a < 0 the
// quotient truncated toward zero (-7/2 gives -3).
int DivRound(int a, int b);
// a / b truncated toward zero, plus 1 when the remainder is above 0.
int DivCeil(int a, int b);

// Truncation toward zero; values beyond the int range give INT_MIN or INT_MAX, NaN 0.
int TruncToInt(double x);
int RoundToInt(double x);
double RoundToWhole(double x);
double RoundDec0(double x);
double RoundDec1(double x);
double RoundDec2(double x);
double RoundDec3(double x);
double RoundDec4(double x);
// a - b * TruncToInt(a / b).
double RemainderTrunc(double a, double b);
double DegToRad(double x);
double RadToDeg(double x);

// 255 - v for 0-255, else 0.
int InvertByte(int v);
// 65535 - v for 0-65535, else 0.
int InvertWord(int v);

// 100 * value / (max - min), rounded: only the width of the range counts. The text is "?"
// for a negative value, "-" above 100 %, else the percent ("50%"); exact gets the
// percentage to four decimals. pText and pExact may be null.
int ValueToPercent(int nValue, int nMin, int nMax, CString* pText, double* pExact);
// The inverse: percent / 100 * (max - min), rounded.
int PercentToValue(int nPercent, int nMin, int nMax);
