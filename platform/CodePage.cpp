/*
 * Converts between UTF-16 and UTF-8 or the two single-byte Windows pages, following the Windows
 * calling conventions. Each single-byte page is a 128-entry table for bytes 0x80-0xFF; bytes below
 * 0x80 pass through as ASCII. HighTable picks the table, resolving CP_ACP through GetACP, and
 * returns null for any other page; the conversion calls report that as ERROR_INVALID_PARAMETER.
 * UTF-8 goes through the Utf8 helpers instead. Every failure sets the thread's last error and
 * returns 0.
 */
#include "platform/CodePage.h"

#include "platform/LastError.h"
#include "platform/Utf8.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Upper halves (0x80-0xFF); bytes Windows leaves unassigned map to the C1 control of
// the same value, as MultiByteToWideChar does without MB_ERR_INVALID_CHARS.
const WCHAR s_Cp1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

const WCHAR s_Cp1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// CP_ACP is resolved first, so the system page and its explicit number select the same table.
const WCHAR* HighTable(UINT nCodePage) {
    if (nCodePage == CP_ACP) nCodePage = GetACP();
    if (nCodePage == CP_1250) return s_Cp1250High;
    if (nCodePage == CP_1252) return s_Cp1252High;
    return nullptr;
}

// Failures leave their reason as the thread's last error, as the system calls do.
int Fail(DWORD dwError) {
    // Returning 0 lets callers write return Fail(...) and give the Windows failure value in one
    // step.
    SetLastError(dwError);
    return 0;
}

}  // namespace

UINT GetACP() {
    // Read once on the first call and cached in a function-local static, so later changes to the
    // environment have no effect. Any value other than exactly "1252", including no value, gives
    // 1250.
    static const UINT s_nAcp = [] {
        const char* szEnv = std::getenv("TAVELIN_ACP");
        if (szEnv != nullptr && std::strcmp(szEnv, "1252") == 0) return static_cast<UINT>(CP_1252);
        return static_cast<UINT>(CP_1250);
    }();
    return s_nAcp;
}

WCHAR AnsiByteToWide(UINT nCodePage, BYTE nByte) {
    const WCHAR* pTable = HighTable(nCodePage);
    // Every page is ASCII below 0x80; for a page with no table, the byte is widened unchanged.
    if (nByte < 0x80 || pTable == nullptr) return nByte;
    return pTable[nByte - 0x80];
}

// pnByte must be valid; it is written only when the call returns TRUE.
BOOL WideToAnsiByte(UINT nCodePage, WCHAR ch, BYTE* pnByte) {
    if (ch < 0x80) {
        *pnByte = static_cast<BYTE>(ch);
        return TRUE;
    }
    const WCHAR* pTable = HighTable(nCodePage);
    if (pTable == nullptr) return FALSE;
    // Reverse lookup by linear search over the 128 entries; the index found plus 0x80 is the byte,
    // so entry 0 gives 0x80.
    for (int i = 0; i < 128; i++) {
        if (pTable[i] == ch) {
            *pnByte = static_cast<BYTE>(0x80 + i);
            return TRUE;
        }
    }
    return FALSE;
}

int MultiByteToWideChar(UINT nCodePage, DWORD dwFlags, const char* szSrc, int nSrcLen, WCHAR* szDst, int nDstLen) {
    // A length of 0 is rejected instead of converting nothing, so a return of 0 always means
    // failure.
    if (szSrc == nullptr || nSrcLen == 0 || nSrcLen < -1 || nDstLen < 0) return Fail(ERROR_INVALID_PARAMETER);
    // With -1 the terminating zero is counted and converted: "ab" gives nLen 3 and three wide
    // units, the last one zero.
    size_t nLen = nSrcLen == -1 ? std::strlen(szSrc) + 1 : static_cast<size_t>(nSrcLen);
    if (nCodePage == CP_UTF8) {
        // The whole input is converted before the size is known, so a size query costs a full
        // conversion.
        std::u16string szOut = Utf8ToUtf16(std::string_view(szSrc, nLen));
        // A destination size of 0 is a size query: szDst is not touched and may be null.
        if (nDstLen == 0) return static_cast<int>(szOut.size());
        if (szOut.size() > static_cast<size_t>(nDstLen)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(szDst, szOut.data(), szOut.size() * sizeof(WCHAR));
        return static_cast<int>(szOut.size());
    }
    if (HighTable(nCodePage) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    (void)dwFlags;  // every byte of both pages maps, so no byte is ever invalid
    // A single-byte page maps one byte to one unit, so the size needed equals the input length.
    if (nDstLen == 0) return static_cast<int>(nLen);
    if (nLen > static_cast<size_t>(nDstLen)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < nLen; i++) szDst[i] = AnsiByteToWide(nCodePage, static_cast<BYTE>(szSrc[i]));
    return static_cast<int>(nLen);
}

int WideCharToMultiByte(UINT nCodePage, DWORD dwFlags, const WCHAR* szSrc, int nSrcLen, char* szDst, int nDstLen,
                        const char* szDefaultChar, BOOL* pbUsedDefaultChar) {
    (void)dwFlags;
    // Cleared before the argument checks, so the flag reads FALSE after any failure.
    if (pbUsedDefaultChar != nullptr) *pbUsedDefaultChar = FALSE;
    if (szSrc == nullptr || nSrcLen == 0 || nSrcLen < -1 || nDstLen < 0) return Fail(ERROR_INVALID_PARAMETER);
    size_t nLen = static_cast<size_t>(nSrcLen);
    // Counts char16_t units up to the zero and includes it, as in the narrow direction.
    if (nSrcLen == -1) nLen = std::char_traits<char16_t>::length(szSrc) + 1;
    if (nCodePage == CP_UTF8) {
        // The UTF-8 path ignores szDefaultChar and never sets the used-default flag.
        std::string szOut = Utf16ToUtf8(std::u16string_view(szSrc, nLen));
        if (nDstLen == 0) return static_cast<int>(szOut.size());
        if (szOut.size() > static_cast<size_t>(nDstLen)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(szDst, szOut.data(), szOut.size());
        return static_cast<int>(szOut.size());
    }
    if (HighTable(nCodePage) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (nDstLen == 0) return static_cast<int>(nLen);
    if (nLen > static_cast<size_t>(nDstLen)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Only the first byte of szDefaultChar is used.
    char chDefault = szDefaultChar != nullptr ? *szDefaultChar : '?';
    // Each UTF-16 unit becomes exactly one byte. A unit with no byte in the page, including each
    // half of a surrogate pair, becomes the default character and raises the flag.
    for (size_t i = 0; i < nLen; i++) {
        BYTE nByte = 0;
        if (WideToAnsiByte(nCodePage, szSrc[i], &nByte)) {
            szDst[i] = static_cast<char>(nByte);
        } else {
            szDst[i] = chDefault;
            if (pbUsedDefaultChar != nullptr) *pbUsedDefaultChar = TRUE;
        }
    }
    return static_cast<int>(nLen);
}
