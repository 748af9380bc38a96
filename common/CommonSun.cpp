/*
 * Converts calendar dates to and from Julian dates and works out the sun's times for a place.
 * CalcSunTimes takes a Julian date, or today with the system's zone when it is 0 or less. It finds
 * the mean solar noon for the longitude and the sun's position, and from the hour angles at -0.83°
 * and -6° it gets sunrise, sunset and the middles of civil twilight. Each moment gets the zone
 * offset in days and becomes a text through JulianDateToDateTime. SunriseSunsetCalc hands straight
 * to it, and GetDawnDuskTimes runs it for today, then rounds and shifts the twilight texts.
 */
#include "common/CommonSun.h"

#include "platform/Clock.h"
#include "common/CommonDate.h"
#include "common/CommonMath.h"
#include "common/CommonStream.h"
#include "common/SysOut.h"

#include <algorithm>
#include <cmath>

namespace {

double SinDeg(double x) { return std::sin(DegToRad(x)); }
double CosDeg(double x) { return std::cos(DegToRad(x)); }

// The hour angle (degrees) at which the sun stands at the altitude. A sun that never comes down
// to it gives 180 (the whole day above), one that never comes up to it 0.
double HourAngle(double dAltitude, double dLatitude, double dDeclination) {
    // The sunrise equation: cos ω = (sin h − sin φ·sin δ) / (cos φ·cos δ). At latitude 0,
    // declination 0 and altitude -0.83°, the quotient is sin(-0.83°) ≈ -0.0145 and ω ≈ 90.83°.
    const double dCos =
        (SinDeg(dAltitude) - SinDeg(dLatitude) * SinDeg(dDeclination)) / (CosDeg(dLatitude) * CosDeg(dDeclination));
    // A quotient beyond ±1 means the altitude is never reached and clamps to 180 or 0. A NaN
    // quotient passes the clamp and gives NaN.
    return RadToDeg(std::acos(std::clamp(dCos, -1.0, 1.0)));
}

bool IsLeap(int nYear, bool bGregorian) {
    if (!bGregorian) return nYear % 4 == 0;
    return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
}

int DaysInMonth(int nYear, int nMonth, bool bGregorian) {
    static const int anDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (nMonth < 1 || nMonth > 12) return 31;
    return nMonth == 2 && IsLeap(nYear, bGregorian) ? 29 : anDays[nMonth - 1];
}

// Rounded seconds can reach 60 and, from a time of day a hair below a whole hour, the minute can
// come out as -1: the time is normalised through its total and a full day moves the date on.
void NormaliseTime(int* pnYear, int* pnMonth, int* pnDay, int* pnHour, int* pnMinute, int* pnSecond, bool bGregorian) {
    // Worked through the total: 23:59:60 gives 86400, which becomes 0:00:00 of the next day;
    // 5:-1:30 gives 17970, read back as 4:59:30. A negative total is held at midnight, and at most
    // one day is carried.
    int nTotal = *pnHour * 3600 + *pnMinute * 60 + *pnSecond;
    if (nTotal < 0) nTotal = 0;
    if (nTotal >= 86400) {
        nTotal -= 86400;
        if (++*pnDay > DaysInMonth(*pnYear, *pnMonth, bGregorian)) {
            *pnDay = 1;
            if (++*pnMonth > 12) {
                *pnMonth = 1;
                ++*pnYear;
            }
        }
    }
    *pnHour = nTotal / 3600;
    *pnMinute = nTotal / 60 % 60;
    *pnSecond = nTotal % 60;
}

// Julian dates whose steps stay well within the int range (about 2.7 million years either way).
bool IsUsableJulianDate(double dJulianDate) { return std::isfinite(dJulianDate) && std::fabs(dJulianDate) < 1e9; }

void SetZeroDateTime(int* pnYear, int* pnMonth, int* pnDay, int* pnHour, int* pnMinute, int* pnSecond) {
    *pnYear = *pnMonth = *pnDay = *pnHour = *pnMinute = *pnSecond = 0;
}

CString DateTimeText(double dJulianDate) {
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    JulianDateToDateTime(dJulianDate, &nYear, &nMonth, &nDay, &nHour, &nMinute, &nSecond, true);
    CString szText;
    szText.Format(u"%4i-%02i-%02iT%02i:%02i:%02i", nYear, nMonth, nDay, nHour, nMinute, nSecond);
    return szText;
}

}  // namespace

