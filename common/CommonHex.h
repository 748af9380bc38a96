#pragma once
// Hexadecimal text for bytes and back. Output is upper case, with '?' for a digit and
// "??" for a byte that does not fit. The digit readers take either case and count any
// other character as 0; the two-character readers take a blank as '0'.

#include "platform/CString.h"
#include "platform/Types.h"

// Output.
char NibbleToHexChar(int nValue);
WCHAR NibbleToHexWChar(int nValue);
void ByteToHexChars(int nValue, char* pchHigh, char* pchLow);
void ByteToHexText(int nValue, CString& szOut);
CString ByteToHexStr(int nValue);
// Each element as its two digits and a blank ("0A FF ?? "); "??" for a null array.
CString IntArrayToHexText(const int* pnValues, int nCount);
CString ByteArrayToHexText(const BYTE* pData, int nCount);
// Each byte as its two digits, with bWithChar its printable form in brackets ("41[A] ").
CString BytesToHexText(const BYTE* pData, int nCount, BOOL bWithChar);
WCHAR PrintableChar(BYTE nValue);

// Input.
BYTE HexCharToValue(char ch);
BYTE HexWCharToValue(WCHAR ch);
int HexCharsToByte(char chHigh, char chLow);
int HexWCharsToByte(WCHAR chHigh, WCHAR chLow);
// strtol of "0x" and the two characters: the value of the leading digits.
int HexCharsToInt(char chHigh, char chLow);
// Up to four digits, padded on the left with '0'; an upper-case 'X' counts as '0'.
BOOL ParseHexWord(CString szText, int* pnHigh, int* pnLow);
int ParseHexWordValue(CString szText);
int ParseHexByte(CString szText);

// Strict forms for text from outside: '0'-'9', 'A'-'F' and 'a'-'f' only.
BOOL IsHexChar(char ch);
BOOL IsHexPair(char chHigh, char chLow);
