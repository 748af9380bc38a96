#pragma once
// printf-style formatting with the Windows C run time's conventions:
// - in a wide format %s and %c take wide text and characters, %S and %C narrow ones
//   (%hs/%hc narrow, %ls/%ws/%lc wide); in a narrow format it is the other way round;
// - the size prefix l is 32-bit (Windows long), ll and I64 are 64-bit, I is pointer size;
// - widths and precisions count UTF-16 units; %n writes nothing;
// - a null text pointer prints "(null)";
// - %f, %e, %g and %a write '.' as the decimal point whatever the process's locale says.

#include "platform/Types.h"

#include <cstdarg>
#include <string>

void FormatAppendVW(std::u16string& szOut, const WCHAR* szFormat, va_list args);
void FormatAppendVA(std::string& szOut, const char* szFormat, va_list args);
void FormatAppendW(std::u16string& szOut, const WCHAR* szFormat, ...);
void FormatAppendA(std::string& szOut, const char* szFormat, ...);

// Arguments of the printf-style templates pass through FormatArg, so that text classes can
// hand over their characters; everything else goes through as it is.
template <typename T>
inline const T& FormatArg(const T& value) {
    return value;
}