// January and February count as months 13 and 14 of the year before, so the leap day closes the
// counting year. Trace for 2000, month 1, day 1: M = 13, Y = 1999, (153·13 − 457)/5 → 306,
// 365·1999 = 729635, leap terms 499 − 19 + 4. With the day and 1721118.5 the sum is 2451544.5.
double DateToJulianDate(int nYear, int nMonth, double dDay) {
    // In doubles throughout, so that no year or month can overflow.
    double M = nMonth, Y = nYear;
    if (nMonth < 3) {
        M += 12;
        Y -= 1;
    }
    return dDay + TruncToInt((153 * M - 457) / 5) + 365 * Y + DoubleToIntDown(Y / 4) - DoubleToIntDown(Y / 100) +
           DoubleToIntDown(Y / 400) + 1721118.5;
}

// B is the Gregorian correction 2 − A + A/4 from the century A, and 0 without it. For 2000, month
// 1, day 1: A = 19, B = −13, 365.25·6715 → 2452653, 30.6001·14 → 428, and 2452653 + 428 + 1 − 13 −
// 1524.5 = 2451544.5.
double DateToJulianDateMeeus(int nYear, int nMonth, double dDay, bool bGregorian) {
    double Y = nYear, M = nMonth;
    if (nMonth < 3) {
        Y -= 1;
        M += 12;
    }
    double B = 0;
    if (bGregorian) {
        const int A = TruncToInt(Y / 100.0);
        B = 2.0 - A + TruncToInt(A / 4.0);
    }
    return (static_cast<double>(DoubleToIntDown(365.25 * (Y + 4716))) + DoubleToIntDown(30.6001 * (M + 1))) + dDay + B -
           1524.5;
}

// Without a century correction or truncation. For 2000, month 1, day 1 it gives 365.25·1999 +
// 30.6·14 + 1 + 1720981.5 = 2451545.65, which is 1.15 above the exact value.
double DateToJulianDateApprox(int nYear, int nMonth, double dDay) {
    double Y = nYear - 1.0, M = nMonth + 13.0;
    if (nMonth > 2) {
        Y = nYear;
        M = nMonth + 1.0;
    }
    return 365.25 * Y + 30.6 * M + dDay + 1720981.5;
}

void JulianDateToDateTime(double dJulianDate, int* pnYear, int* pnMonth, int* pnDay, int* pnHour, int* pnMinute,
                          int* pnSecond, bool bGregorian) {
    ASSERT(pnYear && pnMonth && pnDay && pnHour && pnMinute && pnSecond);
    if (!pnYear || !pnMonth || !pnDay || !pnHour || !pnMinute || !pnSecond) return;
    if (!IsUsableJulianDate(dJulianDate)) return SetZeroDateTime(pnYear, pnMonth, pnDay, pnHour, pnMinute, pnSecond);
    const double x = dJulianDate + 0.5;
    const int Z = TruncToInt(x);
    const double F = x - Z;
    double A = Z;
    if (bGregorian) {
        // Z is a day number that changes at midnight, and F is the time of day. nAlpha and
        // nAlpha/4 add back the century leap days the Gregorian calendar leaves out. For
        // 2451544.5: Z = 2451545, F = 0, nAlpha = 15, A = 2451545 + 1 + 15 − 3 = 2451558.
        const int nAlpha = DoubleToIntDown((Z - 1867216.25) / 36524.25);
        A = Z + 1.0 + nAlpha - DoubleToIntDown(nAlpha / 4.0);
    }
    // Continuing the trace: B = 2453082, C = 6715, D = 2452653, E = 429/30.6001 → 14, and the day
    // is 429 − 428 + 0 = 1. E = 14 gives month 1, and months 1 and 2 give year 6715 − 4715 = 2000.
    const double B = A + 1524;
    const int C = DoubleToIntDown((B - 122.1) / 365.25);
    const int D = DoubleToIntDown(365.25 * C);
    const int E = DoubleToIntDown((B - D) / 30.6001);
    const double dDay = (B - D - DoubleToIntDown(30.6001 * E)) + F;
    *pnDay = TruncToInt(dDay);
    *pnMonth = E < 14 ? E - 1 : E - 13;
    *pnYear = *pnMonth > 2 ? C - 4716 : C - 4715;
    const double f = dDay - *pnDay;
    *pnHour = DoubleToIntDown(f * 24);
    *pnMinute = DoubleToIntDown((f - *pnHour / 24.0) * 1440);
    *pnSecond = RoundToInt((f - *pnHour / 24.0 - *pnMinute / 1440.0) * 86400);
    NormaliseTime(pnYear, pnMonth, pnDay, pnHour, pnMinute, pnSecond, bGregorian);
}

