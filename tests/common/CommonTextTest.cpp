#include "common/CommonScramble.h"
#include "common/CommonText.h"

#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(CommonText, AnsiConversions) {
    EXPECT_TRUE(AnsiToCString(nullptr).IsEmpty());
    EXPECT_TRUE(AnsiToCString("").IsEmpty());
    EXPECT_EQ(AnsiToCString("\x8A"
                            "a"),
              CString(u"Ša"));  // the same byte in both pages

    WCHAR* pWide = reinterpret_cast<WCHAR*>(1);
    EXPECT_EQ(AnsiToUnicode(nullptr, &pWide), S_OK);
    EXPECT_EQ(pWide, nullptr);
    char* pAnsi = nullptr;
    ASSERT_EQ(UnicodeToAnsi(u"aΩ", &pAnsi), S_OK);  // no ANSI form: the default character
    EXPECT_STREQ(pAnsi, "a?");
    CoTaskMemFree(pAnsi);

    EXPECT_EQ(CStringToAnsi(CString(u"Š€")).Str(), "\x8A\x80");
    EXPECT_EQ(AnsiStringToCString(CStringA("\x8A\x80")), CString(u"Š€"));
    EXPECT_EQ(GetAnsiLength(CString(u"Š")), 2);
    EXPECT_EQ(GetAnsiWideLength(CStringA("ab")), 3);
}

TEST(CommonText, Cp1250LettersWhateverTheSystemPage) {
    // 0xC8 is Č in Windows-1250 and È in Windows-1252: the letter wins either way.
    EXPECT_EQ(AnsiCp1250ToCString("\x8A\xC8x"), CString(u"ŠČx"));
    EXPECT_TRUE(AnsiCp1250ToCString(nullptr).IsEmpty());
    int nLength = -1;
    char* pAnsi = UnicodeToAnsiCp1250(u"Čůx", &nLength);
    ASSERT_NE(pAnsi, nullptr);
    EXPECT_STREQ(pAnsi, "\xC8\xF9x");
    EXPECT_EQ(nLength, 3);
    CoTaskMemFree(pAnsi);
    EXPECT_EQ(UnicodeToAnsiCp1250(nullptr, &nLength), nullptr);
}

TEST(CommonText, Utf8ConversionsAndBadInput) {
    struct {
        std::string szUtf8;
        std::u16string szWide;
    } aCases[] = {
        {"", u""},
        {"\xC3\xA9", u"é"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xC3(b", u"a\uFFFD(b"},        // a lead byte without its continuation
        {"\xE2\x82", u"\uFFFD"},          // a sequence cut off at the end: one replacement
        {"\xC0\xAF!", u"\uFFFD\uFFFD!"},  // an overlong form: no lead byte, then a stray byte
        {"\xED\xA0\x80", u"\uFFFD"},      // an encoded surrogate
        {"\x80\x80", u"\uFFFD\uFFFD"},    // stray continuations, one each
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(Utf8ToCString(CStringA(c.szUtf8)).Str(), c.szWide) << c.szUtf8;
    }
    EXPECT_EQ(CStringToUtf8(CString(u"é")).Str(), "\xC3\xA9");
    EXPECT_TRUE(CStringToUtf8(CString()).IsEmpty());
    const WCHAR szLone[] = {0xD800, u'x', 0xDC00, 0};
    EXPECT_EQ(CStringToUtf8(CString(szLone)).Str(), "\xEF\xBF\xBDx\xEF\xBF\xBD");

    EXPECT_EQ(GetUtf8Length(CString()), 1);
    EXPECT_EQ(GetUtf8Length(CString(u"é")), 3);
    EXPECT_EQ(GetUtf8WideLength(CStringA("\xC3\xA9")), 2);
}

TEST(CommonText, HeapBuffersCountTheTerminator) {
    char* pUtf8 = nullptr;
    int nBytes = 0;
    ASSERT_TRUE(WideToUtf8Alloc(u"abc", &pUtf8, &nBytes));
    EXPECT_EQ(nBytes, 4);
    EXPECT_STREQ(pUtf8, "abc");
    std::free(pUtf8);

    WCHAR* pWide = nullptr;
    ASSERT_TRUE(Utf8ToWideAlloc("\xC3\xA9z", &pWide, &nBytes));
    EXPECT_EQ(nBytes, 6);
    EXPECT_EQ(std::u16string(pWide), u"éz");
    std::free(pWide);

    EXPECT_FALSE(WideToUtf8Alloc(nullptr, &pUtf8, &nBytes));
    EXPECT_FALSE(Utf8ToWideAlloc("x", nullptr, &nBytes));
}

TEST(CommonText, LettersCaseAndNumbers) {
    CString szText(u"Žluťoučký kůň ß ñ 42 ŸÿĽľ");
    RemoveDiacritics(&szText);
    EXPECT_EQ(szText, CString(u"Zlutoucky kun ß ñ 42 YyLl"));
    RemoveDiacritics(static_cast<CString*>(nullptr));
    WCHAR szRaw[] = u"Řeka";
    EXPECT_EQ(RemoveDiacritics(szRaw), 4);
    EXPECT_EQ(std::u16string(szRaw), u"Reka");

    CString szMixed(u"AbČ");
    EXPECT_EQ(CStringToLower(szMixed), CString(u"abč"));
    EXPECT_EQ(szMixed, CString(u"abč"));  // the argument changes too
    EXPECT_EQ(CStringToUpper(szMixed), CString(u"ABČ"));
    WCHAR szUp[] = u"ďx";
    EXPECT_EQ(StrToUpper(szUp), 2);
    EXPECT_EQ(std::u16string(szUp), u"ĎX");

    EXPECT_EQ(IntToStr(-5), CString(u"-5"));
}

TEST(CommonScramble, KnownFormsAndRoundTrips) {
    EXPECT_EQ(ScrambleText(CString()), CString(u"FF"));
    EXPECT_EQ(ScrambleText(CString(u"A")), CString(u"A0-5F"));
    EXPECT_EQ(UnscrambleText(CString(u"A0-5F")), CString(u"A"));
    EXPECT_EQ(UnscrambleText(CString(u"FF")), CString());

    std::u16string szAscii;
    for (char16_t ch = 1; ch < 128; ch++) szAscii += ch;
    for (const CString& sz : {CString(u"x"), CString(u"heslo 123"), CString(szAscii), CString(u"Žluťoučký kůň")}) {
        EXPECT_EQ(UnscrambleText(ScrambleText(sz)), sz);
    }
}

TEST(CommonScramble, UnreadableTextComesBackAsFarAsTakenApart) {
    struct {
        const char16_t* szIn;
        const char16_t* szOut;
    } aCases[] = {
        {u"A1-5F", u"A1"},  // a changed digit: the checksum fails
        {u"A0-5E", u"A0"},  // a changed checksum
        {u"5", u"5"},       // too short to hold a checksum
        {u"xyz", u"xyz"},   // no checksum digits at the end
        {u"zz-5F", u"zz"},  // no first pair
    };
    for (const auto& c : aCases)
        EXPECT_EQ(UnscrambleText(CString(c.szIn)), CString(c.szOut)) << CStringA(CString(c.szIn)).Str();
    // Bytes that are not UTF-8 keep one character per byte.
    EXPECT_EQ(UnscrambleText(CString(u"E0-1F")), CString(u"\u00C1"));
}

}  // namespace
