/*
 * Implements the printf-style formatting declared in Format.h with one parser, FormatEngine,
 * instantiated for narrow and UTF-16 formats and writing into a std::string or a std::u16string.
 * The engine copies literal text, parses each conversion's flags, width, precision and size prefix
 * itself, then rebuilds a plain narrow specification and lets snprintf produce the numbers. Text
 * and characters are padded here instead, with the Append overloads converting between the ANSI
 * code page and UTF-16 where the argument's width differs from the output's. The va_list entry
 * points work on a copy.
 */
#include "platform/Format.h"

#include "platform/CodePage.h"
#include "platform/NumberLocale.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Size prefixes as parsed: Long32 is Windows long (l, w, I32), Long64 is ll and I64, Ptr is I, z,
// t and j, LongDouble is L and q.
enum class ESize { None, Char, Short, Long32, Long64, Ptr, LongDouble, Wide };

template <typename Ch>
size_t TextLength(const Ch* sz) {
    size_t n = 0;
    while (sz[n] != 0) n++;
    return n;
}

void Append(std::u16string& szOut, std::u16string_view sz) { szOut.append(sz); }
// Each UTF-16 unit becomes one byte through the ANSI code page; nByte starts as '?' so that a unit
// WideToAnsiByte does not write over shows as '?'.
void Append(std::string& szOut, std::u16string_view sz) {
    for (char16_t ch : sz) {
        BYTE nByte = '?';
        WideToAnsiByte(CP_ACP, ch, &nByte);
        szOut.push_back(static_cast<char>(nByte));
    }
}
// Each byte is widened on its own, so a character of several bytes turns into one unit per byte.
void Append(std::u16string& szOut, std::string_view sz) {
    for (char ch : sz) szOut.push_back(AnsiByteToWide(CP_ACP, static_cast<BYTE>(ch)));
}
void Append(std::string& szOut, std::string_view sz) { szOut.append(sz); }

// Pads a converted field to its width; the width counts the units of the output text.
template <typename Out, typename View>
void AppendPadded(Out& szOut, View sz, int nWidth, bool bLeft, bool bZero) {
    // Width 10 and a 3-unit field give 7 pad units; no width (-1) or one no larger than the field
    // gives none. Zeros go before the text, like right-justifying spaces, and never after it.
    size_t nPad = nWidth > 0 && static_cast<size_t>(nWidth) > sz.size() ? nWidth - sz.size() : 0;
    if (!bLeft) szOut.append(nPad, static_cast<typename Out::value_type>(bZero ? '0' : ' '));
    Append(szOut, sz);
    if (bLeft) szOut.append(nPad, static_cast<typename Out::value_type>(' '));
}

template <typename Out>
void AppendNarrowNumber(Out& szOut, const std::string& szNum) {
    for (char ch : szNum) szOut.push_back(static_cast<typename Out::value_type>(static_cast<unsigned char>(ch)));
}