void JulianDateToDateTime2(double dJulianDate, int* pnYear, int* pnMonth, int* pnDay, int* pnHour, int* pnMinute,
                           int* pnSecond) {
    ASSERT(pnYear && pnMonth && pnDay && pnHour && pnMinute && pnSecond);
    if (!pnYear || !pnMonth || !pnDay || !pnHour || !pnMinute || !pnSecond) return;
    if (!IsUsableJulianDate(dJulianDate)) return SetZeroDateTime(pnYear, pnMonth, pnDay, pnHour, pnMinute, pnSecond);
    const int Z = DoubleToIntDown(dJulianDate + 0.5);
    const bool bGregorian = Z >= 2299161;
    double B = Z + 1524.0;
    if (bGregorian) {
        const int nAlpha = DoubleToIntDown((Z - 1867216.25) / 36524.25);
        B = static_cast<double>(Z) + nAlpha - DoubleToIntDown(nAlpha / 4.0) + 1525;
    }
    const int C = DoubleToIntDown((B - 122.1) / 365.25);
    // 365C + C/4 matches the 365.25·C step of JulianDateToDateTime for non-negative C. For
    // 2451544.5, Z = 2451545 takes the Gregorian branch, giving B = 2453082, C = 6715, D = 2450975
    // + 1678 = 2452653 and E = 14.
    const double D = 365.0 * C + DoubleToIntDown(C / 4.0);
    const int E = DoubleToIntDown((B - D) / 30.6001);
    // In that trace the day is 429 − 428 + 0 = 1. Below, E − 1 − 12·(E/14) gives month 1 for E =
    // 14, and (7 + month)/10 lowers the year by one from month 3 on, so the year is 6715 − 4715 −
    // 0 = 2000.
    const double dDay = DoubleToIntDown(B - D + 0.5) - DoubleToIntDown(30.6001 * E) + (dJulianDate + 0.5 - Z);
    *pnMonth = E - 1 - 12 * DoubleToIntDown(E / 14.0);
    *pnYear = C - 4715 - DoubleToIntDown((7 + *pnMonth) / 10.0);
    *pnDay = TruncToInt(dDay);
    const double h = 24 * (dDay - *pnDay);
    const double m = 60 * (h - TruncToInt(h));
    const double s = 60 * (m - TruncToInt(m));
    *pnHour = TruncToInt(h);
    *pnMinute = TruncToInt(m);
    *pnSecond = RoundToInt(s);
    NormaliseTime(pnYear, pnMonth, pnDay, pnHour, pnMinute, pnSecond, bGregorian);
}

