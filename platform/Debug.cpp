#include "platform/Debug.h"

#include "platform/Utf8.h"

#include <cstdio>
#include <string>

void OutputDebugString(LPCWSTR szText) {
    if (szText == nullptr) return;
    std::string szUtf8 = Utf16ToUtf8(szText);
    // One write per entry, so entries from several threads do not interleave.
    fwrite(szUtf8.data(), 1, szUtf8.size(), stderr);
    fflush(stderr);
}

void OutputDebugStringA(const char* szText) {
    if (szText == nullptr) return;
    fputs(szText, stderr);
    fflush(stderr);
}

void TavelinAssertFailed(const char* szFile, int nLine, const char* szExpr) {
    fprintf(stderr, "Assertion failed: %s (%s:%d)\n", szExpr, szFile, nLine);
}
