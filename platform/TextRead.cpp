/*
 * Parses integers, doubles and scanf-style fields from wide and narrow text. ReadDigits is the
 * shared strtol core: it takes blanks, a sign and a base prefix, then builds the magnitude and
 * flags overflow past 64 bits. FitSigned and FitUnsigned then clamp that magnitude to the target
 * width. The strtol-style wrappers call the core with no width limit. ScanEngine passes each
 * field's width and writes the fitted value through the va_list pointer that matches the size
 * prefix. Doubles go through StrToD in the "C" locale.
 */
#include "platform/TextRead.h"

#include "platform/NumberLocale.h"

#include <cstdarg>
#include <cstdlib>
#include <climits>
#include <string>

namespace {

template <typename Ch>
bool IsBlank(Ch ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

template <typename Ch>
int DigitValue(Ch ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
    // 99 is above every base strtol accepts (up to 36), so a non-digit always fails the `< nBase`
    // test. Letters give 10-35 and pass only in larger bases.
    return 99;
}

// The digits of one number as strtol reads them, before they meet their target.
struct CDigits {
    unsigned long long nMagnitude = 0;
    bool bNegative = false;
    bool bBeyond64 = false;  // more digits than 64 bits hold
    bool bAny = false;       // any digit read at all
};

// strtol core: reads at most nMaxChars characters (the scanf width).
template <typename Ch>
CDigits ReadDigits(const Ch* sz, const Ch** pEnd, int nBase, size_t nMaxChars, bool bSkipBlanks) {
    CDigits xDigits;
    const Ch* p = sz;
    size_t nUsed = 0;
    // Stops at the terminator or once the width is spent; the sign and a 0x prefix count toward
    // the width, as in scanf.
    auto canTake = [&]() { return nUsed < nMaxChars && *p != 0; };
    if (bSkipBlanks) {
        while (*p != 0 && IsBlank(*p)) p++;
    }
    if (canTake() && (*p == '+' || *p == '-')) {
        xDigits.bNegative = *p == '-';
        p++, nUsed++;
    }
    if (nBase == 0 || nBase == 16) {
        // The prefix is taken only when a hex digit follows it. With base 0, "0x1A" reads as 26,
        // while "0xg" reads as 0 and leaves the x unread.
        if (canTake() && *p == '0' && nUsed + 1 < nMaxChars && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
            p += 2, nUsed += 2;
            nBase = 16;
        } else if (nBase == 0) {
            // The leading 0 is then read again as an octal digit, so "017" gives 15 and "0" alone
            // still counts as a number.
            nBase = canTake() && *p == '0' ? 8 : 10;
        }
    }
    const unsigned long long nBaseU = static_cast<unsigned>(nBase);
    while (canTake() && DigitValue(*p) < nBase) {
        const unsigned long long nDigit = static_cast<unsigned>(DigitValue(*p));
        // Tests whether magnitude*base+digit would pass ULLONG_MAX without overflowing. Once set,
        // the flag stays, and later digits are still consumed so that pEnd lands after the whole
        // run.
        if (xDigits.nMagnitude > (ULLONG_MAX - nDigit) / nBaseU) xDigits.bBeyond64 = true;
        if (!xDigits.bBeyond64) xDigits.nMagnitude = xDigits.nMagnitude * nBaseU + nDigit;
        xDigits.bAny = true;
        p++, nUsed++;
    }
    // When no digit was read, pEnd goes back to the very start, before any blanks or sign.
    if (pEnd != nullptr) *pEnd = xDigits.bAny ? p : sz;
    return xDigits;
}

// A signed target of nBits bits: digits that do not fit give the nearest limit, as strtol's do,
// never their low bits.
long long FitSigned(const CDigits& x, int nBits) {
    // For 32 bits nMax is 2147483647. A negative magnitude of 2147483648 fits exactly as INT_MIN,
    // and 2147483649 clamps to it.
    const unsigned long long nMax = (1ull << (nBits - 1)) - 1;
    if (x.bNegative) {
        if (x.bBeyond64 || x.nMagnitude > nMax + 1) return -static_cast<long long>(nMax) - 1;
        // Negating as -(m-1)-1 lets a magnitude of nMax+1 reach the minimum without passing
        // through a positive long long that would overflow at 64 bits.
        return x.nMagnitude == 0 ? 0 : -static_cast<long long>(x.nMagnitude - 1) - 1;
    }
    return x.bBeyond64 || x.nMagnitude > nMax ? static_cast<long long>(nMax) : static_cast<long long>(x.nMagnitude);
}

// An unsigned target of nBits bits, as strtoul: a minus sign negates modulo 2^nBits, digits that
// do not fit give the largest value.
unsigned long long FitUnsigned(const CDigits& x, int nBits) {
    const unsigned long long nMax = nBits >= 64 ? ULLONG_MAX : (1ull << nBits) - 1;
    if (x.bBeyond64 || x.nMagnitude > nMax) return nMax;
    // For 32 bits, "-1" gives (0-1) & 0xFFFFFFFF = 4294967295, and "-4294967296" clamps to the
    // same value.
    return x.bNegative ? (0 - x.nMagnitude) & nMax : x.nMagnitude;
}

template <typename Ch>
int ScanEngine(const Ch* szText, const Ch* szFormat, va_list args) {
    // Null text or a null format gives -1, as at end of input.
    if (szText == nullptr || szFormat == nullptr) return -1;
    const Ch* s = szText;
    const Ch* f = szFormat;
    int nStored = 0;
    bool bAnyConversion = false;
    while (*f != 0) {
        // A blank in the format matches any run of blanks in the text, including none.
        if (IsBlank(*f)) {
            while (IsBlank(*f)) f++;
            while (*s != 0 && IsBlank(*s)) s++;
            continue;
        }
        // A literal or %% must match the next text character. A mismatch returns the count so far;
        // end of text returns -1 when no conversion has been reached yet.
        if (*f != '%' || f[1] == '%') {
            Ch chWant = *f == '%' ? (f += 2, Ch('%')) : *f++;
            if (*s == 0) return bAnyConversion ? nStored : -1;
            if (*s != chWant) return nStored;
            s++;
            continue;
        }
        f++;
        bool bSuppress = false;
        if (*f == '*') bSuppress = true, f++;
        size_t nWidth = 0;
        while (*f >= '0' && *f <= '9') nWidth = nWidth * 10 + static_cast<size_t>(*f++ - '0');
        // l leaves the target at 32 bits; only ll and I64 write 64 bits and h writes 16.
        int nTargetBits = 32;  // long is 32 bits, as on Windows
        if (f[0] == 'l' && f[1] == 'l')
            nTargetBits = 64, f += 2;
        else if (f[0] == 'I' && f[1] == '6' && f[2] == '4')
            nTargetBits = 64, f += 3;
        else if (*f == 'h')
            nTargetBits = 16, f++;
        else if (*f == 'l')
            f++;
        Ch chConv = *f;
        // A format that ends right after the % ends the scan.
        if (chConv == 0) break;
        f++;
        // A %n does not count as a conversion when the end of text decides between -1 and the
        // count.
        bAnyConversion = bAnyConversion || chConv != 'n';
        // %c takes blanks as characters; every other conversion skips them first.
        if (chConv != 'c') {
            while (*s != 0 && IsBlank(*s)) s++;
        }
        // Here the text runs out at a conversion: the result is -1 if nothing is stored yet, else
        // the count.
        if (*s == 0) return nStored == 0 ? -1 : nStored;
        switch (chConv) {
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                int nBase = chConv == 'i' ? 0 : (chConv == 'x' || chConv == 'X' ? 16 : (chConv == 'o' ? 8 : 10));
                const Ch* pEnd = s;
                // A width of 0 means no limit, passed as the largest size_t.
                const CDigits xDigits =
                    ReadDigits(s, &pEnd, nBase, nWidth > 0 ? nWidth : static_cast<size_t>(-1), false);
                // No digits ends the scan without storing: "%d" on "abc" returns the count so far.
                if (!xDigits.bAny) return nStored;
                s = pEnd;
                if (!bSuppress) {
                    // The bits of the value fitted to the conversion's own target.
                    const bool bSigned = chConv == 'd' || chConv == 'i';
                    // %hd on "40000" stores 32767. %x on "1FFFFFFFF" stores UINT_MAX, 4294967295,
                    // not its low bits.
                    const unsigned long long nBits =
                        bSigned ? static_cast<unsigned long long>(FitSigned(xDigits, nTargetBits))
                                : FitUnsigned(xDigits, nTargetBits);
                    // The argument pointer must match the size prefix: long long* for ll and I64,
                    // short* for h, int* otherwise.
                    if (nTargetBits == 64)
                        *va_arg(args, long long*) = static_cast<long long>(nBits);
                    else if (nTargetBits == 16)
                        *va_arg(args, short*) = static_cast<short>(static_cast<unsigned short>(nBits));
                    else
                        *va_arg(args, int*) = static_cast<int>(static_cast<unsigned int>(nBits));
                    nStored++;
                }
                break;
            }
            case 'c': {
                // %c copies exactly width characters (one by default) and adds no terminator;
                // running out partway returns without counting the field.
                size_t nCount = nWidth > 0 ? nWidth : 1;
                Ch* pOut = bSuppress ? nullptr : va_arg(args, Ch*);
                for (size_t i = 0; i < nCount; i++) {
                    if (*s == 0) return nStored;
                    if (pOut != nullptr) pOut[i] = *s;
                    s++;
                }
                if (!bSuppress) nStored++;
                break;
            }
            case 's': {
                Ch* pOut = bSuppress ? nullptr : va_arg(args, Ch*);
                size_t n = 0;
                // %s copies up to the next blank or width characters and always terminates, so the
                // buffer needs width+1 slots.
                while (*s != 0 && !IsBlank(*s) && (nWidth == 0 || n < nWidth)) {
                    if (pOut != nullptr) pOut[n] = *s;
                    n++, s++;
                }
                if (pOut != nullptr) pOut[n] = 0;
                if (!bSuppress) nStored++;
                break;
            }
            default:
                // Any other conversion letter, %n included, ends the scan with the count so far.
                return nStored;
        }
    }
    return nStored;
}

}  // namespace

