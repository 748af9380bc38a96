/*
 * Converts between numbers and decimal, hexadecimal and floating-point texts. All stream reads and
 * writes run in the classic locale, through InStream and HexText. The 16-bit variants map negative
 * values into 0 to 65535 on the way out and back into -32768 to 32767 on the way in. TextToFloat
 * parses into a double with from_chars and then narrows it, turning out-of-range values into
 * infinities or 0. RunNumberTextSamples calls the conversions on fixed inputs and keeps no result.
 */
#include "common/CommonStream.h"

#include "common/CommonEncode.h"
#include "common/CommonMath.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace {

// Streams in the classic locale, whatever the program's own locale says about digits.
std::istringstream InStream(const std::string& szText) {
    std::istringstream xIn(szText);
    xIn.imbue(std::locale::classic());
    return xIn;
}

std::string HexText(int nValue, int nWidth) {
    std::ostringstream xOut;
    xOut.imbue(std::locale::classic());
    // The unsigned cast writes a negative value as its two's-complement digits: -1 gives
    // "ffffffff".
    xOut << std::hex << static_cast<unsigned int>(nValue);
    std::string szOut = xOut.str();
    // The width pads with leading zeros but never cuts: 69 with width 4 gives "0045", with width 0
    // just "45".
    if (nWidth > static_cast<int>(szOut.size())) szOut.insert(0, static_cast<size_t>(nWidth) - szOut.size(), '0');
    return szOut;
}

// -258 becomes 65278, which is written "fefe".
int RaiseNegative16(int nValue) { return nValue < 0 ? nValue + 0x10000 : nValue; }

float DoubleToFloat(double dValue) {
    // A finite double beyond float range becomes an infinity of its sign, since the language
    // leaves that cast undefined.
    if (std::isfinite(dValue) && std::fabs(dValue) > std::numeric_limits<float>::max()) {
        return dValue > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(dValue);
}

}  // namespace

int DoubleToIntDown(double x) { return x >= 0 ? TruncToInt(x) : TruncToInt(x - 1); }

int DecTextToInt(const std::string& szText) {
    if (szText.empty()) return 0;
    // Beyond the range the stream stores the nearest limit; without digits it stores 0.
    int nValue = 0;
    std::istringstream xIn = InStream(szText);
    // Leading digits are read and the rest ignored: "0.858" gives 0 and "05x" gives 5.
    xIn >> nValue;
    return nValue;
}

BOOL IsBitSet(float fValue, int nBit) {
    if (nBit < 0) nBit = 0;
    // The mask of bit 31 and beyond is no positive int, so those bits never test as set.
    if (nBit >= 31) return FALSE;
    return (TruncToInt(fValue) & (1 << nBit)) > 0;
}

std::string DecTextToHexText(const std::string& szText, int nWidth) { return HexText(DecTextToInt(szText), nWidth); }

std::string IntToHexText(float fValue, int nWidth) { return HexText(TruncToInt(fValue), nWidth); }

std::string DecTextToHex16Text(const std::string& szText, int nWidth) {
    return HexText(RaiseNegative16(DecTextToInt(szText)), nWidth);
}

std::string IntToHex16Text(float fValue, int nWidth) { return HexText(RaiseNegative16(TruncToInt(fValue)), nWidth); }

int HexTextToInt(const std::string& szText) {
    if (szText.empty()) return 0;
    // An unsigned read takes a minus sign and negates modulo 2^32; too many digits give
    // the largest value.
    unsigned int nValue = 0;
    std::istringstream xIn = InStream(szText);
    xIn >> std::hex >> nValue;
    return static_cast<int>(nValue);
}

int HexTextToInt16(const std::string& szText) {
    if (szText.empty()) return 0;
    int nValue = HexTextToInt(szText);
    // Values from 0x8000 up map down: "FEFE" gives -258, while "1234" stays 4660.
    return nValue >= 0x8000 ? nValue - 0x10000 : nValue;
}

