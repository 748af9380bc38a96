/*
 * Computes 8-bit byte sums over a byte range and turns them into the converter frames' complement
 * checksum or the Intel-HEX two's-complement checksum, either from raw bytes or from pairs of hex
 * digits in a wide or narrow text. Every byte-range function sums through SumRange, which keeps
 * its running sum in 0-255, and every checksum passes its sum through SumToByte, so sums of any
 * sign are accepted.
 */
#include "common/CommonChecksum.h"

#include "common/CommonHex.h"

#include <cstdio>
#include <cstring>

namespace {

// Masks after each addition so the sum never leaves 0-255; a zero or negative nCount, a null
// pointer or a negative start all give 0.
int SumRange(const BYTE* pData, int nStart, int nCount) {
    ASSERT(pData != nullptr);
    if (pData == nullptr || nStart < 0) return 0;
    int nSum = 0;
    for (int i = 0; i < nCount; i++) nSum = (nSum + pData[nStart + i]) & 0xFF;
    return nSum;
}

}  // namespace

// C++ % keeps the dividend's sign, so adding 256 and reducing again is needed for negative sums:
// -10 gives -10, then 246.
BYTE SumToByte(int nSum) { return static_cast<BYTE>(((nSum % 256) + 256) % 256); }

BYTE GetComplementChecksum(int nSum) { return static_cast<BYTE>(255 - SumToByte(nSum)); }

// The outer % 256 makes a sum of 0 give 0 rather than 256; a sum of 500 reduces to 244 and gives
// 12.
BYTE GetTwoComplementChecksum(int nSum) { return static_cast<BYTE>((256 - SumToByte(nSum)) % 256); }

BYTE GetDataComplementChecksum(const BYTE* pData, int nStart, int nCount) {
    return GetComplementChecksum(SumRange(pData, nStart, nCount));
}

BYTE GetDataTwoComplementChecksum(const BYTE* pData, int nStart, int nCount) {
    return GetTwoComplementChecksum(SumRange(pData, nStart, nCount));
}

BYTE GetDataByteSum(const BYTE* pData, int nStart, int nCount) { return SumToByte(SumRange(pData, nStart, nCount)); }

BOOL CheckComplementChecksum(const BYTE* pData, int nStart, int nCount) {
    ASSERT(pData != nullptr);
    if (pData == nullptr) return FALSE;
    return SumRange(pData, nStart, nCount) == 0xFF;
}

BOOL CheckTwoComplementChecksum(const BYTE* pData, int nStart, int nCount) {
    ASSERT(pData != nullptr);
    if (pData == nullptr) return FALSE;
    return SumRange(pData, nStart, nCount) == 0;
}

int GetByteSumHex(const char* szText, int nCount, char* szBuffer) {
    ASSERT(szText != nullptr && szBuffer != nullptr);
    if (szText == nullptr || szBuffer == nullptr) return 0;
    int nSum = SumRange(reinterpret_cast<const BYTE*>(szText), 0, nCount);
    return std::snprintf(szBuffer, 10, "%02X", nSum);
}

BYTE GetHexTextChecksum(CString* pszText, int nStart, int* pnLength, BOOL bAppend) {
    if (pszText == nullptr) return 0;
    int nLen = pszText->GetLength();
    int nSum = 0;
    // A negative nStart starts at 0, and an unpaired last digit is skipped; "0102" from 0 sums to
    // 3 and gives FD, appended as "0102FD" with length 6.
    for (int i = nStart < 0 ? 0 : nStart; i + 1 < nLen; i += 2)
        nSum = (nSum + HexWCharsToByte((*pszText)[i], (*pszText)[i + 1])) & 0xFF;
    BYTE nCheck = GetTwoComplementChecksum(nSum);
    if (bAppend) {
        *pszText += ByteToHexStr(nCheck);
        nLen += 2;
    }
    if (pnLength != nullptr) *pnLength = nLen;
    return nCheck;
}

BYTE GetHexBufChecksum(char* szText, int nStart, int nBufferSize, int* pnLength, BOOL bAppend) {
    if (szText == nullptr) return 0;
    // Never look beyond the buffer, even when its text is not terminated.
    int nLen =
        static_cast<int>(nBufferSize > 0 ? strnlen(szText, static_cast<size_t>(nBufferSize)) : std::strlen(szText));
    int nSum = 0;
    for (int i = nStart < 0 ? 0 : nStart; i + 1 < nLen; i += 2)
        nSum = (nSum + HexCharsToByte(szText[i], szText[i + 1])) & 0xFF;
    BYTE nCheck = GetTwoComplementChecksum(nSum);
    // The strict less-than keeps room for the terminator written at nLen + 2; a buffer size of
    // zero or less never appends.
    if (bAppend && nLen + 2 < nBufferSize) {
        ByteToHexChars(nCheck, &szText[nLen], &szText[nLen + 1]);
        szText[nLen + 2] = 0;
        nLen += 2;
    }
    if (pnLength != nullptr) *pnLength = nLen;
    return nCheck;
}
