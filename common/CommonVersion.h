#pragma once
// Version numbers (major * 256 + minor, each 0-255; -1 for unknown), version bytes (major
// in the upper six bits, minor in the lower two), five-digit numbers, bit reversal and the
// DALI short-address byte (0AAAAAA1).

#include "platform/CString.h"
#include "platform/Types.h"

// "major.minor" in decimal ("1.08" is 1.8); -1 when it cannot be read or a part is over 255.
int ParseVersion(CString szText);
CString FormatVersion(int nVersion);
CString FormatVersionByte(int nValue);
CString FormatFiveDigits(int nValue);
BYTE ReverseBits(BYTE nValue);

int ShortAddrToByte(int nAddress);
int ByteToShortAddr(int nValue);
