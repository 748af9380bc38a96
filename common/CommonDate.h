#pragma once
// Date and time helpers: the current local date and time in many forms, day-of-week
// abbreviations, date and time texts, their readers (day.month.year, H:MM, HH:MM:SS and the
// date-and-time text YYYY-MM-DDTHH:MM:SS) and arithmetic on them. Ticks and waits are in
// common/CommonDateWait.h.
//
// Day of week, our numbering: 1 Monday to 7 Sunday, 0 no day. The date-and-time text is
// "%4i-%02i-%02iT%02i:%02i:%02i" in local time: date at 0-9, 'T' at 10, time from 11.
// Numbers in texts are read as _wtoi reads them: blanks, a sign, then the digits up to the
// first other character, so "7:5x" reads as 07:05. Only a field without any digit there is
// refused (where _wtoi would read 0): "ab:cd" is not a time. Out-parameters may be null unless
// said otherwise.

#include "platform/CString.h"
#include "platform/Time.h"
#include "platform/Types.h"

// The current local time, read once (with the tick count) and given in every form asked for:
// day of week (1 Monday-7 Sunday), hour, minute, second, "%H:%M", "%H:%M:%S",
// "%d.%m.%Y %H:%M:%S Po", "Po %d.%m.%Y", "%d.%m.%Y", "Po %d.%m.%y", "Po %d.%m", " %d.%m.%y",
// year, month, day, "%Y-%m-%dT%H:%M:%S", the low 32 bits of the seconds since 1970 and the tick
// count ("Po" standing for the day's abbreviation).
void GetActualDateTime(int* pnDayOfWeek, int* pnHour, int* pnMinute, int* pnSecond, CString* pszHourMinute,
                       CString* pszTime, CString* pszDateTimeDay, CString* pszDayDate, CString* pszDate,
                       CString* pszDayDateShort, CString* pszDayDayMonth, CString* pszDateShort, int* pnYear,
                       int* pnMonth, int* pnDay, CString* pszIsoDateTime, int* pnTime32, DWORD* pdwTicks);
// The local time with the system's day numbering (0 Sunday-6 Saturday); all pointers required.
void GetLocalDayAndTime(int* pnDayOfWeek, int* pnHour, int* pnMinute, int* pnSecond);
// The local time from two clock readings; FALSE (with a trace, outputs untouched) when a reading
// cannot be converted, the two lie more than a second or a year apart, or one lies after 2100.
BOOL GetActualDateTime2(int* pnHour, int* pnMinute, int* pnSecond, int* pnDayOfWeek, int* pnDay, int* pnMonth,
                        int* pnYear);
// "%Y-%m-%dT%H:%M:%S" of now.
CString GetIsoDateTimeNow();
// Asks the system to set its local time (milliseconds 0); FALSE when it refuses. See
// platform/Clock.h: this program's own handler always refuses.
BOOL SetLocalDateTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);

// "-", "Po", "Út", "St", "Čt", "Pá", "So", "Ne" for 0-7; empty for anything else.
CString GetDayOfWeekName(int nDayOfWeek);
// "%02i.%02i.%04i", or with bShortYear "%02i.%02i.%02i" of the year modulo 100 (years below 100
// as they are); a day of week of 0 or more puts its name and a blank in front.
CString FormatDateText(int nDay, int nMonth, int nYear, int nDayOfWeek, BOOL bShortYear);
// "%02i:%02i:%02i", or "%02i:%02i" when the second is negative.
CString FormatTimeText(int nHour, int nMinute, int nSecond);

// "H:MM" or "HH:MM" (4 or 5 characters, the colon at 1 or 2), hour 0-23, minute 0-59; outputs
// written only on success.
BOOL ParseHourMinute(CString szText, int* pnHour, int* pnMinute);
// "HH:MM:SS" or "H:MM:SS" (blanks around ignored), or the short form of ParseHourMinute with
// second 0. The long form writes the three numbers it read even when a check fails.
BOOL ParseTimeText(CString szText, int* pnHour, int* pnMinute, int* pnSecond, int* pnSecondsOfDay);
// "d.m.y" (at least 6 characters): day 0-31, month 0-12, year 0-2999, a year below 99 in this
// century. Once both dots are found the numbers are written, also when a range check fails.
BOOL ParseDateText(CString szText, int* pnDay, int* pnMonth, int* pnYear);
// "YYYY-MM-DD": TRUE for any text of 10 characters, the numbers written then (not checked).
BOOL ParseIsoDate(CString szText, int* pnDay, int* pnMonth, int* pnYear);
// "HH:MM" of a time "H:MM:SS" / "HH:MM:SS" (or of the time part of a date-and-time text when
// bFromDateTime), rounded to the nearest minute; the result (may be null) written on success.
BOOL RoundTimeToMinute(CString szText, BOOL bFromDateTime, CString* pszResult);
// The parts of a date-and-time text: the date and time as they stand, the date as "dd.mm.yyyy"
// and the time rounded to "HH:MM". TRUE when 'T' stands at index 10 and the rounding (when
// asked for) succeeded.
BOOL SplitIsoDateTime(CString szText, CString* pszDatePart, CString* pszTimePart, CString* pszDateText,
                      CString* pszHourMinute);
// The date-and-time text of a time (ParseTimeText) and a date (ParseDateText).
BOOL MakeIsoDateTime(CString szTime, CString szDate, CString* pszResult);
// "HH:MM" of a time of day moved by "+HH:MM", "-HH:MM" or "HH:MM", around midnight; the result
// is required.
BOOL ShiftTimeText(CString szTime, CString szShift, CString* pszResult);
// 1 when the time lies within from-to (both ends included; from after to runs over midnight),
// 0 when not, -1 when a text cannot be read.
int IsTimeInInterval(CString szTime, CString szFrom, CString szTo);
// Days from the moment of a date-and-time text to now, in whole hours / 24; -1.0 for a text
// that cannot be read or a moment before 1970. Elapsed gets the span.
double GetDaysSinceIsoDateTime(CString szDateTime, CTimeSpan* pElapsed);
// The date-and-time text of the moment some days (at most 24855 either way) after the one
// given; empty on failure (reached and ok then 0). Reached is 1 when the new moment lies less
// than an hour ahead or in the past; dateText gets the new date as "dd.mm.yyyy".
CString AddDaysToIsoDateTime(int nDays, CString szDateTime, BOOL* pbReached, CString* pszDateText, BOOL* pbOk);
