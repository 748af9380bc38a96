/*
 * Turns a text into hexadecimal pairs and back. ScrambleText shifts each UTF-8 byte right by one
 * bit. Each byte's low bit goes into the next byte's top bit, and the last byte's into the
 * first's. It appends a checksum pair so that all pairs sum to 255 modulo 256. UnscrambleText
 * checks that sum and undoes the shift from the end backwards; ReadPair reads each pair for it.
 */
#include "common/CommonScramble.h"

#include "platform/TextRead.h"
#include "platform/Utf8.h"
#include "common/CommonText.h"

#include <string>

namespace {

BOOL ReadPair(const CString& szText, int nPos, int* pnValue) {
    if (nPos < 0 || nPos >= szText.GetLength()) return FALSE;
    int nValue = 0;
    // At most two hex digits are read: "5F" gives 95.
    if (ScanW(szText.Mid(nPos, 2), u"%x", &nValue) != 1) return FALSE;
    *pnValue = nValue & 0xFF;  // a signed pair such as "-1" is the byte the reader makes of it
    return TRUE;
}

}  // namespace

CString ScrambleText(CString szText) {
    CStringA szUtf8 = CStringToUtf8(szText);
    const std::string& szBytes = szUtf8.Str();
    int nCarry = szBytes.empty() ? 0 : static_cast<BYTE>(szBytes.back()) & 1;
    int nSum = 0;
    CString szOut;
    for (char ch : szBytes) {
        BYTE nByte = static_cast<BYTE>(ch);
        int nOut = (nByte >> 1) | (nCarry ? 0x80 : 0);
        nCarry = nByte & 1;
        szOut.AppendFormat(u"%02X-", nOut);
        nSum += nOut;
    }
    szOut.AppendFormat(u"%02X", 255 - (nSum % 256));
    return szOut;
}

CString UnscrambleText(CString szText) {
    int nLen = szText.GetLength();
    int nCheck = 0;
    if (nLen < 2 || !ReadPair(szText, nLen - 2, &nCheck)) return szText;
    CString szShort = nLen == 2 ? CString() : szText.Left(nLen - 3);
    int nFirst = 0;
    if (!ReadPair(szShort, 0, &nFirst)) return szShort;
    // The first pair's top bit is the last byte's low bit, which starts the backward walk.
    int nCarry = (nFirst >> 7) & 1;
    int nSum = nCheck;
    std::string szBytes;
    for (int nPos = szShort.GetLength() - 2; nPos >= 0; nPos -= 3) {
        int nValue = 0;
        if (!ReadPair(szShort, nPos, &nValue)) return szShort;
        nSum += nValue;
        szBytes.insert(szBytes.begin(), static_cast<char>(((nValue << 1) | nCarry) & 0xFF));
        nCarry = (nValue >> 7) & 1;
    }
    if (nSum % 256 != 255) return szShort;
    // The scrambled bytes were UTF-8; bytes that are not keep one character per byte.
    std::u16string szWide = Utf8ToUtf16(szBytes);
    // The round trip tells valid UTF-8 from other bytes.
    if (Utf16ToUtf8(szWide) == szBytes) return CString(std::move(szWide));
    CString szOut;
    for (char ch : szBytes) szOut += static_cast<WCHAR>(static_cast<BYTE>(ch));
    return szOut;
}
