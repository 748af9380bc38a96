#pragma once
// Byte sums and checksums. Bytes count as 0-255; a sum given as an int is taken modulo
// 256 into 0-255, negative sums too.
// Complement checksum: 0xFF - sum (a block with it sums to 0xFF); the converter's frames.
// Two's-complement checksum: 0x100 - sum (a block with it sums to 0); Intel-HEX rows.

#include "platform/CString.h"
#include "platform/Types.h"

BYTE SumToByte(int nSum);
BYTE GetComplementChecksum(int nSum);
BYTE GetTwoComplementChecksum(int nSum);
BYTE GetDataComplementChecksum(const BYTE* pData, int nStart, int nCount);
BYTE GetDataTwoComplementChecksum(const BYTE* pData, int nStart, int nCount);
BYTE GetDataByteSum(const BYTE* pData, int nStart, int nCount);
BOOL CheckComplementChecksum(const BYTE* pData, int nStart, int nCount);
BOOL CheckTwoComplementChecksum(const BYTE* pData, int nStart, int nCount);

// "%02X" of the sum of the first nCount bytes into szBuffer (room for ten characters);
// returns the characters written.
int GetByteSumHex(const char* szText, int nCount, char* szBuffer);

// Two's-complement checksum of the hexadecimal pairs of a text from nStart (an odd last
// digit is not counted); with bAppend its two digits are appended. *pnLength receives the
// text's length afterwards. An Intel-HEX row read from 1 with its own checksum gives 0.
BYTE GetHexTextChecksum(CString* pszText, int nStart, int* pnLength, BOOL bAppend);
// The same on a terminated narrow text in a buffer of nBufferSize bytes; the digits are
// appended only when they and the terminator fit.
BYTE GetHexBufChecksum(char* szText, int nStart, int nBufferSize, int* pnLength, BOOL bAppend);