namespace {

// A bias in minutes (added to local time to get universal time) as hours east of universal
// time; wide enough that a bias of INT_MIN negates.
double HoursEast(int nBias) { return -static_cast<long long>(nBias) / 60.0; }

// The moments of the mid-twilights (local Julian dates) besides the texts of SunriseSunsetCalc.
struct SSunTwilight {
    double dDawnMid = 0;
    double dDuskMid = 0;
};

void CalcSunTimes(double dJulianDate, int nBias, int nDaylightBias, double dLatitude, double dLongitude,
                  CString* pszSolarNoon, CString* pszSunrise, CString* pszSunset, CString* pszDawnMid,
                  CString* pszDuskMid, SSunTwilight* pTwilight) {
    if (dJulianDate <= 0) {
        SYSTEMTIME xNow = {};
        GetLocalTime(&xNow);
        dJulianDate = DateToJulianDate(xNow.wYear, xNow.wMonth, xNow.wDay);
        TIME_ZONE_INFORMATION xZone = {};
        const DWORD dwZone = GetTimeZoneInformation(&xZone);
        nBias = dwZone == TIME_ZONE_ID_INVALID ? 0 : xZone.Bias;
        nDaylightBias = dwZone == TIME_ZONE_ID_DAYLIGHT ? xZone.DaylightBias : 0;
        WriteLnToLog(
            u"SunriseSunsetCalc() - Julianske datum k aktualnimu datu %i.%i.%4i %02i:%02i:%02i je: %0.1f; posun "
            u"mistni cas zony je: %0.1f h, posun zpusob. letnim casem je: %0.1f h",
            static_cast<int>(xNow.wDay), static_cast<int>(xNow.wMonth), static_cast<int>(xNow.wYear),
            static_cast<int>(xNow.wHour), static_cast<int>(xNow.wMinute), static_cast<int>(xNow.wSecond), dJulianDate,
            HoursEast(nBias), HoursEast(nDaylightBias));
    }
    const double J = RoundToWhole(dJulianDate);
    // The offset in days: bias −60 with daylight bias −60 gives 2 hours east, 2/24 ≈ 0.083 of a
    // day, added to each moment before it becomes a text.
    const double dZone = (HoursEast(nBias) + HoursEast(nDaylightBias)) / 24;
    const double lw = -dLongitude;
    // The formulas take longitude as positive westward. n counts whole days from the epoch 2451545
    // to the day meant, and dMeanNoon is that day's mean solar noon at the place in universal
    // time.
    const double n = RoundToWhole(J - 2451545.0 - 0.0009 - lw / 360);
    const double dMeanNoon = (lw / 360 + 2451545.0009) + n;
    // M is the sun's mean anomaly, C the equation of centre and dLambda the ecliptic longitude,
    // each kept within a turn by RemainderTrunc. dTransit corrects mean noon to true solar noon.
    const double M = RemainderTrunc(357.5291 + 0.98560028 * (dMeanNoon - 2451545.0), 360);
    const double C = 1.9148 * SinDeg(M) + 0.02 * SinDeg(2 * M) + 0.0003 * SinDeg(3 * M);
    const double dLambda = RemainderTrunc(M + 102.9372 + C + 180, 360);
    const double dTransit = dMeanNoon + 0.0053 * SinDeg(M) - 0.0069 * SinDeg(2 * dLambda);
    const CString szSolarNoon = DateTimeText(dTransit + dZone);

    const double dDeclination = RadToDeg(std::asin(SinDeg(dLambda) * SinDeg(23.45)));
    const double dOmega0 = HourAngle(-0.83, dLatitude, dDeclination);
    // Sunset is mean noon moved on by ω0/360 of a day, with the transit's two corrections, and
    // sunrise mirrors it about the transit. ω0 = 90.83° gives 0.2523 days, about 6 h 3 min on each
    // side. ω0 = 180 puts both on the solar midnights, and 0 puts both on solar noon.
    const double dSet = ((dOmega0 + lw) / 360 + 2451545.0009) + n + 0.0053 * SinDeg(M) - 0.0069 * SinDeg(2 * dLambda);
    const double dRise = dTransit - (dSet - dTransit);
    const CString szSunrise = DateTimeText(dRise + dZone);
    const CString szSunset = DateTimeText(dSet + dZone);

    const double dOmega1 = HourAngle(-6, dLatitude, dDeclination);
    // The sun turns 15° an hour, so the hour-angle gap between -0.83° and -6° is the length of
    // twilight. At latitude 0 and declination 0: ω1 = acos(−0.1045) ≈ 96.0°, and (96.0 − 90.83)/15
    // ≈ 0.345 h, about 21 minutes.
    const double dTwilightHours = (dOmega1 - dOmega0) / 15;
    const double dTwilightMinutes = RoundToWhole(dTwilightHours * 60);
    const double dHalf = dTwilightHours / 24 / 2;
    const CString szDawnMid = DateTimeText(dRise - dHalf + dZone);
    const CString szDuskMid = DateTimeText(dSet + dHalf + dZone);
    if (pTwilight != nullptr) {
        pTwilight->dDawnMid = dRise - dHalf + dZone;
        pTwilight->dDuskMid = dSet + dHalf + dZone;
    }

    WriteLnToLog(
        u"SunriseSunsetCalc() - Vysledky: prave slun. poledne: %s, vychod slunce: %s, zapad slunce: %s\ncas "
        u"poloviny obcan. soumraku pred vychodem sl.: %s, cas poloviny obcan. soumraku po zapadu sl.: %s, delka "
        u"obcan. soumkraku: %0.2f min",
        szSolarNoon, szSunrise, szSunset, szDawnMid, szDuskMid, dTwilightMinutes);
    if (pszSolarNoon != nullptr) *pszSolarNoon = szSolarNoon;
    if (pszSunrise != nullptr) *pszSunrise = szSunrise;
    if (pszSunset != nullptr) *pszSunset = szSunset;
    if (pszDawnMid != nullptr) *pszDawnMid = szDawnMid;
    if (pszDuskMid != nullptr) *pszDuskMid = szDuskMid;
}

}  // namespace

