#include "common/CommonMath.h"

#include <climits>
#include <cmath>

namespace {

const double dPi = 3.141592653589793;

// The quotient of a / b as the division gives it, and its remainder; INT_MIN / -1 saturates
// to INT_MAX (remainder 0) instead of overflowing. b is not 0.
int DivTrunc(int a, int b, int* pRemainder) {
    if (b == -1) {
        *pRemainder = 0;
        return a == INT_MIN ? INT_MAX : -a;
    }
    *pRemainder = a % b;
    return a / b;
}

}  // namespace

int DivRound(int a, int b) {
    ASSERT(b != 0);
    if (b == 0) return 0;
    int r = 0;
    const int q = DivTrunc(a, b, &r);
    const int h = b / 2;
    if (b % 2 == 0) return r >= h ? q + 1 : q;
    return r > h ? q + 1 : q;
}

int DivCeil(int a, int b) {
    ASSERT(b != 0);
    if (b == 0) return 0;
    int r = 0;
    const int q = DivTrunc(a, b, &r);
    return r > 0 ? q + 1 : q;
}

int TruncToInt(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0) return INT_MAX;
    if (x <= -2147483649.0) return INT_MIN;
    return static_cast<int>(x);
}

int RoundToInt(double x) { return x >= 0 ? TruncToInt(x + 0.5) : TruncToInt(x - 0.5); }
double RoundToWhole(double x) { return RoundToInt(x); }
double RoundDec0(double x) { return RoundToWhole(x); }
double RoundDec1(double x) { return RoundToInt(x * 10) / 10.0; }
double RoundDec2(double x) { return RoundToInt(x * 100) / 100.0; }
double RoundDec3(double x) { return RoundToInt(x * 1000) / 1000.0; }
double RoundDec4(double x) { return RoundToInt(x * 10000) / 10000.0; }
double RemainderTrunc(double a, double b) { return a - b * TruncToInt(a / b); }
double DegToRad(double x) { return x * dPi / 180; }
double RadToDeg(double x) { return x * 180 / dPi; }

int InvertByte(int v) { return v >= 0 && v <= 255 ? 255 - v : 0; }
int InvertWord(int v) { return v >= 0 && v <= 65535 ? 65535 - v : 0; }

int ValueToPercent(int nValue, int nMin, int nMax, CString* pText, double* pExact) {
    // The width in doubles: max - min can pass the int range. An empty range (no caller
    // passes one) gives an infinite or undefined percentage, which the rounding saturates.
    const double dPercent = 100.0 * nValue / (static_cast<double>(nMax) - nMin);
    const int nPercent = RoundToInt(dPercent);
    if (pText != nullptr) {
        if (nValue < 0)
            *pText = u"?";
        else if (nPercent > 100)
            *pText = u"-";
        else
            pText->Format(u"%i%%", nPercent);
    }
    if (pExact != nullptr) *pExact = RoundDec4(dPercent);
    return nPercent;
}

int PercentToValue(int nPercent, int nMin, int nMax) {
    return static_cast<int>(RoundToWhole(nPercent / 100.0 * (static_cast<double>(nMax) - nMin)));
}
