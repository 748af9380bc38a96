/*
 * Reads total and available physical memory, in bytes, from /proc/meminfo, or from a source
 * installed for tests, and fills MEMORYSTATUSEX from them. ParseMemInfo finds each count with
 * FindKilobytes; GlobalMemoryStatusEx adds the load percentage.
 */
#include "platform/MemoryStatus.h"

#include "platform/LastError.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

// Guards g_fnSource, which may be replaced from one thread while another reads memory status.
std::mutex g_xSourceMutex;
MemoryStatusSource g_fnSource;

// The number of kB on the line "szKey: <n> kB"; FALSE when the line is missing.
BOOL FindKilobytes(std::string_view szText, std::string_view szKey, DWORDLONG* pnBytes) {
    size_t nPos = 0;
    while (nPos < szText.size()) {
        size_t nEnd = szText.find('\n', nPos);
        if (nEnd == std::string_view::npos) nEnd = szText.size();
        std::string_view szLine = szText.substr(nPos, nEnd - nPos);
        nPos = nEnd + 1;
        // The key must be followed directly by ':', so "MemTotal" does not match a line such as
        // "MemTotalX: 5 kB".
        if (szLine.size() <= szKey.size() || szLine.substr(0, szKey.size()) != szKey || szLine[szKey.size()] != ':') {
            continue;
        }
        size_t i = szKey.size() + 1;
        while (i < szLine.size() && (szLine[i] == ' ' || szLine[i] == '\t')) i++;
        // Only the first line with the key counts. If its value does not start with a digit, the
        // search fails instead of trying later lines.
        if (i >= szLine.size() || szLine[i] < '0' || szLine[i] > '9') return FALSE;
        DWORDLONG nKb = 0;
        for (; i < szLine.size() && szLine[i] >= '0' && szLine[i] <= '9'; i++) {
            // This keeps nKb * 10 + 9 at or below the largest kB count whose product with 1024
            // still fits in 64 bits, so the multiplication below cannot overflow.
            if (nKb > (~0ull / 1024 - 9) / 10) return FALSE;  // would not fit in bytes
            nKb = nKb * 10 + static_cast<unsigned>(szLine[i] - '0');
        }
        *pnBytes = nKb * 1024;
        return TRUE;
    }
    return FALSE;
}

BOOL ReadProcMemInfo(DWORDLONG* pnTotal, DWORDLONG* pnAvailable) {
    std::ifstream xFile("/proc/meminfo");
    if (!xFile) return FALSE;
    std::stringstream xText;
    xText << xFile.rdbuf();
    return ParseMemInfo(xText.str(), pnTotal, pnAvailable);
}

}  // namespace

BOOL ParseMemInfo(std::string_view szText, DWORDLONG* pnTotal, DWORDLONG* pnAvailable) {
    DWORDLONG nTotal = 0;
    DWORDLONG nAvailable = 0;
    if (!FindKilobytes(szText, "MemTotal", &nTotal)) return FALSE;
    // MemFree is tried only when MemAvailable is missing or unreadable.
    if (!FindKilobytes(szText, "MemAvailable", &nAvailable) && !FindKilobytes(szText, "MemFree", &nAvailable)) {
        return FALSE;
    }
    if (pnTotal != nullptr) *pnTotal = nTotal;
    if (pnAvailable != nullptr) *pnAvailable = nAvailable;
    return TRUE;
}

MemoryStatusSource SetMemoryStatusSource(MemoryStatusSource fnSource) {
    std::lock_guard<std::mutex> xLock(g_xSourceMutex);
    MemoryStatusSource fnOld = std::move(g_fnSource);
    g_fnSource = std::move(fnSource);
    return fnOld;
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX pStatus) {
    if (pStatus == nullptr || pStatus->dwLength != sizeof(MEMORYSTATUSEX)) return FailWith(ERROR_INVALID_PARAMETER);
    MemoryStatusSource fnSource;
    {
        std::lock_guard<std::mutex> xLock(g_xSourceMutex);
        // The source is copied under the lock and called outside it, so a slow source never blocks
        // SetMemoryStatusSource.
        fnSource = g_fnSource;
    }
    DWORDLONG nTotal = 0;
    DWORDLONG nAvailable = 0;
    BOOL bOk = fnSource ? fnSource(&nTotal, &nAvailable) : ReadProcMemInfo(&nTotal, &nAvailable);
    if (!bOk) return FailWith(ERROR_GEN_FAILURE);
    // The whole struct is zeroed, which sets the page-file and virtual counts to 0, and then the
    // caller's dwLength is put back.
    DWORD nLength = pStatus->dwLength;
    *pStatus = MEMORYSTATUSEX{};
    pStatus->dwLength = nLength;
    pStatus->ullTotalPhys = nTotal;
    pStatus->ullAvailPhys = nAvailable;
    // For example, total 8000000 kB and available 2000000 kB give 6000000 * 100 / 8000000 = 75.
    // Long double keeps the product from overflowing. When available exceeds total, the load stays
    // 0.
    if (nTotal > 0 && nAvailable <= nTotal) {
        pStatus->dwMemoryLoad = static_cast<DWORD>(static_cast<long double>(nTotal - nAvailable) * 100 / nTotal);
    }
    return TRUE;
}
