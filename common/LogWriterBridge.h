#pragma once
// TODO(net): delete this header and include "common/SysOut.h" directly once the log writer is on
// main. Until then the entries of the system helpers and the socket layer go to the debugger
// output as written, without their level prefix; this is no log writer of its own.

#if __has_include("common/SysOut.h")
#include "common/SysOut.h"
#else
#include "platform/Debug.h"
#include "platform/Types.h"

template <typename... Args>
inline BOOL WriteToLog(LPCWSTR szFormat, const Args&... args) {
    TRACE(szFormat, args...);
    return TRUE;
}
template <typename... Args>
inline BOOL WriteWarnToLog(LPCWSTR szFormat, const Args&... args) {
    TRACE(szFormat, args...);
    return TRUE;
}
template <typename... Args>
inline BOOL WriteErrToLog(LPCWSTR szFormat, const Args&... args) {
    TRACE(szFormat, args...);
    return TRUE;
}
template <typename... Args>
inline BOOL WriteLnWarnToLog(LPCWSTR szFormat, const Args&... args) {
    TRACE(szFormat, args...);
    OutputDebugString(u"\n");
    return TRUE;
}
template <typename... Args>
inline BOOL WriteLnErrToLog(LPCWSTR szFormat, const Args&... args) {
    TRACE(szFormat, args...);
    OutputDebugString(u"\n");
    return TRUE;
}
#endif
