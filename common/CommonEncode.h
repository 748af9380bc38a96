#pragma once
// Numbers in their bit-level forms: two's-complement fields, the 16-bit float word
// (4-bit signed exponent, 12-bit mantissa: value = m * 2^e, 0 to 524160), powers, the bytes
// of a value, and bit texts of '0' and '1' (most significant first; the set-bit searches
// also count 'A' as set).

#include "platform/Types.h"

// Fields to signed values; values above the field are not masked (NibbleToSigned(200) 184).
int NibbleToSigned(BYTE v);
int ByteToSigned(BYTE v);
int WordToSigned(unsigned int v);
LONGLONG DwordToSigned(DWORD v);
// Signed values to fields: a negative v plus the field's range, else v as the table says
// (SignedToNibble and SignedToByte keep the low byte, SignedToWord all of v,
// SignedToDword the low 32 bits).
unsigned int SignedToNibble(int v);
unsigned int SignedToByte(int v);
unsigned int SignedToWord(int v);
ULONGLONG SignedToDword(LONGLONG v);
// v for 0-14, -1 for 15 and above.
int NibbleOrNone(BYTE v);

// x rounded half away from zero to a multiple of 1 / steps (whole numbers for steps <= 1).
double RoundToFraction(double x, int nSteps);
double PowerOfTwo(int n);
double IntPower(int nBase, int n);
// -1.0 for a word outside 0-0xFFFF.
double Float16ToDouble(int nWord);
// The word for x (0 for a negative x, out-parameters then untouched); pMantissa and
// pExponent may be null.
int DoubleToFloat16(double x, int* pMantissa, int* pExponent);

// The bytes of a value, highest first; every pointer is required.
void SplitDword(DWORD v, BYTE* pB3, BYTE* pB2, BYTE* pB1, BYTE* pB0);
void Split24Bits(DWORD v, BYTE* pB2, BYTE* pB1, BYTE* pB0);
void SplitWord(WORD v, BYTE* pHigh, BYTE* pLow);
// Index 0 or 1 replaces that byte of a word (bits 16-31 end cleared); other indexes do nothing.
void SetWordByte(int* pValue, BYTE b, int nIndex);
// Index 0-3 replaces that byte, the others kept; other indexes do nothing.
void SetDwordByte(int* pValue, BYTE b, int nIndex);

// The eight bits of value into characters 8-15 (bLowByte) or 0-7 of a 16-bit text, with a
// terminator at 16; the buffer holds at least 17 characters. A null buffer does nothing.
void ByteToBinaryText(BYTE value, BOOL bLowByte, LPWSTR szBits);
// The byte in characters 8-15 (bLowByte) or 0-7; any character but '1' is a 0 bit. A null
// text or one shorter than 16 characters gives 0.
BYTE BinaryTextToByte(LPCWSTR szBits, BOOL bLowByte);
// Bit numbers count from the last character; -1 when no bit is set.
int GetLowestSetBit(LPCWSTR szBits);
int GetHighestSetBit(LPCWSTR szBits);
// Every character becomes '0', the one of bit nBit '1' (all '0' when nBit is outside).
void SetSingleBitText(LPWSTR szBits, int nBit);
