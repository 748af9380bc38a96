/*
 * Converts text between wide characters and bytes in the system's ANSI code page, UTF-8 and
 * Windows-1250, and also offers letter case, accent removal and a number text. WideToBytes and
 * BytesToWide measure the result with a first conversion call and convert in a second.
 * AnsiToUnicode and UnicodeToAnsi return buffers from CoTaskMemAlloc, which their callers free
 * with CoTaskMemFree, while the *Alloc pair uses malloc, freed with free. The Windows-1250
 * variants convert through the ANSI page and then, position by position, put the Windows-1250 form
 * in place of each listed letter.
 */
#include "common/CommonText.h"

#include "platform/CharCase.h"
#include "platform/CodePage.h"
#include "platform/LastError.h"
#include "platform/Memory.h"

#include <cstdlib>
#include <cstring>

namespace {

// The Czech, Slovak and German letters whose Windows-1250 bytes are put in place whatever
// the system code page says.
const WCHAR s_szCp1250Letters[] = u"ŠŤŽšťžĽľŔÁÄĹČÉËĚÍĎŇÓÖŘŮÚÜÝŕáäĺčéëěíďňóöřůúüý";

BOOL IsCp1250Letter(WCHAR ch) {
    if (ch == 0) return FALSE;
    for (const WCHAR* p = s_szCp1250Letters; *p != 0; p++) {
        if (*p == ch) return TRUE;
    }
    return FALSE;
}

// With −1 as the length, the size includes the terminator, so 1 means an empty text and 0 a
// failure; both give an empty result. For "ab" the size is 3, the buffer holds 2, and
// ReleaseBuffer drops the terminator from the count written.
CStringA WideToBytes(UINT nCodePage, const CString& szText) {
    int nSize = WideCharToMultiByte(nCodePage, 0, szText.GetString(), -1, nullptr, 0, nullptr, nullptr);
    if (nSize <= 1) return CStringA();
    CStringA szOut;
    char* pBuf = szOut.GetBuffer(nSize - 1);
    int nDone = WideCharToMultiByte(nCodePage, 0, szText.GetString(), -1, pBuf, nSize, nullptr, nullptr);
    szOut.ReleaseBuffer(nDone > 0 ? nDone - 1 : 0);
    return szOut;
}

CString BytesToWide(UINT nCodePage, const CStringA& szBytes) {
    int nSize = MultiByteToWideChar(nCodePage, 0, szBytes.GetString(), -1, nullptr, 0);
    if (nSize <= 1) return CString();
    CString szOut;
    WCHAR* pBuf = szOut.GetBuffer(nSize - 1);
    int nDone = MultiByteToWideChar(nCodePage, 0, szBytes.GetString(), -1, pBuf, nSize);
    szOut.ReleaseBuffer(nDone > 0 ? nDone - 1 : 0);
    return szOut;
}

// Accented letters and their base letters, position for position.
const WCHAR s_szAccented[] = u"ÁÄÉËĚÍÏÓÖÚÜŮÝŸáäéëěíïóöúüůýÿČčĎďĹĽĺľŇňŔŘŕřŠšŤťŽž";
const WCHAR s_szBase[] = u"AAEEEIIOOUUUYYaaeeeiioouuuyyCcDdLLllNnRRrrSsTtZz";
// The two tables must match position for position, because BaseLetter reads s_szBase at the index
// where it finds the letter.
static_assert(sizeof(s_szAccented) == sizeof(s_szBase));

// The first match wins; any character not listed comes back unchanged.
WCHAR BaseLetter(WCHAR ch) {
    for (size_t i = 0; s_szAccented[i] != 0; i++) {
        if (s_szAccented[i] == ch) return s_szBase[i];
    }
    return ch;
}

}  // namespace

