#pragma once
// The debugger output: every entry goes to standard error as written.

#include "platform/CString.h"
#include "platform/Types.h"

void OutputDebugString(LPCWSTR szText);
void OutputDebugStringA(const char* szText);

// The framework's trace: formatted, then sent to the debugger output.
template <typename... Args>
void TRACE(LPCWSTR szFormat, const Args&... args) {
    std::u16string szOut;
    FormatAppendW(szOut, szFormat, FormatArg(args)...);
    OutputDebugString(szOut.c_str());
}
