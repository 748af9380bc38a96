/*
 * Gives tick counts, a busy wait on the performance counter and sleeps that a stop flag cuts
 * short. Both SleepWithStopFlag overloads wrap their flag in a reader and hand it to SleepSliced,
 * which does the slicing for both. Nothing is kept between calls.
 */
#include "common/CommonDateWait.h"

#include "platform/Clock.h"

#include <atomic>
#include <functional>

namespace {

void SleepSliced(int nMilliseconds, bool bHasFlag, const std::function<bool()>& fnStopped) {
    if (bHasFlag && fnStopped()) return;
    if (!bHasFlag || nMilliseconds <= 100) {
        if (nMilliseconds > 0) Sleep(static_cast<DWORD>(nMilliseconds));
        return;
    }
    // 350 ms with a flag sleeps 100, 100, 100 and then 50, checking the flag before each piece.
    for (int i = 0; i < nMilliseconds / 100; i++) {
        if (fnStopped()) return;
        Sleep(100);
    }
    if (!fnStopped() && nMilliseconds % 100 > 0) Sleep(static_cast<DWORD>(nMilliseconds % 100));
}

}  // namespace

DWORD StoreTickCount(DWORD* pdwOut) {
    ASSERT(pdwOut != nullptr);
    const DWORD dwTicks = GetTickCount();
    if (pdwOut != nullptr) *pdwOut = dwTicks;
    return dwTicks;
}

// Unsigned subtraction wraps: a start of 0xFFFFFF00 and a count of 0x100 give 0x200, 512 ms.
DWORD GetTicksElapsed(DWORD dwStart) { return GetTickCount() - dwStart; }

void WaitMicroseconds(ULONGLONG nMicroseconds) {
    LARGE_INTEGER xStart = {}, xFrequency = {}, xNow = {};
    QueryPerformanceCounter(&xStart);
    QueryPerformanceFrequency(&xFrequency);
    const ULONGLONG nFrequency = static_cast<ULONGLONG>(xFrequency.QuadPart);
    // Whole seconds and the rest apart, so that a long wait does not overflow the product.
    const ULONGLONG nCounts = nMicroseconds / 1000000 * nFrequency + nMicroseconds % 1000000 * nFrequency / 1000000;
    // The +1 makes the loop end strictly past the computed count, so the wait is never shorter
    // than asked. At 10,000,000 counts a second, 2,500,000 µs is 25,000,000 counts.
    const ULONGLONG nEnd = nCounts + static_cast<ULONGLONG>(xStart.QuadPart) + 1;
    do {
        QueryPerformanceCounter(&xNow);
    } while (static_cast<ULONGLONG>(xNow.QuadPart) < nEnd);
}

void SleepWithStopFlag(int nMilliseconds, const BOOL* pbStop) {
    // The flag is written by another thread without a lock: read it atomically each time.
    SleepSliced(nMilliseconds, pbStop != nullptr,
                [pbStop]() { return std::atomic_ref<BOOL>(*const_cast<BOOL*>(pbStop)).load() != FALSE; });
}

void SleepWithStopFlag(int nMilliseconds, const std::atomic<BOOL>* pbStop) {
    SleepSliced(nMilliseconds, pbStop != nullptr, [pbStop]() { return pbStop->load() != FALSE; });
}
