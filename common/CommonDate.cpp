/*
 * Reads the system clock and hands out the local date and time as numbers and texts, sets the
 * local clock, and formats day-of-week names, dates and times. GetActualDateTime converts one
 * clock reading with GetLocalTm and fills only the out-parameters that are not null.
 * GetActualDateTime2 takes two readings and gives nothing when they disagree. Days of week leave
 * here numbered 1 Monday to 7 Sunday, the numbering GetDayOfWeekName indexes. The one exception is
 * GetLocalDayAndTime, which passes the SYSTEMTIME numbering through. The formatters keep no state
 * and can be called in any order.
 */
#include "common/CommonDate.h"

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/LastError.h"

#include <cstdint>
#include <ctime>

namespace {

void SetInt(int* pnOut, int nValue) {
    if (pnOut != nullptr) *pnOut = nValue;
}

// The system's 0 Sunday becomes our 7.
int OurDayOfWeek(const struct tm& xTm) { return xTm.tm_wday == 0 ? 7 : xTm.tm_wday; }

// A trace line marked with where it comes from, written as one entry.
template <typename... Args>
void TraceAt(int nLine, LPCWSTR szFormat, const Args&... args) {
    CString szLine;
    // __FILE__ expands here, so every trace names this source file; only the line comes from the
    // caller, which passes its own __LINE__.
    szLine.Format(u"%hs(%i) : ", __FILE__, nLine);
    szLine.AppendFormat(szFormat, args...);
    OutputDebugString(szLine);
}

}  // namespace

void GetActualDateTime(int* pnDayOfWeek, int* pnHour, int* pnMinute, int* pnSecond, CString* pszHourMinute,
                       CString* pszTime, CString* pszDateTimeDay, CString* pszDayDate, CString* pszDate,
                       CString* pszDayDateShort, CString* pszDayDayMonth, CString* pszDateShort, int* pnYear,
                       int* pnMonth, int* pnDay, CString* pszIsoDateTime, int* pnTime32, DWORD* pdwTicks) {
    // The clock and the tick count are read once, at the start, so every number and text below
    // describes the same second however long the formatting takes.
    const time_t nNow = GetTimeNow();
    const DWORD dwTicks = GetTickCount();
    struct tm xTm = {};
    // When the reading cannot be converted, the function returns with every output left as it was
    // and gives the caller no sign of the failure.
    if (!GetLocalTm(nNow, &xTm)) return;

    // The day name is looked up only when an output that uses it was asked for.
    CString szDayName;
    if (pnDayOfWeek != nullptr || pszDateTimeDay != nullptr || pszDayDate != nullptr || pszDayDateShort != nullptr ||
        pszDayDayMonth != nullptr)
        szDayName = GetDayOfWeekName(OurDayOfWeek(xTm));

    SetInt(pnDayOfWeek, OurDayOfWeek(xTm));
    SetInt(pnHour, xTm.tm_hour);
    SetInt(pnMinute, xTm.tm_min);
    SetInt(pnSecond, xTm.tm_sec);
    if (pszHourMinute != nullptr) *pszHourMinute = FormatTimeW(u"%H:%M", xTm);
    if (pszTime != nullptr) *pszTime = FormatTimeW(u"%H:%M:%S", xTm);
    // The format ends in a blank, so the day name follows the time after one space.
    if (pszDateTimeDay != nullptr) *pszDateTimeDay = FormatTimeW(u"%d.%m.%Y %H:%M:%S ", xTm) + szDayName;
    if (pszDayDate != nullptr) *pszDayDate = szDayName + FormatTimeW(u" %d.%m.%Y", xTm);
    if (pszDate != nullptr) *pszDate = FormatTimeW(u"%d.%m.%Y", xTm);
    if (pszDayDateShort != nullptr) *pszDayDateShort = szDayName + FormatTimeW(u" %d.%m.%y", xTm);
    if (pszDayDayMonth != nullptr) *pszDayDayMonth = szDayName + FormatTimeW(u" %d.%m", xTm);
    // The leading blank is part of this text.
    if (pszDateShort != nullptr) *pszDateShort = FormatTimeW(u" %d.%m.%y", xTm);
    SetInt(pnYear, xTm.tm_year + 1900);
    SetInt(pnMonth, xTm.tm_mon + 1);
    SetInt(pnDay, xTm.tm_mday);
    if (pszIsoDateTime != nullptr) *pszIsoDateTime = FormatTimeW(u"%Y-%m-%dT%H:%M:%S", xTm);
    // The seconds since 1970 pass through 64 and then 32 unsigned bits, keeping the low 32; a
    // count above 2^31-1 comes out negative.
    SetInt(pnTime32, static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(nNow))));
    if (pdwTicks != nullptr) *pdwTicks = dwTicks;
}

