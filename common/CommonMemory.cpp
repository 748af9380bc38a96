/*
 * Reads free physical memory through GlobalMemoryStatusEx and keeps a small process-wide record of
 * it under one mutex. Every public call except the drop text takes that lock and goes through
 * ReadFreeMemoryLocked, which also stores the latest free count. A drop check therefore moves the
 * baseline for the next text's trend as well. CheckFreeMemoryDrop follows a falling minimum that
 * starts at the total memory, GetFreeMemoryDropText turns a new minimum into a warning, and
 * ResetFreeMemoryWatch restores the first-run values.
 */
#include "common/CommonMemory.h"

#include "common/CommonSystem.h"

#include <mutex>

namespace {

std::mutex g_xWatchMutex;
// The free count of the latest successful reading, which is the base for the next trend.
DWORDLONG g_nLastFree = 0;  // 0: no reading yet
// The lowest free count so far; it means something only once g_bLowestSet is TRUE.
DWORDLONG g_nLowestFree = 0;
// The minimum that the latest new minimum replaced, which the warning shows as the old value.
DWORDLONG g_nPreviousLowest = 0;
BOOL g_bLowestSet = FALSE;

// GetFreeMemoryText with the watch's lock held.
CString ReadFreeMemoryLocked(DWORDLONG* pnFree, DWORDLONG* pnTotal, BOOL bWithTrend, BOOL* pbRead) {
    MEMORYSTATUSEX xStatus{};
    // dwLength must be set before the call or the structure is refused.
    xStatus.dwLength = sizeof(xStatus);
    *pbRead = GlobalMemoryStatusEx(&xStatus);
    if (pnFree != nullptr) *pnFree = *pbRead ? xStatus.ullAvailPhys : 0;
    if (pnTotal != nullptr) *pnTotal = *pbRead ? xStatus.ullTotalPhys : 0;
    if (!*pbRead) return CString(u"? B");

    DWORDLONG nFree = xStatus.ullAvailPhys;
    LPCWSTR szTrend = u"";
    // 0 stands for no earlier reading, so a real reading of 0 free bytes would also give no trend
    // next time.
    if (g_nLastFree != 0) {
        if (nFree < g_nLastFree) {
            szTrend = u" Dn";
        } else if (nFree > g_nLastFree) {
            szTrend = u" Up";
        }
    }
    // Stored whether or not the trend is shown, so the next call of either kind compares against
    // this reading.
    g_nLastFree = nFree;
    CString szText;
    szText.Format(u"%llu B%s", nFree, bWithTrend ? szTrend : u"");
    return szText;
}

}  // namespace

CString GetFreeMemoryText(DWORDLONG* pnFree, DWORDLONG* pnTotal, BOOL bWithTrend) {
    std::lock_guard<std::mutex> xLock(g_xWatchMutex);
    BOOL bRead = FALSE;
    return ReadFreeMemoryLocked(pnFree, pnTotal, bWithTrend, &bRead);
}

BOOL CheckFreeMemoryDrop(DWORDLONG* pnLowest, DWORDLONG* pnPrevious, DWORDLONG* pnFree) {
    std::lock_guard<std::mutex> xLock(g_xWatchMutex);
    DWORDLONG nFree = 0;
    DWORDLONG nTotal = 0;
    BOOL bRead = FALSE;
    ReadFreeMemoryLocked(&nFree, &nTotal, FALSE, &bRead);
    BOOL bDrop = FALSE;
    if (bRead) {
        // Taken from the first reading that succeeds, not the first call: a failed first
        // reading would otherwise leave the lowest value at 0 and hide every fall.
        if (!g_bLowestSet) {
            g_nLowestFree = nTotal;
            g_bLowestSet = TRUE;
        }
        if (nFree < g_nLowestFree) {
            g_nPreviousLowest = g_nLowestFree;
            g_nLowestFree = nFree;
            bDrop = TRUE;
        }
    }
    if (pnLowest != nullptr) *pnLowest = g_nLowestFree;
    if (pnPrevious != nullptr) *pnPrevious = g_nPreviousLowest;
    if (pnFree != nullptr) *pnFree = nFree;
    return bDrop;
}

CString GetFreeMemoryDropText(BOOL bWithSignal) {
    DWORDLONG nLowest = 0;
    DWORDLONG nPrevious = 0;
    CString szText;
    // CheckFreeMemoryDrop takes the lock itself and the lock is not held here, so it is never
    // taken twice.
    if (!CheckFreeMemoryDrop(&nLowest, &nPrevious, nullptr)) return szText;
    szText.Format(u"**!!** zmensila se volna pamet z %llu B na %llu B **!!**", nPrevious, nLowest);
    if (bWithSignal) PlaySignal(-1, CString(), -1, -1, -1);
    return szText;
}

void ResetFreeMemoryWatch() {
    std::lock_guard<std::mutex> xLock(g_xWatchMutex);
    g_nLastFree = 0;
    g_nLowestFree = 0;
    g_nPreviousLowest = 0;
    g_bLowestSet = FALSE;
}
