/*
 * Implements the Windows-style clock calls over std::chrono and the C time functions. The tick
 * count and the performance counter both read the steady clock, so they do not jump when the wall
 * clock changes. The local time and the zone data go through GetTimeNow and GetLocalTm.
 * SetLocalTime checks the date first, then passes it to a handler kept in a mutex-guarded global,
 * or to a refusal when no handler is installed. Handlers can be swapped from any thread at any
 * time.
 */
#include "platform/Clock.h"

#include "platform/Debug.h"
#include "platform/LastError.h"
#include "platform/Time.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

// Guards g_fnSetLocalTime; only copying and swapping the handler happen under it, never the call
// itself.
std::mutex g_xHandlerLock;
// Empty until SetSetLocalTimeHandler installs one; while empty, SetLocalTime falls back to
// RefuseSetLocalTime.
SetLocalTimeHandler g_fnSetLocalTime;

// Default handler: it logs the requested time and fails, so callers get FALSE with a last error,
// the same as a real privilege failure.
BOOL RefuseSetLocalTime(const SYSTEMTIME& xTime) {
    TRACE(u"SetLocalTime(%04i-%02i-%02i %02i:%02i:%02i) refused: the system clock is not changed from here.\n",
          static_cast<int>(xTime.wYear), static_cast<int>(xTime.wMonth), static_cast<int>(xTime.wDay),
          static_cast<int>(xTime.wHour), static_cast<int>(xTime.wMinute), static_cast<int>(xTime.wSecond));
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
}

// Gregorian rule: a year divisible by 100 is a leap year only when it is also divisible by 400.
bool IsLeap(int nYear) { return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0; }

// nMonth must be 1-12 because it indexes anDays from zero; SetLocalTime checks the month before it
// calls this.
int DaysInMonth(int nYear, int nMonth) {
    static const int anDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return nMonth == 2 && IsLeap(nYear) ? 29 : anDays[nMonth - 1];
}

// Copies at most 31 characters, so the 32-unit field always ends with a zero; each byte is widened
// as is, and a null name gives an empty string.
void CopyZoneName(WCHAR* szOut, const char* szName) {
    int i = 0;
    for (; szName != nullptr && szName[i] != 0 && i < 31; i++) szOut[i] = static_cast<unsigned char>(szName[i]);
    szOut[i] = 0;
}

}  // namespace

// Steady-clock milliseconds cut to 32 bits, so the value wraps; the difference of two readings
// taken in DWORD arithmetic stays correct across a wrap.
DWORD GetTickCount() {
    const auto xSince = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(xSince).count());
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* pCount) {
    if (pCount == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    const auto xSince = std::chrono::steady_clock::now().time_since_epoch();
    // Nanoseconds divided by 100; for example 1,500,000,000 ns reads as 15,000,000, which over the
    // frequency below is 1.5 s.
    pCount->QuadPart = std::chrono::duration_cast<std::chrono::nanoseconds>(xSince).count() / 100;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* pFrequency) {
    if (pFrequency == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    pFrequency->QuadPart = 10000000;
    return TRUE;
}

void Sleep(DWORD dwMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds)); }

