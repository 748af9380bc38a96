#pragma once
// Conversions between wide text and bytes (the ANSI code page and UTF-8), the lengths they
// need, diacritics removal, case changes and integer text. The program keeps its text wide
// and turns it into bytes only at its edges; these are the conversions it uses there.
//
// Buffers: the "Ansi"/"Unicode" pointer functions return COM task memory (CoTaskMemFree),
// WideToUtf8Alloc/Utf8ToWideAlloc heap memory (free). Lengths count the terminator and are
// 0 when the conversion fails. Malformed UTF-8 becomes U+FFFD per bad sequence and a lone
// surrogate becomes U+FFFD in UTF-8.

#include "platform/CString.h"
#include "platform/Types.h"

// Conversions with COM task memory.
HRESULT AnsiToUnicode(const char* szText, WCHAR** ppOut);
HRESULT UnicodeToAnsi(const WCHAR* szText, char** ppOut);
CString AnsiToCString(const char* szText);
// As AnsiToCString, but the 44 Czech, Slovak and German letters of Windows-1250 come out
// right whatever the system code page is.
CString AnsiCp1250ToCString(const char* szText);
char* UnicodeToAnsiText(const WCHAR* szText);
char* UnicodeToAnsiCp1250(const WCHAR* szText, int* pnLength);
void ConvertTextNoOp(const void* pSrc, void* pDst);

// Conversions with framework strings.
CStringA CStringToUtf8(const CString& szText);
CString Utf8ToCString(const CStringA& szUtf8);
CStringA CStringToAnsi(const CString& szText);
CString AnsiStringToCString(const CStringA& szAnsi);

// Conversions with heap buffers; *pnBytes counts the terminator (two bytes per wide unit).
BOOL WideToUtf8Alloc(const WCHAR* szText, char** ppOut, int* pnBytes);
BOOL Utf8ToWideAlloc(const char* szUtf8, WCHAR** ppOut, int* pnBytes);

// Lengths of the converted forms, terminator included.
int GetUtf8Length(const CString& szText);
int GetUtf8WideLength(const CStringA& szUtf8);
int GetAnsiLength(const CString& szText);
int GetAnsiWideLength(const CStringA& szAnsi);

// Letters and case.
int RemoveDiacritics(WCHAR* szText);
void RemoveDiacritics(CString* pszText);
int StrToLower(WCHAR* szText);
int StrToUpper(WCHAR* szText);
CString CStringToLower(CString& szText);
CString CStringToUpper(CString& szText);

CString IntToStr(int nValue);
