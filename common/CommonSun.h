#pragma once
// Sunrise and sunset: for a place and a day, the moments of true solar noon, sunrise, sunset and
// the middle of the morning and evening civil twilight, as date-and-time texts
// ("%4i-%02i-%02iT%02i:%02i:%02i") in local time; the dawn and dusk of today as "HH:MM" shifted
// by a correction; and conversions between calendar dates and Julian dates.
//
// Angles are degrees; latitude north positive, longitude east positive. Time-zone offsets are
// minutes to add to local time to get universal time (bias), with the daylight bias on top.

#include "platform/CString.h"
#include "platform/Types.h"

// Julian date of a day's start (a fractional day adds its part); 1 January 2000 is 2451544.5.
double DateToJulianDate(int nYear, int nMonth, double dDay);
// The same after Meeus, with the Gregorian correction or without.
double DateToJulianDateMeeus(int nYear, int nMonth, double dDay, bool bGregorian);
// A day number up to about 1.2 days above the Julian date.
double DateToJulianDateApprox(int nYear, int nMonth, double dDay);
// Date and time of a Julian date (all outputs required). The seconds are rounded and carried:
// a time never shows second 60. A Julian date that is not a number or lies 1e9 days or more
// from the epoch gives zeros.
void JulianDateToDateTime(double dJulianDate, int* pnYear, int* pnMonth, int* pnDay, int* pnHour, int* pnMinute,
                          int* pnSecond, bool bGregorian);
// The same with the Gregorian correction from 15 October 1582 on.
void JulianDateToDateTime2(double dJulianDate, int* pnYear, int* pnMonth, int* pnDay, int* pnHour, int* pnMinute,
                           int* pnSecond);

// Solar noon, sunrise, sunset and the middles of the civil twilight before sunrise and after
// sunset, each text written where its pointer is not null; both steps are logged. A Julian date
// of 0 or less means today with the system's time zone (the biases given are then not used).
// Where the sun stays up all day the sunrise and sunset fall on the solar midnights around the
// day, where it stays down both fall on solar noon; the same holds for the twilight at -6°.
void SunriseSunsetCalc(double dJulianDate, int nBias, int nDaylightBias, double dLatitude, double dLongitude,
                       CString* pszSolarNoon, CString* pszSunrise, CString* pszSunset, CString* pszDawnMid,
                       CString* pszDuskMid);
// Today's mid-twilight times as "HH:MM" (dawn, dusk) and the same shifted by "+HH:MM", "-HH:MM"
// or "HH:MM". FALSE when a step failed: dawn and dusk are then "6:00" and "18:00" (also for a
// place whose times cannot be worked out, such as a latitude that is not a number) and a shifted
// time that cannot be made equals the unshifted one. Every pointer may be null.
BOOL GetDawnDuskTimes(double dLatitude, double dLongitude, CString szDawnShift, CString szDuskShift, CString* pszDawn,
                      CString* pszDusk, CString* pszShiftedDawn, CString* pszShiftedDusk);
