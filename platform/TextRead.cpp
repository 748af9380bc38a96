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
    return 99;
}

// strtol core: reads at most nMaxChars characters (the scanf width); bOk tells whether
// any digit was read. The value saturates at the 64-bit range.
template <typename Ch>
long long ReadInteger(const Ch* sz, const Ch** pEnd, int nBase, size_t nMaxChars, bool bSkipBlanks, bool* pbOk) {
    const Ch* p = sz;
    size_t nUsed = 0;
    auto canTake = [&]() { return nUsed < nMaxChars && *p != 0; };
    if (bSkipBlanks) {
        while (*p != 0 && IsBlank(*p)) p++;
    }
    bool bNeg = false;
    if (canTake() && (*p == '+' || *p == '-')) {
        bNeg = *p == '-';
        p++, nUsed++;
    }
    if (nBase == 0 || nBase == 16) {
        if (canTake() && *p == '0' && nUsed + 1 < nMaxChars && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
            p += 2, nUsed += 2;
            nBase = 16;
        } else if (nBase == 0) {
            nBase = canTake() && *p == '0' ? 8 : 10;
        }
    }
    unsigned long long nValue = 0;
    bool bAny = false, bOverflow = false;
    while (canTake() && DigitValue(*p) < nBase) {
        unsigned long long nNext = nValue * static_cast<unsigned>(nBase) + static_cast<unsigned>(DigitValue(*p));
        if (nNext / static_cast<unsigned>(nBase) != nValue || nNext > 0x8000000000000000ull) bOverflow = true;
        nValue = nNext;
        bAny = true;
        p++, nUsed++;
    }
    *pbOk = bAny;
    if (pEnd != nullptr) *pEnd = bAny ? p : sz;
    if (bOverflow) return bNeg ? LLONG_MIN : LLONG_MAX;
    if (bNeg) return nValue == 0x8000000000000000ull ? LLONG_MIN : -static_cast<long long>(nValue);
    return nValue > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(nValue);
}

long long Clamp32(long long n) {
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return n;
}

template <typename Ch>
int ScanEngine(const Ch* szText, const Ch* szFormat, va_list args) {
    if (szText == nullptr || szFormat == nullptr) return -1;
    const Ch* s = szText;
    const Ch* f = szFormat;
    int nStored = 0;
    bool bAnyConversion = false;
    while (*f != 0) {
        if (IsBlank(*f)) {
            while (IsBlank(*f)) f++;
            while (*s != 0 && IsBlank(*s)) s++;
            continue;
        }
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
        bool bLong64 = false;
        if (f[0] == 'l' && f[1] == 'l')
            bLong64 = true, f += 2;
        else if (f[0] == 'I' && f[1] == '6' && f[2] == '4')
            bLong64 = true, f += 3;
        else if (*f == 'l' || *f == 'h')
            f++;
        Ch chConv = *f;
        if (chConv == 0) break;
        f++;
        bAnyConversion = bAnyConversion || chConv != 'n';
        if (chConv != 'c') {
            while (*s != 0 && IsBlank(*s)) s++;
        }
        if (*s == 0) return nStored == 0 ? -1 : nStored;
        switch (chConv) {
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                int nBase = chConv == 'i' ? 0 : (chConv == 'x' || chConv == 'X' ? 16 : (chConv == 'o' ? 8 : 10));
                bool bOk = false;
                const Ch* pEnd = s;
                long long nValue =
                    ReadInteger(s, &pEnd, nBase, nWidth > 0 ? nWidth : static_cast<size_t>(-1), false, &bOk);
                if (!bOk) return nStored;
                s = pEnd;
                if (!bSuppress) {
                    if (bLong64)
                        *va_arg(args, long long*) = nValue;
                    else
                        *va_arg(args, int*) = static_cast<int>(static_cast<unsigned int>(nValue));
                    nStored++;
                }
                break;
            }
            case 'c': {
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
                while (*s != 0 && !IsBlank(*s) && (nWidth == 0 || n < nWidth)) {
                    if (pOut != nullptr) pOut[n] = *s;
                    n++, s++;
                }
                if (pOut != nullptr) pOut[n] = 0;
                if (!bSuppress) nStored++;
                break;
            }
            default:
                return nStored;
        }
    }
    return nStored;
}

}  // namespace

LONG WcsToL(LPCWSTR sz, LPCWSTR* pEnd, int nBase) {
    if (sz == nullptr) return 0;
    bool bOk = false;
    return static_cast<LONG>(Clamp32(ReadInteger(sz, pEnd, nBase, static_cast<size_t>(-1), true, &bOk)));
}

DWORD WcsToUL(LPCWSTR sz, LPCWSTR* pEnd, int nBase) {
    if (sz == nullptr) return 0;
    bool bOk = false;
    long long n = ReadInteger(sz, pEnd, nBase, static_cast<size_t>(-1), true, &bOk);
    if (n > static_cast<long long>(UINT32_MAX)) return UINT32_MAX;
    return static_cast<DWORD>(n);  // a negative value wraps, as strtoul's does
}

LONG StrToL(const char* sz, const char** pEnd, int nBase) {
    if (sz == nullptr) return 0;
    bool bOk = false;
    return static_cast<LONG>(Clamp32(ReadInteger(sz, pEnd, nBase, static_cast<size_t>(-1), true, &bOk)));
}

int _wtoi(LPCWSTR sz) { return static_cast<int>(WcsToL(sz, nullptr, 10)); }
LONG _wtol(LPCWSTR sz) { return WcsToL(sz, nullptr, 10); }

double _wtof(LPCWSTR sz) {
    if (sz == nullptr) return 0.0;
    std::string szNarrow;
    for (const char16_t* p = sz; *p != 0 && *p < 0x80; p++) szNarrow.push_back(static_cast<char>(*p));
    return StrToD(szNarrow.c_str(), nullptr);
}

double StrToD(const char* sz, const char** pEnd) {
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