void GetLocalTime(LPSYSTEMTIME pTime) {
    ASSERT(pTime != nullptr);
    if (pTime == nullptr) return;
    const auto xSince = std::chrono::system_clock::now().time_since_epoch();
    // The remainder can be negative for a time before the epoch, which is why it is clamped at 0
    // below.
    const auto nMillis = std::chrono::duration_cast<std::chrono::milliseconds>(xSince).count() % 1000;
    struct tm xTm = {};
    *pTime = SYSTEMTIME{};
    if (!GetLocalTm(GetTimeNow(), &xTm)) return;
    // struct tm counts years from 1900 and months from 0, hence the offsets.
    pTime->wYear = static_cast<WORD>(xTm.tm_year + 1900);
    pTime->wMonth = static_cast<WORD>(xTm.tm_mon + 1);
    pTime->wDayOfWeek = static_cast<WORD>(xTm.tm_wday);
    pTime->wDay = static_cast<WORD>(xTm.tm_mday);
    pTime->wHour = static_cast<WORD>(xTm.tm_hour);
    pTime->wMinute = static_cast<WORD>(xTm.tm_min);
    pTime->wSecond = static_cast<WORD>(xTm.tm_sec);
    pTime->wMilliseconds = static_cast<WORD>(nMillis < 0 ? 0 : nMillis);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION pInfo) {
    if (pInfo == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    const time_t nNow = GetTimeNow();
    struct tm xNow = {};
    if (!GetLocalTm(nNow, &xNow)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    // The zone's standard and daylight offsets, from the middle of winter and of summer of this
    // year (either half may be the daylight one: the southern zones, or Dublin's winter time).
    struct tm xStandard = xNow, xDaylight = xNow;
    bool bHasDaylight = false;
    // Probes noon on the 15th of January and of July; mktime with tm_isdst -1 decides whether
    // daylight time applies, and whichever probe reports it becomes the daylight half.
    for (int nMonth : {0, 6}) {
        struct tm xProbe = {};
        xProbe.tm_year = xNow.tm_year;
        xProbe.tm_mon = nMonth;
        xProbe.tm_mday = 15;
        xProbe.tm_hour = 12;
        xProbe.tm_isdst = -1;
        const time_t nProbe = mktime(&xProbe);
        struct tm xLocal = {};
        if (nProbe == static_cast<time_t>(-1) || !GetLocalTm(nProbe, &xLocal)) continue;
        if (xLocal.tm_isdst > 0) {
            xDaylight = xLocal;
            bHasDaylight = true;
        } else {
            xStandard = xLocal;
        }
    }
    // The current moment overrides its own half, so the half in force now is right even if a probe
    // failed.
    if (xNow.tm_isdst > 0)
        xDaylight = xNow;
    else
        xStandard = xNow;
    bHasDaylight = bHasDaylight || xNow.tm_isdst > 0;

    *pInfo = TIME_ZONE_INFORMATION{};
    // tm_gmtoff is seconds east of UTC and the bias is minutes to add. For example, 3600 s in
    // winter and 7200 s in summer give Bias -60 and DaylightBias -(7200-3600)/60 = -60.
    pInfo->Bias = static_cast<LONG>(-xStandard.tm_gmtoff / 60);
    CopyZoneName(pInfo->StandardName, xStandard.tm_zone);
    // Without daylight time, only Bias and StandardName are filled; the daylight fields stay zero.
    if (!bHasDaylight) return TIME_ZONE_ID_UNKNOWN;
    pInfo->DaylightBias = static_cast<LONG>(-(xDaylight.tm_gmtoff - xStandard.tm_gmtoff) / 60);
    CopyZoneName(pInfo->DaylightName, xDaylight.tm_zone);
    return xNow.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

// Swaps under the lock and hands back the previous handler, so the caller can put it back later.
SetLocalTimeHandler SetSetLocalTimeHandler(SetLocalTimeHandler fnHandler) {
    std::lock_guard<std::mutex> xGuard(g_xHandlerLock);
    SetLocalTimeHandler fnPrevious = std::move(g_fnSetLocalTime);
    g_fnSetLocalTime = std::move(fnHandler);
    return fnPrevious;
}

BOOL SetLocalTime(const SYSTEMTIME* pTime) {
    if (pTime == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    const SYSTEMTIME& x = *pTime;
    // Rejects a day past the end of its month, such as day 29 of February in a year that is not a
    // leap year; wDayOfWeek is not checked.
    if (x.wYear < 1601 || x.wYear > 30827 || x.wMonth < 1 || x.wMonth > 12 || x.wDay < 1 ||
        x.wDay > DaysInMonth(x.wYear, x.wMonth) || x.wHour > 23 || x.wMinute > 59 || x.wSecond > 59 ||
        x.wMilliseconds > 999)
        return FailWith(ERROR_INVALID_PARAMETER);
    // The handler is copied out under the lock and called after the lock is released. A handler
    // that itself calls SetSetLocalTimeHandler therefore does not deadlock on the non-recursive
    // mutex, and a swap during the call leaves the running copy intact.
    SetLocalTimeHandler fnHandler;
    {
        std::lock_guard<std::mutex> xGuard(g_xHandlerLock);
        fnHandler = g_fnSetLocalTime;
    }
    return fnHandler ? fnHandler(x) : RefuseSetLocalTime(x);
}
