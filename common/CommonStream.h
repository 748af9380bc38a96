#pragma once
// Number texts in bytes (std::string), formatted and read through string streams: decimal
// and lower-case hexadecimal texts, zero-filled to a width (a longer text stays whole),
// 16-bit two's-complement variants, a bit test, part of a text and its first character.
// Floats are truncated toward zero to an int; beyond the int range they give its nearest
// limit, NaN gives 0.

#include "platform/Types.h"

#include <string>

// x truncated toward zero for x >= 0, x - 1 truncated for x < 0: -2.5 and -2.0 both give -3.
int DoubleToIntDown(double x);

// Blanks, a sign, decimal digits up to the first other character; 0 without digits, the
// nearest int limit beyond the range.
int DecTextToInt(const std::string& szText);
// Bit nBit (a negative one is bit 0) of the truncated value; bit 31 and above are FALSE.
BOOL IsBitSet(float fValue, int nBit);
// Hexadecimal of the value; a negative one shows its eight 32-bit digits.
std::string DecTextToHexText(const std::string& szText, int nWidth);
std::string IntToHexText(float fValue, int nWidth);
// As above, with a negative value raised by 0x10000 first (-1 gives ffff).
std::string DecTextToHex16Text(const std::string& szText, int nWidth);
std::string IntToHex16Text(float fValue, int nWidth);
// Blanks, a sign, hexadecimal digits of either case up to the first other character (a
// leading "0x" is taken); a minus negates modulo 2^32, the 32 bits come back as an int.
// 0 without digits; more than 32 bits of digits give ffffffff.
int HexTextToInt(const std::string& szText);
// HexTextToInt lowered by 0x10000 for 0x8000 and above ("8000" gives -32768).
int HexTextToInt16(const std::string& szText);
// Blanks, then a decimal number with sign, point and exponent; 0 without one, and the
// float's infinity beyond its range.
float TextToFloat(const std::string& szText);
// Up to nCount characters from nStart; empty for a negative argument or a start past the end.
std::string SubText(const std::string& szText, int nStart, int nCount);
// The first character as a signed 8-bit value; 0 for an empty text.
int FirstChar(const std::string& szText);

// Runs the conversions above over fixed samples, keeping the results to itself.
void RunNumberTextSamples();
