#pragma once
// The machine's physical memory, as GlobalMemoryStatusEx reports it, with 64-bit counts.
// Free memory is what Linux calls available (MemAvailable in /proc/meminfo: free pages plus
// caches it can drop), which is what "free" means to a program asking whether it may grow.
// Tests replace the source so that readings come in a planned order.

#include "platform/Types.h"

#include <functional>
#include <string_view>

typedef ULONGLONG DWORDLONG;

// Only the physical counts and the load are filled; the page-file and virtual counts are 0.
struct MEMORYSTATUSEX {
    DWORD dwLength;  // sizeof(MEMORYSTATUSEX), set by the caller
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
};
typedef MEMORYSTATUSEX* LPMEMORYSTATUSEX;

// FALSE (ERROR_INVALID_PARAMETER) for a null status or a wrong dwLength, FALSE when the source
// cannot be read.
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX pStatus);

// Reads total and available memory in bytes from a /proc/meminfo text. Without MemAvailable
// (kernels before 3.14) MemFree stands in for it. FALSE when a count is missing or unreadable.
BOOL ParseMemInfo(std::string_view szText, DWORDLONG* pnTotal, DWORDLONG* pnAvailable);

// Where the counts come from; an empty source restores /proc/meminfo. Returns the one replaced.
typedef std::function<BOOL(DWORDLONG* pnTotal, DWORDLONG* pnAvailable)> MemoryStatusSource;
MemoryStatusSource SetMemoryStatusSource(MemoryStatusSource fnSource);
