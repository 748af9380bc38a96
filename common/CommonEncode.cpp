/*
 * Converts between signed values and their two's-complement nibbles, bytes, words and double
 * words. It packs numbers into a 16-bit word of a 4-bit signed exponent and a 12-bit mantissa,
 * splits and sets bytes of integers, and reads and writes texts of bits. Float16ToDouble and
 * DoubleToFloat16 build on the nibble helpers and IntPower. The bit-text functions take the last
 * character as bit 0. No state is kept between calls.
 */
#include "common/CommonEncode.h"

#include "platform/CString.h"
#include "common/CommonMath.h"

#include <cmath>

// Nibble values 8-15 are the negatives: 15 gives -1 and 8 gives -8. ByteToSigned likewise turns
// 0xFE into -2.
int NibbleToSigned(BYTE v) { return v < 8 ? v : v - 16; }
int ByteToSigned(BYTE v) { return v < 0x80 ? v : v - 0x100; }
// Unsigned arithmetic, then the value as an int: larger values are not masked.
int WordToSigned(unsigned int v) { return static_cast<int>(v < 0x8000u ? v : v - 0x10000u); }
LONGLONG DwordToSigned(DWORD v) {
    return v < 0x80000000u ? static_cast<LONGLONG>(v) : static_cast<LONGLONG>(v) - 0x100000000LL;
}

// -1 gives 15 and -8 gives 8.
unsigned int SignedToNibble(int v) { return v < 0 ? static_cast<unsigned int>(v + 16) : (v & 0xFF); }
unsigned int SignedToByte(int v) { return v < 0 ? static_cast<unsigned int>(v + 256) : (v & 0xFF); }
unsigned int SignedToWord(int v) { return static_cast<unsigned int>(v < 0 ? v + 0x10000 : v); }
ULONGLONG SignedToDword(LONGLONG v) {
    return v < 0 ? static_cast<ULONGLONG>(v + 0x100000000LL) : (static_cast<ULONGLONG>(v) & 0xFFFFFFFFu);
}

// 0-14 pass as they are; 15 gives -1.
int NibbleOrNone(BYTE v) { return v <= 14 ? v : -1; }

// nSteps is the number of parts per unit: with 4, 2.3 becomes 9.2, rounds to 9 and gives 2.25. A
// value of 1 or less rounds to a whole number.
double RoundToFraction(double x, int nSteps) {
    if (nSteps > 1) x *= nSteps;
    const int n = RoundToInt(x);
    return nSteps > 1 ? static_cast<double>(n) / nSteps : n;
}

double IntPower(int nBase, int n) {
    // The magnitude of n without overflow for INT_MIN.
    unsigned int nCount = n < 0 ? 0u - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
    double dResult = 1.0;
    while (nCount > 0) {
        dResult *= nBase;
        --nCount;
        // Once the product is 0, +-1 or infinite, further factors change at most its sign:
        // stop rather than multiply up to two thousand million times.
        if (dResult == 0.0 || std::isinf(dResult) || dResult == 1.0 || dResult == -1.0) {
            // After an early stop with a negative base, the remaining factors still flip the sign
            // when their count is odd. (-1)^5 stops after one factor with 4 left and stays -1;
            // (-1)^4 stops with 3 left and becomes 1.
            if (nBase < 0 && nCount % 2 == 1) dResult = -dResult;
            break;
        }
    }
    // A negative exponent inverts the product: IntPower(2, -3) is 1/8.
    return n < 0 ? 1.0 / dResult : dResult;
}

double PowerOfTwo(int n) { return IntPower(2, n); }

double Float16ToDouble(int nWord) {
    if (nWord < 0 || nWord > 0xFFFF) return -1.0;
    // The low 12 bits are the mantissa and the top 4 bits the signed exponent: 0xF800 is 2048 *
    // 2^-1, which is 1024.
    const int nMantissa = nWord & 0xFFF;
    const int nExponent = NibbleToSigned(static_cast<BYTE>(nWord >> 12));
    return nMantissa * PowerOfTwo(nExponent);
}

int DoubleToFloat16(double x, int* pMantissa, int* pExponent) {
    // Negative values (and NaN, which no branch below takes) have no word.
    if (!(x >= 0)) return 0;
    int nMantissa = 0;
    int nExponent = 0;
    if (x > 0 && x < 2048) {
        int nDoublings = 0;
        // Small values are doubled, at most 8 times, until they reach 2048: 1.5 is doubled 8 times
        // to 384, giving mantissa 384 and exponent -8.
        while (x < 2048 && nDoublings < 8) {
            x *= 2;
            ++nDoublings;
        }
        nMantissa = RoundToInt(x);
        nExponent = -nDoublings;
    } else if (x >= 2048 && x < 4095) {
        nMantissa = RoundToInt(x);
    } else if (x >= 4095) {
        int nHalvings = 0;
        // Large values are halved, at most 7 times, until they fit in 4095: 10000 becomes 2500
        // after two halvings, with exponent 2. Beyond 4095 * 2^7 the mantissa is held at 4095
        // below.
        while (x > 4095 && nHalvings < 7) {
            x /= 2;
            ++nHalvings;
        }
        nMantissa = RoundToInt(x);
        nExponent = nHalvings;
    }
    if (nMantissa > 4095) nMantissa = 4095;
    if (pMantissa != nullptr) *pMantissa = nMantissa;
    if (pExponent != nullptr) *pExponent = nExponent;
    // The exponent goes into the top 4 bits as its nibble: -8 with 384 gives 0x8000 | 0x180.
    return static_cast<int>((SignedToNibble(nExponent) << 12) | (static_cast<unsigned int>(nMantissa) & 0xFFFu));
}

