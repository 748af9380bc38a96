#pragma once
// UTF-8 <-> UTF-16 without surprises: every malformed UTF-8 sequence and every lone
// surrogate becomes U+FFFD, and nothing is read past the given length.

#include <string>
#include <string_view>

std::u16string Utf8ToUtf16(std::string_view szUtf8);
std::string Utf16ToUtf8(std::u16string_view szUtf16);