void SunriseSunsetCalc(double dJulianDate, int nBias, int nDaylightBias, double dLatitude, double dLongitude,
                       CString* pszSolarNoon, CString* pszSunrise, CString* pszSunset, CString* pszDawnMid,
                       CString* pszDuskMid) {
    CalcSunTimes(dJulianDate, nBias, nDaylightBias, dLatitude, dLongitude, pszSolarNoon, pszSunrise, pszSunset,
                 pszDawnMid, pszDuskMid, nullptr);
}

BOOL GetDawnDuskTimes(double dLatitude, double dLongitude, CString szDawnShift, CString szDuskShift, CString* pszDawn,
                      CString* pszDusk, CString* pszShiftedDawn, CString* pszShiftedDusk) {
    CString szDawnMid, szDuskMid, szDawn, szDusk, szShiftedDawn, szShiftedDusk;
    SSunTwilight xTwilight;
    CalcSunTimes(0, 0, 0, dLatitude, dLongitude, nullptr, nullptr, nullptr, &szDawnMid, &szDuskMid, &xTwilight);
    BOOL bOk = TRUE;
    // A place whose times come out as no number (its latitude or longitude not a number, or too
    // large to work with) has texts of zeros that would read as midnight: it gets the fallback.
    if (!IsUsableJulianDate(xTwilight.dDawnMid) || !IsUsableJulianDate(xTwilight.dDuskMid) ||
        !RoundTimeToMinute(szDawnMid, TRUE, &szDawn) || !RoundTimeToMinute(szDuskMid, TRUE, &szDusk)) {
        szDawn = u"6:00";
        szDusk = u"18:00";
        bOk = FALSE;
    }
    // Each shift is tried on its own, so a bad dawn shift still lets dusk shift; any failure
    // leaves the result FALSE.
    if (!ShiftTimeText(szDawn, szDawnShift, &szShiftedDawn)) {
        szShiftedDawn = szDawn;
        bOk = FALSE;
    }
    if (!ShiftTimeText(szDusk, szDuskShift, &szShiftedDusk)) {
        szShiftedDusk = szDusk;
        bOk = FALSE;
    }
    if (pszDawn != nullptr) *pszDawn = szDawn;
    if (pszDusk != nullptr) *pszDusk = szDusk;
    if (pszShiftedDawn != nullptr) *pszShiftedDawn = szShiftedDawn;
    if (pszShiftedDusk != nullptr) *pszShiftedDusk = szShiftedDusk;
    return bOk;
}