void SplitDword(DWORD v, BYTE* pB3, BYTE* pB2, BYTE* pB1, BYTE* pB0) {
    ASSERT(pB3 != nullptr && pB2 != nullptr && pB1 != nullptr && pB0 != nullptr);
    if (pB3 == nullptr || pB2 == nullptr || pB1 == nullptr || pB0 == nullptr) return;
    *pB3 = static_cast<BYTE>(v >> 24);
    *pB2 = static_cast<BYTE>(v >> 16);
    *pB1 = static_cast<BYTE>(v >> 8);
    *pB0 = static_cast<BYTE>(v);
}

void Split24Bits(DWORD v, BYTE* pB2, BYTE* pB1, BYTE* pB0) {
    ASSERT(pB2 != nullptr && pB1 != nullptr && pB0 != nullptr);
    if (pB2 == nullptr || pB1 == nullptr || pB0 == nullptr) return;
    *pB2 = static_cast<BYTE>(v >> 16);
    *pB1 = static_cast<BYTE>(v >> 8);
    *pB0 = static_cast<BYTE>(v);
}

void SplitWord(WORD v, BYTE* pHigh, BYTE* pLow) {
    ASSERT(pHigh != nullptr && pLow != nullptr);
    if (pHigh == nullptr || pLow == nullptr) return;
    *pHigh = static_cast<BYTE>(v >> 8);
    *pLow = static_cast<BYTE>(v);
}

void SetWordByte(int* pValue, BYTE b, int nIndex) {
    ASSERT(pValue != nullptr);
    if (pValue == nullptr) return;
    // Only indexes 0 and 1 change the value. The result keeps the low 16 bits, with the chosen
    // byte replaced.
    if (nIndex == 0)
        *pValue = (*pValue & 0xFF00) | b;
    else if (nIndex == 1)
        *pValue = (*pValue & 0x00FF) | (b << 8);
}

void SetDwordByte(int* pValue, BYTE b, int nIndex) {
    ASSERT(pValue != nullptr);
    if (pValue == nullptr || nIndex < 0 || nIndex > 3) return;
    // In unsigned arithmetic: a byte of 0x80 or more shifted into the top would overflow an int.
    const unsigned int nShift = 8u * static_cast<unsigned int>(nIndex);
    unsigned int nValue = static_cast<unsigned int>(*pValue);
    nValue = (nValue & ~(0xFFu << nShift)) | (static_cast<unsigned int>(b) << nShift);
    *pValue = static_cast<int>(nValue);
}

void ByteToBinaryText(BYTE value, BOOL bLowByte, LPWSTR szBits) {
    if (szBits == nullptr) return;
    const int nBase = bLowByte ? 8 : 0;
    // Bit 7 is written first. The high byte goes to characters 0-7 and the low byte to 8-15, the
    // other half is left as it was, and the terminator always goes to index 16, so the buffer
    // needs 17 characters.
    for (int i = 0; i < 8; ++i) szBits[nBase + 7 - i] = (value >> i) & 1 ? u'1' : u'0';
    szBits[16] = 0;
}

BYTE BinaryTextToByte(LPCWSTR szBits, BOOL bLowByte) {
    if (szBits == nullptr || WideLength(szBits) < 16) return 0;
    const int nBase = bLowByte ? 8 : 0;
    BYTE value = 0;
    for (int i = 0; i < 8; ++i) {
        // Only '1' counts as set here.
        if (szBits[nBase + 7 - i] == u'1') value = static_cast<BYTE>(value | (1 << i));
    }
    return value;
}

namespace {

// 'A' counts as a set bit as well as '1'.
bool IsSetBitChar(WCHAR ch) { return ch == u'1' || ch == u'A'; }

}  // namespace

int GetLowestSetBit(LPCWSTR szBits) {
    ASSERT(szBits != nullptr);
    if (szBits == nullptr) return -1;
    const int nLength = static_cast<int>(WideLength(szBits));
    for (int i = nLength - 1; i >= 0; --i) {
        // The last character is bit 0: in "0100" the set character is at index 1, which is bit 4 -
        // 1 - 1 = 2.
        if (IsSetBitChar(szBits[i])) return nLength - 1 - i;
    }
    return -1;
}

int GetHighestSetBit(LPCWSTR szBits) {
    ASSERT(szBits != nullptr);
    if (szBits == nullptr) return -1;
    const int nLength = static_cast<int>(WideLength(szBits));
    for (int i = 0; i < nLength; ++i) {
        if (IsSetBitChar(szBits[i])) return nLength - 1 - i;
    }
    return -1;
}

void SetSingleBitText(LPWSTR szBits, int nBit) {
    ASSERT(szBits != nullptr);
    if (szBits == nullptr) return;
    const int nLength = static_cast<int>(WideLength(szBits));
    // Index of the bit's character, or -1 when the bit is outside the text.
    const int nSet = nBit >= 0 && nBit < nLength ? nLength - 1 - nBit : -1;
    for (int i = 0; i < nLength; ++i) szBits[i] = i == nSet ? u'1' : u'0';
}