float TextToFloat(const std::string& szText) {
    size_t nPos = 0;
    while (nPos < szText.size() && std::isspace(static_cast<unsigned char>(szText[nPos]))) nPos++;
    // from_chars takes no plus sign, so a leading '+' is skipped; "+-5" keeps it and reads as no
    // number.
    if (nPos < szText.size() && szText[nPos] == '+' && (nPos + 1 == szText.size() || szText[nPos + 1] != '-')) nPos++;
    const char* pBegin = szText.data() + nPos;
    const char* pEnd = szText.data() + szText.size();
    double dValue = 0;
    auto xResult = std::from_chars(pBegin, pEnd, dValue);
    // An empty or spaces-only text has no number and gives 0.
    if (xResult.ec == std::errc::invalid_argument) return 0;
    if (xResult.ec == std::errc::result_out_of_range) {
        // Too small is 0, too large the infinity of its sign.
        std::string szNumber(pBegin, xResult.ptr);
        // A negative exponent marks underflow: "1e-999" gives 0 and "-1e999" negative infinity.
        if (szNumber.find("e-") != std::string::npos || szNumber.find("E-") != std::string::npos) return 0;
        return szNumber[0] == '-' ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    return DoubleToFloat(dValue);
}

std::string SubText(const std::string& szText, int nStart, int nCount) {
    // substr cuts a count that runs past the end: start 9 with count 3 in a 10-character text
    // gives one character.
    if (nStart < 0 || nCount < 0 || nStart >= static_cast<int>(szText.size())) return std::string();
    return szText.substr(static_cast<size_t>(nStart), static_cast<size_t>(nCount));
}

// Bytes above 127 come back negative through the signed char cast.
int FirstChar(const std::string& szText) { return szText.empty() ? 0 : static_cast<signed char>(szText[0]); }

void RunNumberTextSamples() {
    // A fixed walk over the conversions, e.g. to step through in a debugger; the results
    // stay here.
    [[maybe_unused]] int nInt = 0;
    [[maybe_unused]] BOOL bSet = FALSE;
    [[maybe_unused]] std::string szText;
    [[maybe_unused]] float fValue = 0;
    for (const char* sz : {"4566", "0", "-1", "0.858", "05ahoj", "", "   "}) nInt = DecTextToInt(sz);
    const struct {
        float fValue;
        int nBit;
    } aBits[] = {{125, 1}, {0, 9}, {4, 10000}, {100, 0}, {100, 1}, {100, 2}, {-45, 8}, {127, 7}, {255, 7}};
    for (const auto& x : aBits) bSet = IsBitSet(x.fValue, x.nBit);
    const struct {
        const char* szText;
        int nWidth;
    } aHex[] = {{"45", 4}, {"45", 0}, {"45", 10}, {"-458", 3}, {"45.956", 2}, {"", 5}};
    for (const auto& x : aHex) szText = DecTextToHexText(x.szText, x.nWidth);
    szText = IntToHexText(15.89f, 5);
    szText = IntToHexText(-78, 5);
    for (const char* sz : {"FFFF", "-FFFF", "05", "AA", "FF.EE", "ABCD", "1234", "-258"}) nInt = HexTextToInt(sz);
    unsigned int nWord = SignedToWord(-258);
    szText = IntToHexText(static_cast<float>(nWord), 5);
    std::string szHex16 = IntToHex16Text(-258, 6);
    nInt = HexTextToInt(szHex16);
    nInt = WordToSigned(static_cast<unsigned int>(nInt));
    nInt = HexTextToInt16(szHex16);
    nInt = HexTextToInt("");
    nInt = HexTextToInt("   ");
    fValue = TextToFloat("00001");
    const struct {
        const char* szText;
        int nStart, nCount;
    } aSub[] = {{"ahojnazdar", 0, 3}, {"ahojnazdar", 52, 3}, {"ahojnazdar", 5, 1},
                {"ahojnazdar", 9, 3}, {"ahojnazdar", 0, 0},  {"", 5, 1}};
    for (const auto& x : aSub) szText = SubText(x.szText, x.nStart, x.nCount);
    for (const char* sz : {"dsdsf", "", "dsdsf", "A", "?@", "   "}) nInt = FirstChar(sz);
}
