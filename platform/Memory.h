#pragma once
// The buffer owners the program hands memory to: COM task memory and local memory.
// Both are plain malloc blocks here; each buffer is still released through its own call.

#include "platform/Types.h"

LPVOID CoTaskMemAlloc(SIZE_T nSize);
void CoTaskMemFree(LPVOID p);
HANDLE LocalAlloc(UINT nFlags, SIZE_T nSize);
HANDLE LocalFree(HANDLE h);

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
