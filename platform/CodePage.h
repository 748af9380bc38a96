#pragma once
// The ANSI code pages the program meets (Windows-1250 and Windows-1252) and the two
// conversion calls over them. Our own tables: iconv refuses bytes Windows maps.

#include "platform/Types.h"

#define CP_ACP 0
#define CP_UTF8 65001
#define CP_1250 1250
#define CP_1252 1252

#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

// The system code page: 1250 unless the environment variable TAVELIN_ACP says 1252.
UINT GetACP();

// Windows semantics: a count of -1 means "up to and including the terminating zero";
// a destination size of 0 asks for the size needed. Returns the units written (or
// needed), 0 on failure (too small a buffer, bad arguments).
int MultiByteToWideChar(UINT nCodePage, DWORD dwFlags, const char* szSrc, int nSrcLen, WCHAR* szDst, int nDstLen);
int WideCharToMultiByte(UINT nCodePage, DWORD dwFlags, const WCHAR* szSrc, int nSrcLen, char* szDst, int nDstLen,
                        const char* szDefaultChar, BOOL* pbUsedDefaultChar);

// One byte of an ANSI page to its character and back ('?' style default when unmappable).
WCHAR AnsiByteToWide(UINT nCodePage, BYTE nByte);
BOOL WideToAnsiByte(UINT nCodePage, WCHAR ch, BYTE* pnByte);
