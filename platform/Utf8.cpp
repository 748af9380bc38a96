/*
 * Converts between UTF-8 and UTF-16 in two modes that share one decoder and one encoder. In the
 * plain mode each malformed UTF-8 sequence becomes a single U+FFFD, and each lone surrogate
 * becomes U+FFFD too. In the name mode each byte of a malformed sequence becomes a lone surrogate
 * U+DC80..U+DCFF. The encoder then writes those surrogates back as the same bytes, so the bytes of
 * a name survive a round trip.
 */
#include "platform/Utf8.h"

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
// A byte b of a name that is no UTF-8 is kept as ESCAPE | b (b >= 0x80): a lone low surrogate,
// which no well-formed text holds.
constexpr char16_t ESCAPE = 0xDC00;

// Code points from U+10000 on are split into a surrogate pair. For U+1F600, subtracting 0x10000
// leaves 0xF600, which gives the high unit D800 + 0x3D = D83D and the low unit DC00 + 0x200 =
// DE00.
void AppendUtf16(std::u16string& szOut, char32_t ch) {
    if (ch >= 0x10000) {
        ch -= 0x10000;
        szOut.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
        szOut.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
    } else {
        szOut.push_back(static_cast<char16_t>(ch));
    }
}

// Picks 1 to 4 bytes by the size of ch; callers pass at most U+10FFFF.
void AppendUtf8(std::string& szOut, char32_t ch) {
    if (ch < 0x80) {
        szOut.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        szOut.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        szOut.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else if (ch < 0x10000) {
        szOut.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        szOut.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        szOut.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        szOut.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        szOut.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        szOut.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        szOut.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

// bEscape keeps each byte of a malformed sequence as a lone surrogate U+DC80..U+DCFF instead.
std::u16string Decode(std::string_view szUtf8, bool bEscape) {
    std::u16string szOut;
    // Each input byte yields at most one UTF-16 unit, so the input length is always enough.
    szOut.reserve(szUtf8.size());
    size_t i = 0;
    const size_t nLen = szUtf8.size();
    while (i < nLen) {
        unsigned char c = static_cast<unsigned char>(szUtf8[i]);
        if (c < 0x80) {
            szOut.push_back(c);
            i++;
            continue;
        }
        int nMore = 0;
        char32_t ch = 0;
        char32_t nMin = 0;
        // C0 and C1 are not accepted as leads because every sequence they start is overlong; F5 to
        // FF would exceed U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            nMore = 1, ch = c & 0x1F, nMin = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            nMore = 2, ch = c & 0x0F, nMin = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            nMore = 3, ch = c & 0x07, nMin = 0x10000;
        } else {
            // stray continuation or a byte UTF-8 never uses
            szOut.push_back(bEscape ? static_cast<char16_t>(ESCAPE | c) : static_cast<char16_t>(REPLACEMENT));
            i++;
            continue;
        }
        size_t j = i + 1;
        int nGot = 0;
        // Stops at the first byte that is not a continuation, and that byte is not consumed:
        // "\xC3A" gives one bad sequence, then 'A'. For the well-formed C3 A9, ch starts at 0x03
        // and becomes (0x03 << 6) | 0x29 = 0xE9.
        while (nGot < nMore && j < nLen && (static_cast<unsigned char>(szUtf8[j]) & 0xC0) == 0x80) {
            ch = (ch << 6) | (static_cast<unsigned char>(szUtf8[j]) & 0x3F);
            j++, nGot++;
        }
        // nMin rejects overlong forms such as E0 80 80, whose value 0 is below 0x800. Surrogate
        // values are rejected because UTF-8 may not encode them.
        if (nGot < nMore || ch < nMin || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
            if (!bEscape) {
                szOut.push_back(REPLACEMENT);  // one replacement for the whole bad sequence
            } else {
                for (size_t k = i; k < j; ++k) szOut.push_back(ESCAPE | static_cast<unsigned char>(szUtf8[k]));
            }
        } else {
            AppendUtf16(szOut, ch);
        }
        i = j;
    }
    return szOut;
}

std::string Encode(std::u16string_view szUtf16, bool bEscape) {
    std::string szOut;
    szOut.reserve(szUtf16.size());
    for (size_t i = 0; i < szUtf16.size(); i++) {
        char32_t ch = szUtf16[i];
        // A high surrogate followed by a low one combines into one code point; every other
        // surrogate falls through to the next branches.
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < szUtf16.size() && szUtf16[i + 1] >= 0xDC00 &&
            szUtf16[i + 1] <= 0xDFFF) {
            ch = 0x10000 + ((ch - 0xD800) << 10) + (szUtf16[i + 1] - 0xDC00);
            i++;
        } else if (bEscape && ch >= (ESCAPE | 0x80) && ch <= (ESCAPE | 0xFF)) {
            szOut.push_back(static_cast<char>(ch & 0xFF));
            continue;
        } else if (ch >= 0xD800 && ch <= 0xDFFF) {
            ch = REPLACEMENT;  // lone surrogate
        }
        AppendUtf8(szOut, ch);
    }
    return szOut;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view szUtf8) { return Decode(szUtf8, false); }
std::string Utf16ToUtf8(std::u16string_view szUtf16) { return Encode(szUtf16, false); }
std::u16string NativeNameToUtf16(std::string_view szName) { return Decode(szName, true); }
std::string Utf16ToNativeName(std::u16string_view szName) { return Encode(szName, true); }
