/*
 * Parses and formats version numbers packed as major * 256 + minor, formats version bytes and
 * five-digit numbers, reverses bit order, and converts DALI short addresses to and from their
 * 0AAAAAA1 byte.
 */
#include "common/CommonVersion.h"

#include "platform/TextRead.h"

int ParseVersion(CString szText) {
    if (szText.IsEmpty() || szText.Find(u'.') < 0) return -1;
    // "%d.%d": decimal parts, so a leading zero is not octal and "1.08" is minor 8; the
    // reader saturates, so a huge part cannot wrap into range.
    LPCWSTR szStart = szText.GetString();
    LPCWSTR pEnd = nullptr;
    LONG nMajor = WcsToL(szStart, &pEnd, 10);
    // Major needs digits and a dot right after them. Text after the minor digits is ignored, so
    // "1.2abc" gives 258.
    if (pEnd == szStart || *pEnd != u'.') return -1;
    LPCWSTR szMinor = pEnd + 1;
    LONG nMinor = WcsToL(szMinor, &pEnd, 10);
    if (pEnd == szMinor) return -1;
    // "2.10" gives 2*256+10 = 522.
    if (nMajor < 0 || nMajor > 255 || nMinor < 0 || nMinor > 255) return -1;
    return nMajor * 256 + nMinor;
}

CString FormatVersion(int nVersion) {
    if (nVersion < 0) return CString(u"?.?");
    if (nVersion > 0xFFFF) return CString(u">255.255");
    CString szOut;
    szOut.Format(u"%i.%i", nVersion / 256, nVersion % 256);
    return szOut;
}

CString FormatVersionByte(int nValue) {
    if (nValue < 0) return CString(u"?.?");
    if (nValue > 255) return CString(u"-");
    CString szOut;
    // 13 has major 13/4 = 3 and minor 13%4 = 1, giving "3.1".
    szOut.Format(u"%i.%i", nValue / 4, nValue % 4);
    return szOut;
}

CString FormatFiveDigits(int nValue) {
    if (nValue < 0) return CString(u"?");
    CString szOut;
    szOut.Format(u"%05i", nValue);
    return szOut;
}

BYTE ReverseBits(BYTE nValue) {
    BYTE nOut = 0;
    for (int i = 0; i < 8; i++) {
        // Bit i moves to bit 7-i: 0x0C becomes 0x30.
        if (nValue & (1 << i)) nOut = static_cast<BYTE>(nOut | (0x80 >> i));
    }
    return nOut;
}

int ShortAddrToByte(int nAddress) {
    // Values outside 0-254 pass through unchanged. Only the lower six bits are used: address 5
    // gives 11, and 70 (70&63 = 6) gives 13.
    if (nAddress < 0 || nAddress > 254) return nAddress;
    return (nAddress & 0x3F) * 2 + 1;
}

int ByteToShortAddr(int nValue) {
    if (nValue < 0 || nValue > 254) return nValue;
    // Byte 11 gives address 5; 255 is above the range and comes back as it is.
    return (nValue >> 1) & 0x3F;
}