// The output is nulled first, so every failure leaves it null. A null input is a success with a
// null output, which callers test for. n counts the terminator, so the terminator is converted
// too.
HRESULT AnsiToUnicode(const char* szText, WCHAR** ppOut) {
    ASSERT(ppOut != nullptr);
    if (ppOut == nullptr) return E_POINTER;
    *ppOut = nullptr;
    if (szText == nullptr) return S_OK;
    int n = static_cast<int>(std::strlen(szText)) + 1;
    WCHAR* pOut = static_cast<WCHAR*>(CoTaskMemAlloc(static_cast<SIZE_T>(n) * sizeof(WCHAR)));
    if (pOut == nullptr) return E_OUTOFMEMORY;
    if (MultiByteToWideChar(CP_ACP, 0, szText, n, pOut, n) == 0) {
        DWORD dwError = GetLastError();
        CoTaskMemFree(pOut);
        // If the failed call left no error code, ERROR_INVALID_PARAMETER is used so the result
        // still reads as a failure.
        return HRESULT_FROM_WIN32(dwError != ERROR_SUCCESS ? dwError : static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    *ppOut = pOut;
    return S_OK;
}

HRESULT UnicodeToAnsi(const WCHAR* szText, char** ppOut) {
    ASSERT(ppOut != nullptr);
    if (ppOut == nullptr) return E_POINTER;
    *ppOut = nullptr;
    if (szText == nullptr) return S_OK;
    int n = static_cast<int>(WideLength(szText)) + 1;
    // Twice the characters: room for a double-byte code page.
    int nBytes = 2 * n;
    char* pOut = static_cast<char*>(CoTaskMemAlloc(static_cast<SIZE_T>(nBytes)));
    if (pOut == nullptr) return E_OUTOFMEMORY;
    if (WideCharToMultiByte(CP_ACP, 0, szText, n, pOut, nBytes, nullptr, nullptr) == 0) {
        DWORD dwError = GetLastError();
        CoTaskMemFree(pOut);
        return HRESULT_FROM_WIN32(dwError != ERROR_SUCCESS ? dwError : static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    *ppOut = pOut;
    return S_OK;
}

CString AnsiToCString(const char* szText) {
    if (szText == nullptr) return CString();
    WCHAR* pWide = nullptr;
    if (FAILED(AnsiToUnicode(szText, &pWide)) || pWide == nullptr) return CString();
    CString szOut(pWide);
    CoTaskMemFree(pWide);
    return szOut;
}

CString AnsiCp1250ToCString(const char* szText) {
    if (szText == nullptr) return CString();
    WCHAR* pWide = nullptr;
    if (FAILED(AnsiToUnicode(szText, &pWide)) || pWide == nullptr) return CString();
    // Position for position, which holds for the single-byte pages.
    size_t nWide = WideLength(pWide);
    size_t nLen = std::strlen(szText);
    for (size_t i = 0; i < nLen && i < nWide; i++) {
        // Each byte is read again as Windows-1250 and replaces the ANSI result only when it gives
        // one of the listed letters; other characters keep the system page's reading.
        WCHAR ch = AnsiByteToWide(CP_1250, static_cast<BYTE>(szText[i]));
        if (IsCp1250Letter(ch)) pWide[i] = ch;
    }
    CString szOut(pWide);
    CoTaskMemFree(pWide);
    return szOut;
}

char* UnicodeToAnsiText(const WCHAR* szText) {
    if (szText == nullptr) return nullptr;
    char* pOut = nullptr;
    if (FAILED(UnicodeToAnsi(szText, &pOut))) return nullptr;
    return pOut;
}

// Each listed letter's byte is replaced by its Windows-1250 byte, at the same index as the wide
// character. *pnLength gets the byte count without the terminator. The caller frees the buffer
// with CoTaskMemFree.
char* UnicodeToAnsiCp1250(const WCHAR* szText, int* pnLength) {
    if (szText == nullptr) return nullptr;
    char* pOut = nullptr;
    HRESULT hr = UnicodeToAnsi(szText, &pOut);
    ASSERT(SUCCEEDED(hr) && pOut != nullptr);
    if (FAILED(hr) || pOut == nullptr) return nullptr;
    size_t nLen = std::strlen(pOut);
    for (size_t i = 0; i < nLen && szText[i] != 0; i++) {
        BYTE nByte = 0;
        if (IsCp1250Letter(szText[i]) && WideToAnsiByte(CP_1250, szText[i], &nByte)) pOut[i] = static_cast<char>(nByte);
    }
    if (pnLength != nullptr) *pnLength = static_cast<int>(nLen);
    return pOut;
}

void ConvertTextNoOp(const void* pSrc, void* pDst) {
    (void)pSrc;
    (void)pDst;
}

CStringA CStringToUtf8(const CString& szText) { return WideToBytes(CP_UTF8, szText); }

CString Utf8ToCString(const CStringA& szUtf8) { return BytesToWide(CP_UTF8, szUtf8); }

CStringA CStringToAnsi(const CString& szText) { return WideToBytes(CP_ACP, szText); }

CString AnsiStringToCString(const CStringA& szAnsi) { return BytesToWide(CP_ACP, szAnsi); }

// n counts the terminator and the buffer has one byte more; *pnBytes gets the bytes written,
// terminator included. The caller frees the text with free.
BOOL WideToUtf8Alloc(const WCHAR* szText, char** ppOut, int* pnBytes) {
    ASSERT(szText != nullptr && ppOut != nullptr);
    if (szText == nullptr || ppOut == nullptr) return FALSE;
    *ppOut = nullptr;
    int n = WideCharToMultiByte(CP_UTF8, 0, szText, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return FALSE;
    char* pOut = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (pOut == nullptr) return FALSE;
    int nDone = WideCharToMultiByte(CP_UTF8, 0, szText, -1, pOut, n + 1, nullptr, nullptr);
    if (nDone <= 0) {
        std::free(pOut);
        return FALSE;
    }
    *ppOut = pOut;
    if (pnBytes != nullptr) *pnBytes = nDone;
    return TRUE;
}

BOOL Utf8ToWideAlloc(const char* szUtf8, WCHAR** ppOut, int* pnBytes) {
    ASSERT(szUtf8 != nullptr && ppOut != nullptr);
    if (szUtf8 == nullptr || ppOut == nullptr) return FALSE;
    *ppOut = nullptr;
    int n = MultiByteToWideChar(CP_UTF8, 0, szUtf8, -1, nullptr, 0);
    if (n <= 0) return FALSE;
    // The buffer holds n + 1 wide characters, 2·n + 2 bytes. *pnBytes gets the bytes written,
    // terminator included: "ab" gives 6.
    WCHAR* pOut = static_cast<WCHAR*>(std::malloc(2 * static_cast<size_t>(n) + 2));
    if (pOut == nullptr) return FALSE;
    int nDone = MultiByteToWideChar(CP_UTF8, 0, szUtf8, -1, pOut, n + 1);
    if (nDone <= 0) {
        std::free(pOut);
        return FALSE;
    }
    *ppOut = pOut;
    if (pnBytes != nullptr) *pnBytes = nDone * 2;
    return TRUE;
}

// These lengths count the terminator: an empty text gives 1 and "ab" gives 3; 0 means the
// conversion failed.
int GetUtf8Length(const CString& szText) {
    return WideCharToMultiByte(CP_UTF8, 0, szText.GetString(), -1, nullptr, 0, nullptr, nullptr);
}

int GetUtf8WideLength(const CStringA& szUtf8) {
    return MultiByteToWideChar(CP_UTF8, 0, szUtf8.GetString(), -1, nullptr, 0);
}

int GetAnsiLength(const CString& szText) {
    return WideCharToMultiByte(CP_ACP, 0, szText.GetString(), -1, nullptr, 0, nullptr, nullptr);
}

int GetAnsiWideLength(const CStringA& szAnsi) {
    return MultiByteToWideChar(CP_ACP, 0, szAnsi.GetString(), -1, nullptr, 0);
}

int RemoveDiacritics(WCHAR* szText) {
    if (szText == nullptr) return 0;
    int n = 0;
    for (; szText[n] != 0; n++) szText[n] = BaseLetter(szText[n]);
    return n;
}

void RemoveDiacritics(CString* pszText) {
    if (pszText == nullptr) return;
    // Up to the first zero, as the in-place form sees the text.
    CString szCopy(pszText->GetString());
    RemoveDiacritics(szCopy.GetBuffer());
    szCopy.ReleaseBuffer();
    *pszText = szCopy;
}

int StrToLower(WCHAR* szText) {
    if (szText == nullptr) return 0;
    int n = 0;
    for (; szText[n] != 0; n++) szText[n] = WideToLower(szText[n]);
    return n;
}

int StrToUpper(WCHAR* szText) {
    if (szText == nullptr) return 0;
    int n = 0;
    for (; szText[n] != 0; n++) szText[n] = WideToUpper(szText[n]);
    return n;
}

// Changes the caller's text in place and returns a copy of it.
CString CStringToLower(CString& szText) {
    szText.MakeLower();
    return szText;
}

CString CStringToUpper(CString& szText) {
    szText.MakeUpper();
    return szText;
}

CString IntToStr(int nValue) {
    CString szOut;
    szOut.Format(u"%i", nValue);
    return szOut;
}
