/*
 * Both allocators ask for at least one byte, so a zero size still gets a real block, which the
 * matching free call releases.
 */
#include "platform/Memory.h"

#include <cstdlib>

LPVOID CoTaskMemAlloc(SIZE_T nSize) { return std::malloc(nSize > 0 ? nSize : 1); }

void CoTaskMemFree(LPVOID p) { std::free(p); }

HANDLE LocalAlloc(UINT nFlags, SIZE_T nSize) {
    if (nFlags & LMEM_ZEROINIT) return std::calloc(1, nSize > 0 ? nSize : 1);
    return std::malloc(nSize > 0 ? nSize : 1);
}

HANDLE LocalFree(HANDLE h) {
    std::free(h);
    return nullptr;
}
