/*
 * Converts between byte values and upper-case two-digit hex text, in both directions. Output is
 * built in layers: NibbleToHexChar, then ByteToHexChars, then the CString forms, then whole
 * arrays, each calling the one below. So the '?' given for an out-of-range value reaches every
 * text form. Input runs the other way: DigitValue turns one character into 0-15, the pair readers
 * combine two digits, and the word and byte parsers pad short text with leading zeros before
 * splitting it into pairs. Only IsHexChar and IsHexPair reject a non-digit; every reader maps one
 * to 0.
 */
#include "common/CommonHex.h"

#include "platform/TextRead.h"

namespace {

int DigitValue(int ch) {
    // Folding lower case first lets 'a'-'f' share the 'A'-'F' branch, e.g. 'c' becomes 'C', value
    // 12; 'g', a blank or any other character gives 0.
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return 0;
}

CString PadLeft(const CString& szText, int nWidth) {
    CString szOut;
    // Zeros are only prepended: "7F" at width 4 becomes "007F", and text already nWidth long or
    // longer comes back unchanged.
    for (int i = szText.GetLength(); i < nWidth; i++) szOut += u'0';
    return szOut + szText;
}

}  // namespace

char NibbleToHexChar(int nValue) {
    if (nValue < 0 || nValue > 15) return '?';
    // For example 11 gives 'A' + 1, which is 'B'.
    return static_cast<char>(nValue < 10 ? '0' + nValue : 'A' + nValue - 10);
}

WCHAR NibbleToHexWChar(int nValue) { return static_cast<WCHAR>(static_cast<unsigned char>(NibbleToHexChar(nValue))); }

void ByteToHexChars(int nValue, char* pchHigh, char* pchLow) {
    BOOL bFits = nValue >= 0 && nValue <= 255;
    if (pchHigh != nullptr) *pchHigh = bFits ? NibbleToHexChar(nValue >> 4) : '?';
    if (pchLow != nullptr) *pchLow = bFits ? NibbleToHexChar(nValue & 0x0F) : '?';
}

void ByteToHexText(int nValue, CString& szOut) {
    char chHigh = '?', chLow = '?';
    ByteToHexChars(nValue, &chHigh, &chLow);
    szOut.Empty();
    szOut += static_cast<WCHAR>(chHigh);
    szOut += static_cast<WCHAR>(chLow);
}

CString ByteToHexStr(int nValue) {
    CString szOut;
    ByteToHexText(nValue, szOut);
    return szOut;
}

CString IntArrayToHexText(const int* pnValues, int nCount) {
    if (pnValues == nullptr) return CString(u"??");
    CString szOut;
    for (int i = 0; i < nCount; i++) szOut += ByteToHexStr(pnValues[i]) + u' ';
    return szOut;
}

CString ByteArrayToHexText(const BYTE* pData, int nCount) {
    if (pData == nullptr) return CString(u"??");
    CString szOut;
    for (int i = 0; i < nCount; i++) szOut += ByteToHexStr(pData[i]) + u' ';
    return szOut;
}

CString BytesToHexText(const BYTE* pData, int nCount, BOOL bWithChar) {
    CString szOut;
    if (pData == nullptr) return szOut;
    for (int i = 0; i < nCount; i++) {
        szOut += ByteToHexStr(pData[i]);
        if (bWithChar) {
            szOut += u'[';
            szOut += PrintableChar(pData[i]);
            szOut += u']';
        }
        szOut += u' ';
    }
    return szOut;
}

// The range includes 127; every other value, control characters included, shows as a blank.
WCHAR PrintableChar(BYTE nValue) { return nValue >= 32 && nValue <= 127 ? static_cast<WCHAR>(nValue) : u' '; }

BYTE HexCharToValue(char ch) { return static_cast<BYTE>(DigitValue(static_cast<unsigned char>(ch))); }

BYTE HexWCharToValue(WCHAR ch) { return static_cast<BYTE>(ch < 0x80 ? DigitValue(ch) : 0); }

int HexCharsToByte(char chHigh, char chLow) {
    // A blank reads as '0', so " 5" gives 0x05.
    if (chHigh == ' ') chHigh = '0';
    if (chLow == ' ') chLow = '0';
    return HexCharToValue(chHigh) * 16 + HexCharToValue(chLow);
}

int HexWCharsToByte(WCHAR chHigh, WCHAR chLow) {
    if (chHigh == u' ') chHigh = u'0';
    if (chLow == u' ') chLow = u'0';
    return HexWCharToValue(chHigh) * 16 + HexWCharToValue(chLow);
}

int HexCharsToInt(char chHigh, char chLow) {
    // The digits follow a "0x" prefix and are read in base 16, so only the leading hex digits
    // count: '7','G' gives 7.
    const char szText[] = {'0', 'x', chHigh, chLow, 0};
    return static_cast<int>(StrToL(szText, nullptr, 16));
}

BOOL ParseHexWord(CString szText, int* pnHigh, int* pnLow) {
    // Text longer than four characters fails rather than being cut; padding turns "1F" into
    // "001F", high 0, low 0x1F.
    if (szText.IsEmpty() || szText.GetLength() > 4) return FALSE;
    CString szWord = PadLeft(szText, 4);
    // A lower-case 'x' already reads as 0 through DigitValue, so "0X1F" and "0x1F" both give high
    // 0, low 0x1F.
    szWord.Replace(u'X', u'0');
    if (pnHigh != nullptr) *pnHigh = HexWCharsToByte(szWord[0], szWord[1]);
    if (pnLow != nullptr) *pnLow = HexWCharsToByte(szWord[2], szWord[3]);
    return TRUE;
}

int ParseHexWordValue(CString szText) {
    int nHigh = 0, nLow = 0;
    if (!ParseHexWord(szText, &nHigh, &nLow)) return -1;
    // The result lies in 0-65535, so -1 cannot be mistaken for a parsed word.
    return nHigh * 256 + nLow;
}

int ParseHexByte(CString szText) {
    // For example "A" is padded to "0A" and gives 10.
    if (szText.IsEmpty() || szText.GetLength() > 2) return -1;
    CString szByte = PadLeft(szText, 2);
    return HexWCharsToByte(szByte[0], szByte[1]);
}

BOOL IsHexChar(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f'); }

BOOL IsHexPair(char chHigh, char chLow) { return IsHexChar(chHigh) && IsHexChar(chLow); }