template <typename Ch, typename Out>
void FormatEngine(Out& szOut, const Ch* szFormat, va_list args) {
    // Decides what %s and %c mean: the format's own width for the lower-case letters, the other
    // one for the capitals.
    const bool bWideFormat = sizeof(Ch) == 2;
    if (szFormat == nullptr) return;
    const Ch* p = szFormat;
    while (*p != 0) {
        if (*p != '%') {
            szOut.push_back(static_cast<typename Out::value_type>(*p++));
            continue;
        }
        // pStart keeps the '%' so that an unfinished or unknown conversion can be copied out as
        // written.
        const Ch* pStart = p++;
        bool bLeft = false, bPlus = false, bSpace = false, bAlt = false, bZero = false;
        // Flags may come in any order and repeat; a leading '0' is read here as a flag, so "%05d"
        // gives bZero and then width 5.
        for (;; p++) {
            if (*p == '-')
                bLeft = true;
            else if (*p == '+')
                bPlus = true;
            else if (*p == ' ')
                bSpace = true;
            else if (*p == '#')
                bAlt = true;
            else if (*p == '0')
                bZero = true;
            else
                break;
        }
        int nWidth = -1;
        // A negative width from the arguments means left-justified with its absolute value, as in
        // printf: -8 gives bLeft and width 8.
        if (*p == '*') {
            nWidth = va_arg(args, int);
            if (nWidth < 0) bLeft = true, nWidth = -nWidth;
            p++;
        } else if (*p >= '0' && *p <= '9') {
            nWidth = 0;
            while (*p >= '0' && *p <= '9') nWidth = nWidth < 100000 ? nWidth * 10 + (*p++ - '0') : (p++, nWidth);
        }
        int nPrec = -1;
        if (*p == '.') {
            p++;
            nPrec = 0;
            if (*p == '*') {
                // A negative precision from the arguments is left out of the rebuilt specification
                // and ignored for text, so it acts as none.
                nPrec = va_arg(args, int);
                p++;
            } else {
                while (*p >= '0' && *p <= '9') nPrec = nPrec < 100000 ? nPrec * 10 + (*p++ - '0') : (p++, nPrec);
            }
        }
        ESize eSize = ESize::None;
        if (p[0] == 'h' && p[1] == 'h')
            eSize = ESize::Char, p += 2;
        else if (p[0] == 'h')
            eSize = ESize::Short, p++;
        else if (p[0] == 'l' && p[1] == 'l')
            eSize = ESize::Long64, p += 2;
        else if (p[0] == 'l' || p[0] == 'w')
            eSize = ESize::Long32, p++;
        else if (p[0] == 'I' && p[1] == '6' && p[2] == '4')
            eSize = ESize::Long64, p += 3;
        else if (p[0] == 'I' && p[1] == '3' && p[2] == '2')
            eSize = ESize::Long32, p += 3;
        else if (p[0] == 'I' || p[0] == 'z' || p[0] == 't' || p[0] == 'j')
            eSize = ESize::Ptr, p++;
        else if (p[0] == 'L' || p[0] == 'q')
            eSize = ESize::LongDouble, p++;
        const Ch chConv = *p;
        if (chConv == 0) {
            // A lone '%' at the end: shown as written.
            for (const Ch* q = pStart; q < p; q++) szOut.push_back(static_cast<typename Out::value_type>(*q));
            break;
        }
        p++;
        // The specification is rebuilt from the parsed parts, so Windows prefixes never reach
        // snprintf and each conversion adds the size it reads.
        std::string szSpec = "%";
        if (bLeft) szSpec += '-';
        if (bPlus) szSpec += '+';
        if (bSpace) szSpec += ' ';
        if (bAlt) szSpec += '#';
        if (bZero) szSpec += '0';
        if (nWidth >= 0) szSpec += std::to_string(nWidth);
        if (nPrec >= 0) szSpec += "." + std::to_string(nPrec);
        char szBuf[512];
        switch (chConv) {
            case '%':
                szOut.push_back('%');
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                const bool bSigned = chConv == 'd' || chConv == 'i';
                long long nValue = 0;
                unsigned long long nUValue = 0;
                // All these are read as unsigned long long, and the signed copy is the same bits.
                if (eSize == ESize::Long64 || eSize == ESize::Ptr || eSize == ESize::LongDouble) {
                    nUValue = va_arg(args, unsigned long long);
                    nValue = static_cast<long long>(nUValue);
                } else {
                    // Narrower values arrive promoted to int, so they are read as unsigned int and
                    // cut to 16 or 8 bits; the signed copy sign-extends the cut value, so "%hd" of
                    // 0x18000 prints -32768.
                    unsigned int nRaw = va_arg(args, unsigned int);
                    if (eSize == ESize::Short) nRaw &= 0xFFFF;
                    if (eSize == ESize::Char) nRaw &= 0xFF;
                    nUValue = nRaw;
                    if (eSize == ESize::Short)
                        nValue = static_cast<short>(nRaw);
                    else if (eSize == ESize::Char)
                        nValue = static_cast<signed char>(nRaw);
                    else
                        nValue = static_cast<int>(nRaw);
                }
                // Both values are 64-bit, so every integer conversion is printed with ll: "%-5x"
                // becomes "%-5llx".
                std::string szFull = szSpec + "ll" + static_cast<char>(chConv);
                if (bSigned)
                    snprintf(szBuf, sizeof(szBuf), szFull.c_str(), nValue);
                else
                    snprintf(szBuf, sizeof(szBuf), szFull.c_str(), nUValue);
                AppendNarrowNumber(szOut, szBuf);
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                // Float arguments arrive promoted to double.
                double dValue = va_arg(args, double);
                std::string szFull = szSpec + static_cast<char>(chConv);
                CClassicLocaleScope xClassic;  // '.' whatever the desktop's language
                snprintf(szBuf, sizeof(szBuf), szFull.c_str(), dValue);
                AppendNarrowNumber(szOut, szBuf);
                break;
            }
            case 'p': {
                void* pValue = va_arg(args, void*);
                // A pointer always prints as 16 upper-case hex digits; only the width and '-'
                // apply, padding with spaces, while precision and the other flags are ignored.
                snprintf(szBuf, sizeof(szBuf), "%016llX",
                         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pValue)));
                AppendPadded(szOut, std::string_view(szBuf), nWidth, bLeft, false);
                break;
            }
            case 'n':
                (void)va_arg(args, void*);  // never written through
                break;
            case 'c':
            case 'C': {
                // %c is the format's own width; %C the other one; h and l/w choose explicitly.
                bool bWideChar = (chConv == 'c') == bWideFormat;
                if (eSize == ESize::Short) bWideChar = false;
                if (eSize == ESize::Long32) bWideChar = true;
                // The int argument is cut to one char16_t or char; Append converts it when its
                // width differs from the output's.
                int nChar = va_arg(args, int);
                if (bWideChar) {
                    char16_t ch = static_cast<char16_t>(nChar);
                    AppendPadded(szOut, std::u16string_view(&ch, 1), nWidth, bLeft, bZero);
                } else {
                    char ch = static_cast<char>(nChar);
                    AppendPadded(szOut, std::string_view(&ch, 1), nWidth, bLeft, bZero);
                }
                break;
            }
            case 's':
            case 'S':
            case 'Z': {
                // Z is handled like S here: it takes text of the other width unless h or l
                // chooses.
                bool bWideText = (chConv == 's') == bWideFormat;
                if (eSize == ESize::Short) bWideText = false;
                if (eSize == ESize::Long32) bWideText = true;
                if (bWideText) {
                    const char16_t* sz = va_arg(args, const char16_t*);
                    std::u16string_view szView =
                        sz != nullptr ? std::u16string_view(sz) : std::u16string_view(u"(null)");
                    // The precision cuts the source text to that many units before padding and
                    // conversion: "%.3s" of "abcdef" gives "abc".
                    if (nPrec >= 0 && static_cast<size_t>(nPrec) < szView.size()) szView = szView.substr(0, nPrec);
                    AppendPadded(szOut, szView, nWidth, bLeft, bZero);
                } else {
                    const char* sz = va_arg(args, const char*);
                    std::string_view szView = sz != nullptr ? std::string_view(sz) : std::string_view("(null)");
                    if (nPrec >= 0 && static_cast<size_t>(nPrec) < szView.size()) szView = szView.substr(0, nPrec);
                    AppendPadded(szOut, szView, nWidth, bLeft, bZero);
                }
                break;
            }
            default:
                // Unknown conversion: the run time would stop; we show the text as written.
                for (const Ch* q = pStart; q < p; q++) szOut.push_back(static_cast<typename Out::value_type>(*q));
                break;
        }
    }
}

}  // namespace

void FormatAppendVW(std::u16string& szOut, const WCHAR* szFormat, va_list args) {
    va_list xCopy;
    // Working on a copy leaves the caller's va_list where it was, so the caller can pass the same
    // list again.
    va_copy(xCopy, args);
    FormatEngine<char16_t>(szOut, szFormat, xCopy);
    va_end(xCopy);
}

void FormatAppendVA(std::string& szOut, const char* szFormat, va_list args) {
    va_list xCopy;
    va_copy(xCopy, args);
    FormatEngine<char>(szOut, szFormat, xCopy);
    va_end(xCopy);
}

void FormatAppendW(std::u16string& szOut, const WCHAR* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    FormatEngine<char16_t>(szOut, szFormat, args);
    va_end(args);
}

void FormatAppendA(std::string& szOut, const char* szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    FormatEngine<char>(szOut, szFormat, args);
    va_end(args);
}