LONG WcsToL(LPCWSTR sz, LPCWSTR* pEnd, int nBase) {
    // A null string returns 0 and leaves *pEnd untouched.
    if (sz == nullptr) return 0;
    return static_cast<LONG>(FitSigned(ReadDigits(sz, pEnd, nBase, static_cast<size_t>(-1), true), 32));
}

DWORD WcsToUL(LPCWSTR sz, LPCWSTR* pEnd, int nBase) {
    if (sz == nullptr) return 0;
    return static_cast<DWORD>(FitUnsigned(ReadDigits(sz, pEnd, nBase, static_cast<size_t>(-1), true), 32));
}

LONG StrToL(const char* sz, const char** pEnd, int nBase) {
    if (sz == nullptr) return 0;
    return static_cast<LONG>(FitSigned(ReadDigits(sz, pEnd, nBase, static_cast<size_t>(-1), true), 32));
}

// Decimal only: "0x10" gives 0 and "010" gives 10.
int _wtoi(LPCWSTR sz) { return static_cast<int>(WcsToL(sz, nullptr, 10)); }
LONG _wtol(LPCWSTR sz) { return WcsToL(sz, nullptr, 10); }

double _wtof(LPCWSTR sz) {
    if (sz == nullptr) return 0.0;
    std::string szNarrow;
    // The copy ends at the first character outside ASCII; no number contains one, so strtod stops
    // no earlier than it would on the wide text.
    for (const char16_t* p = sz; *p != 0 && *p < 0x80; p++) szNarrow.push_back(static_cast<char>(*p));
    return StrToD(szNarrow.c_str(), nullptr);
}

double StrToD(const char* sz, const char** pEnd) {
    // A null string returns 0.0 with *pEnd set to null.
    if (sz == nullptr) {
        if (pEnd != nullptr) *pEnd = sz;
        return 0.0;
    }
    char* pStop = nullptr;
    // Without the "C" locale object (the system could not make one) the process's own is used.
    const locale_t hClassic = GetClassicLocale();
    double dValue =
        hClassic != static_cast<locale_t>(nullptr) ? strtod_l(sz, &pStop, hClassic) : std::strtod(sz, &pStop);
    if (pEnd != nullptr) *pEnd = pStop;
    return dValue;
}

int ScanW(LPCWSTR szText, LPCWSTR szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    int n = ScanEngine(szText, szFormat, args);
    va_end(args);
    return n;
}

int ScanA(const char* szText, const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    int n = ScanEngine(szText, szFormat, args);
    va_end(args);
    return n;
}
