#pragma once
// The system clock as the program reads it: the millisecond tick count, the performance
// counter, sleeping, the local time as SYSTEMTIME, the time-zone information and setting the
// local time.
//
// The local time and the zone's state read the calendar time through GetTimeNow
// (platform/Time.h), so a test that replaces the time source moves them too; the milliseconds
// come from the system clock. The zone is the system's (TZ, localtime_r, tm_gmtoff).
//
// Setting the clock goes through a replaceable handler. The system's handler refuses with
// ERROR_PRIVILEGE_NOT_HELD: this program never changes the machine's clock, which belongs to
// the system's time service.

#include "platform/Types.h"

#include <functional>

#define ERROR_PRIVILEGE_NOT_HELD 1314L

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1-12
    WORD wDayOfWeek;  // 0 Sunday to 6 Saturday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

// Biases are minutes added to local time to get universal time; the daylight bias is added on
// top while daylight time is in force. The transition dates are not filled (all zero).
struct TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
typedef TIME_ZONE_INFORMATION* LPTIME_ZONE_INFORMATION;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// Milliseconds since an arbitrary start (the monotonic clock), wrapping after about 49.7 days.
DWORD GetTickCount();
// The performance counter counts 100 ns units of the monotonic clock (frequency 10 MHz).
BOOL QueryPerformanceCounter(LARGE_INTEGER* pCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* pFrequency);
void Sleep(DWORD dwMilliseconds);

void GetLocalTime(LPSYSTEMTIME pTime);
// TIME_ZONE_ID_DAYLIGHT or _STANDARD for a zone with daylight time, _UNKNOWN for one without,
// _INVALID when the local time cannot be read.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION pInfo);

// Gets a checked local time; TRUE when the clock was set.
typedef std::function<BOOL(const SYSTEMTIME& xTime)> SetLocalTimeHandler;
// Installs a handler (an empty one restores the system's refusal); returns the one it replaces.
SetLocalTimeHandler SetSetLocalTimeHandler(SetLocalTimeHandler fnHandler);
// ERROR_INVALID_PARAMETER for a time that does not exist (the day of week is not checked),
// else the handler's answer.
BOOL SetLocalTime(const SYSTEMTIME* pTime);