void GetLocalDayAndTime(int* pnDayOfWeek, int* pnHour, int* pnMinute, int* pnSecond) {
    // All four outputs are required: a null pointer trips the assertion and otherwise leaves every
    // output unwritten.
    ASSERT(pnDayOfWeek != nullptr && pnHour != nullptr && pnMinute != nullptr && pnSecond != nullptr);
    if (pnDayOfWeek == nullptr || pnHour == nullptr || pnMinute == nullptr || pnSecond == nullptr) return;
    SYSTEMTIME xTime = {};
    // wDayOfWeek is passed on unchanged, with 0 for Sunday, unlike the 1-7 numbering of the other
    // functions here.
    GetLocalTime(&xTime);
    *pnDayOfWeek = xTime.wDayOfWeek;
    *pnHour = xTime.wHour;
    *pnMinute = xTime.wMinute;
    *pnSecond = xTime.wSecond;
}

BOOL GetActualDateTime2(int* pnHour, int* pnMinute, int* pnSecond, int* pnDayOfWeek, int* pnDay, int* pnMonth,
                        int* pnYear) {
    // Two readings: a clock that jumps or answers nonsense between them is not trusted.
    const time_t nFirst = GetTimeNow();
    const time_t nSecond = GetTimeNow();
    struct tm xFirst = {}, xSecond = {};
    if (!GetLocalTm(nFirst, &xFirst) || !GetLocalTm(nSecond, &xSecond)) {
        TraceAt(__LINE__, u"GetActualDateTime2() - _localtime64_s() failed due to an invalid argument.\n");
        return FALSE;
    }
    // Readings more than one second apart mean the clock moved between them. tm_year counts from
    // 1900, so a value above 200 is a year after 2100.
    const long long nApart = static_cast<long long>(nSecond) - static_cast<long long>(nFirst);
    if (nApart > 1 || nApart < -1 || xFirst.tm_year > 200 || xSecond.tm_year > 200 ||
        xFirst.tm_year != xSecond.tm_year) {
        // The trace names the larger of the two years.
        const int nYear = (xFirst.tm_year > xSecond.tm_year ? xFirst.tm_year : xSecond.tm_year) + 1900;
        TraceAt(__LINE__, u"GetActualDateTime2() - _time64() failed - returned year %i!\n", nYear);
        return FALSE;
    }
    // Only the first reading's fields are returned.
    SetInt(pnHour, xFirst.tm_hour);
    SetInt(pnMinute, xFirst.tm_min);
    SetInt(pnSecond, xFirst.tm_sec);
    SetInt(pnDayOfWeek, OurDayOfWeek(xFirst));
    SetInt(pnDay, xFirst.tm_mday);
    SetInt(pnMonth, xFirst.tm_mon + 1);
    SetInt(pnYear, xFirst.tm_year + 1900);
    return TRUE;
}

CString GetIsoDateTimeNow() { return CTime::GetCurrentTime().Format(u"%Y-%m-%dT%H:%M:%S"); }

BOOL SetLocalDateTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond) {
    // The fields are words: a value outside them must not wrap into a valid date.
    for (int nValue : {nYear, nMonth, nDay, nHour, nMinute, nSecond}) {
        if (nValue < 0 || nValue > 0xFFFF) return FailWith(ERROR_INVALID_PARAMETER);
    }
    SYSTEMTIME xTime = {};
    xTime.wYear = static_cast<WORD>(nYear);
    xTime.wMonth = static_cast<WORD>(nMonth);
    xTime.wDay = static_cast<WORD>(nDay);
    xTime.wHour = static_cast<WORD>(nHour);
    xTime.wMinute = static_cast<WORD>(nMinute);
    xTime.wSecond = static_cast<WORD>(nSecond);
    // SetLocalTime's result is the answer. wMilliseconds stays 0 from the zeroed structure.
    return SetLocalTime(&xTime);
}

CString GetDayOfWeekName(int nDayOfWeek) {
    // Index 0 is the entry for no day and 1-7 run Monday to Sunday, matching OurDayOfWeek.
    static const LPCWSTR aszNames[] = {u"-", u"Po", u"Út", u"St", u"Čt", u"Pá", u"So", u"Ne"};
    if (nDayOfWeek < 0 || nDayOfWeek > 7) return CString();
    return CString(aszNames[nDayOfWeek]);
}

CString FormatDateText(int nDay, int nMonth, int nYear, int nDayOfWeek, BOOL bShortYear) {
    CString szDate;
    if (bShortYear)
        szDate.Format(u"%02i.%02i.%02i", nDay, nMonth, nYear >= 100 ? nYear % 100 : nYear);
    else
        szDate.Format(u"%02i.%02i.%04i", nDay, nMonth, nYear);
    // A negative day of week leaves the name off; 0 puts "-" and a blank in front.
    if (nDayOfWeek >= 0) szDate = GetDayOfWeekName(nDayOfWeek) + u" " + szDate;
    return szDate;
}

CString FormatTimeText(int nHour, int nMinute, int nSecond) {
    CString szTime;
    // A negative second drops the seconds field: (7, 5, -1) gives "07:05".
    if (nSecond < 0)
        szTime.Format(u"%02i:%02i", nHour, nMinute);
    else
        szTime.Format(u"%02i:%02i:%02i", nHour, nMinute, nSecond);
    return szTime;
}
