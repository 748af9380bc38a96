#pragma once
// Number readers with the C run time's rules, over wide and narrow text:
// _wtoi (blanks, sign, decimal digits up to the first other character, 0 when none),
// WcsToL/StrToL (strtol: base 0 takes 0x hexadecimal and a leading 0 octal), WcsToUL
// (strtoul: a minus sign negates modulo 2^32), and ScanW/ScanA, a small scanf for the
// conversions the program reads with: %d %i %u %x %X %o (with width, e.g. %02X, and the
// sizes h, l, ll and I64), %c, %s, %%, literal characters and blanks. Scan returns the
// number of fields stored, or -1 (EOF) when the input ends before the first conversion.
// Every number whose digits do not fit its target gives the nearest limit of that target
// (%d and %i of an int: INT_MIN or INT_MAX; %u %x %o of an unsigned int: UINT_MAX), never
// its low bits, so a caller's range check sees it as too large.

#include "platform/Types.h"

int _wtoi(LPCWSTR sz);
LONG _wtol(LPCWSTR sz);
double _wtof(LPCWSTR sz);
// strtod in the "C" locale: '.' is the decimal point whatever LC_NUMERIC says (_wtof reads so too).
double StrToD(const char* sz, const char** pEnd);
LONG WcsToL(LPCWSTR sz, LPCWSTR* pEnd, int nBase);
DWORD WcsToUL(LPCWSTR sz, LPCWSTR* pEnd, int nBase);
LONG StrToL(const char* sz, const char** pEnd, int nBase);

int ScanW(LPCWSTR szText, LPCWSTR szFormat, ...);
int ScanA(const char* szText, const char* szFormat, ...);
