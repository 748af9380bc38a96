#pragma once
// UTF-8 <-> UTF-16 without surprises: every malformed UTF-8 sequence and every lone
// surrogate becomes U+FFFD, and nothing is read past the given length.

#include <string>
#include <string_view>

std::u16string Utf8ToUtf16(std::string_view szUtf8);
std::string Utf16ToUtf8(std::u16string_view szUtf16);

// File names are bytes, not always UTF-8 (an old Latin-1 name on a copied disk): these keep each
// byte of a malformed sequence as a lone surrogate U+DC80..U+DCFF and turn it back, so that a
// name read from the disk names the same file again.
std::u16string NativeNameToUtf16(std::string_view szName);
std::string Utf16ToNativeName(std::u16string_view szName);
