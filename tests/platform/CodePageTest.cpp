/*
 * Checks the platform's code-page and UTF-8 conversions. The single-byte pages 1250 and 1252 must
 * map each byte to one UTF-16 unit and back. Characters a page lacks must fall back to '?' and
 * raise the default flag. Size queries and short buffers follow the sized-call rules. Malformed
 * UTF-8 or a lone surrogate must become U+FFFD rather than failing.
 */
#include "platform/CodePage.h"
#include "platform/CString.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace {

// Each of the 256 bytes must decode to exactly one unit and re-encode to the same byte without the
// default character. A hole or a collision in either table would fail here.
TEST(CodePage, EveryByteOfBothPagesRoundTrips) {
    for (UINT nCp : {1250u, 1252u}) {
        for (int n = 0; n < 256; n++) {
            char ch = static_cast<char>(n);
            WCHAR w = 0;
            ASSERT_EQ(MultiByteToWideChar(nCp, 0, &ch, 1, &w, 1), 1);
            char back = 0;
            BOOL bDefault = FALSE;
            ASSERT_EQ(WideCharToMultiByte(nCp, 0, &w, 1, &back, 1, nullptr, &bDefault), 1);
            EXPECT_EQ(back, ch) << nCp << " byte " << n;
            EXPECT_FALSE(bDefault);
        }
    }
}

TEST(CodePage, KnownCharactersAndUnassignedBytes) {
    // The same byte means different letters per page, as 0xE8 shows: 'č' in 1250 and 'è' in 1252.
    EXPECT_EQ(AnsiByteToWide(CP_1250, 0x8A), u'Š');
    EXPECT_EQ(AnsiByteToWide(CP_1250, 0xE8), u'č');
    EXPECT_EQ(AnsiByteToWide(CP_1252, 0x80), u'€');
    EXPECT_EQ(AnsiByteToWide(CP_1252, 0xE8), u'è');
    // Unassigned bytes come through as the C1 control of the same value.
    EXPECT_EQ(AnsiByteToWide(CP_1252, 0x81), 0x81);
    // 0x98 is likewise unassigned in 1250, so it must pass through unchanged and not become '?'.
    EXPECT_EQ(AnsiByteToWide(CP_1250, 0x98), 0x98);
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
    const WCHAR sz[] = u"aŘ€中";
    char out[8] = {};
    BOOL bDefault = FALSE;
    // Four units in give four bytes out: 'Ř' and '中' have no 1252 byte and become '?', while '€'
    // maps to 0x80.
    EXPECT_EQ(WideCharToMultiByte(CP_1252, 0, sz, 4, out, 8, nullptr, &bDefault), 4);
    EXPECT_EQ(std::string(out, 4), std::string("a?\x80?"));
    EXPECT_TRUE(bDefault);
    // In 1250 'Ř' exists, so only '中' falls back. A null default-flag pointer must be accepted.
    EXPECT_EQ(WideCharToMultiByte(CP_1250, 0, sz, 4, out, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(out, 4), std::string("a\xD8\x80?"));
}

TEST(CodePage, SizesAndTooSmallBuffers) {
    // With length -1 the terminator is counted, so "abc" needs 4 units.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    WCHAR w[2];
    // A 2-unit buffer is too small, so the call returns 0 instead of writing part of the text.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 2), 0);
    // 'č' takes two UTF-8 bytes, plus the terminator makes 3.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"č", -1, nullptr, 0, nullptr, nullptr), 3);
}

// Each bad sequence yields one U+FFFD. A valid byte after it, such as the 'z', is kept and not
// swallowed.
TEST(Utf8, BadInputBecomesReplacementCharacters) {
    struct {
        std::string szIn;
        std::u16string szWant;
    } cases[] = {
        {"plain", u"plain"},         {"\xC4\x8D", u"č"},  {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\x80z", u"a\uFFFDz"},     {"\xC4", u"\uFFFD"},  // cut short at the end
        {"\xE0\x80\x80", u"\uFFFD"},                       // overlong
        {"\xED\xA0\x80", u"\uFFFD"},                       // encoded surrogate
        {"\xC4z", u"\uFFFDz"},                             // lead byte without its continuation
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.szIn), c.szWant) << c.szIn;
    // A high surrogate with no low half encodes as the UTF-8 replacement character, and the 'x'
    // after it survives.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

}  // namespace
