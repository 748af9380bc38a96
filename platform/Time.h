#pragma once
// Calendar time as the program knows it: seconds since 1970 (CTime), spans in seconds
// (CTimeSpan), local time through localtime_r and the Windows C run time's strftime codes.
// The clock can be replaced, so that time stamps and prefixes can be tested.

#include "platform/CString.h"
#include "platform/Types.h"

#include <ctime>

// The clock every reading of the current calendar time goes through. Null puts the
// system clock back. Set it before the threads that read it start.
typedef time_t (*PFN_TIME_SOURCE)();
void SetTimeSource(PFN_TIME_SOURCE pfnSource);
time_t GetTimeNow();

// Local time of a calendar time; FALSE when it cannot be represented.
BOOL GetLocalTm(time_t nTime, struct tm* pTm);

// strftime with the Windows codes: %a %A %b %B %c %d %H %I %j %m %M %p %S %U %w %W %x %X %y
// %Y %z %Z %%, the C99 additions %C %D %e %F %g %G %h %n %r %R %t %T %u %V, and the '#' flag,
// which drops leading zeros of numbers (%#H is the hour 0-23) and gives %#c and %#x their long
// forms. Names are those of the "C" locale. An unknown code is copied as it stands.
CString FormatTimeW(LPCWSTR szFormat, const struct tm& xTm);

class CTimeSpan {
public:
    CTimeSpan() = default;
    CTimeSpan(LONGLONG nSeconds) : m_nSpan(nSeconds) {}
    CTimeSpan(LONG nDays, int nHours, int nMins, int nSecs)
        : m_nSpan(((static_cast<LONGLONG>(nDays) * 24 + nHours) * 60 + nMins) * 60 + nSecs) {}

    LONGLONG GetDays() const { return m_nSpan / 86400; }
    LONGLONG GetTotalHours() const { return m_nSpan / 3600; }
    LONGLONG GetTotalMinutes() const { return m_nSpan / 60; }
    LONGLONG GetTotalSeconds() const { return m_nSpan; }
    LONG GetHours() const { return static_cast<LONG>(GetTotalHours() % 24); }
    LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() % 60); }
    LONG GetSeconds() const { return static_cast<LONG>(m_nSpan % 60); }

    // %D whole days, %H %M %S hours, minutes and seconds with two digits, %% a percent sign.
    CString Format(LPCWSTR szFormat) const;

    CTimeSpan operator+(CTimeSpan x) const { return CTimeSpan(m_nSpan + x.m_nSpan); }
    CTimeSpan operator-(CTimeSpan x) const { return CTimeSpan(m_nSpan - x.m_nSpan); }
    friend bool operator==(CTimeSpan a, CTimeSpan b) { return a.m_nSpan == b.m_nSpan; }
    friend bool operator<(CTimeSpan a, CTimeSpan b) { return a.m_nSpan < b.m_nSpan; }

private:
    LONGLONG m_nSpan = 0;
};

class CTime {
public:
    CTime() = default;
    CTime(time_t nTime) : m_nTime(nTime) {}
    // Local time; nDST < 0 lets the system decide daylight time. An impossible date gives 0.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);

    static CTime GetCurrentTime() { return CTime(GetTimeNow()); }

    time_t GetTime() const { return m_nTime; }
    // Local broken-down time; FALSE when the time cannot be represented.
    BOOL GetLocalTm(struct tm* pTm) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday

    // The local time through FormatTimeW; empty when it cannot be represented.
    CString Format(LPCWSTR szFormat) const;

    CTimeSpan operator-(CTime x) const { return CTimeSpan(static_cast<LONGLONG>(m_nTime - x.m_nTime)); }
    CTime operator+(CTimeSpan x) const { return CTime(m_nTime + static_cast<time_t>(x.GetTotalSeconds())); }
    CTime operator-(CTimeSpan x) const { return CTime(m_nTime - static_cast<time_t>(x.GetTotalSeconds())); }
    friend bool operator==(CTime a, CTime b) { return a.m_nTime == b.m_nTime; }
    friend bool operator<(CTime a, CTime b) { return a.m_nTime < b.m_nTime; }

private:
    time_t m_nTime = 0;
};
