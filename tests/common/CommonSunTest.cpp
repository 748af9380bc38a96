#include "common/CommonSun.h"

#include "common/CommonDate.h"

#include "FixedClock.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

using SunTimes = FixedClock;

std::string DateTimeOf(void (*pfn)(double, int*, int*, int*, int*, int*, int*), double dJulianDate) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    pfn(dJulianDate, &y, &mo, &d, &h, &mi, &s);
    char sz[64];
    snprintf(sz, sizeof(sz), "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return sz;
}

void Gregorian(double jd, int* y, int* mo, int* d, int* h, int* mi, int* s) {
    JulianDateToDateTime(jd, y, mo, d, h, mi, s, true);
}

// Seconds of the day of a date-and-time text, to compare within a tolerance.
long SecondsOf(const CString& szText) {
    int nDay = 0, nMonth = 0, nYear = 0, nSeconds = 0;
    EXPECT_TRUE(ParseIsoDate(szText.Left(10), &nDay, &nMonth, &nYear)) << FixedClock::U8Of(szText);
    EXPECT_TRUE(ParseTimeText(szText.Mid(11), nullptr, nullptr, nullptr, &nSeconds)) << FixedClock::U8Of(szText);
    return (DateToJulianDate(nYear, nMonth, nDay) - 2451544.5) * 86400 + nSeconds;
}

TEST(SunJulianDates, CalendarConversions) {
    EXPECT_EQ(DateToJulianDate(2000, 1, 1.0), 2451545.0 - 0.5);
    EXPECT_EQ(DateToJulianDate(2000, 1, 1.5), 2451545.0);
    EXPECT_EQ(DateToJulianDateApprox(2000, 1, 1.0), 365.25 * 1999 + 30.6 * 14 + 1 + 1720981.5);
    // Leap years: 2000 and 2024 have 29 February, 1900 and 2100 do not.
    EXPECT_EQ(DateToJulianDate(2000, 3, 1) - DateToJulianDate(2000, 2, 28), 2);
    EXPECT_EQ(DateToJulianDate(2024, 3, 1) - DateToJulianDate(2024, 2, 28), 2);
    EXPECT_EQ(DateToJulianDate(1900, 3, 1) - DateToJulianDate(1900, 2, 28), 1);
    EXPECT_EQ(DateToJulianDate(2100, 3, 1) - DateToJulianDate(2100, 2, 28), 1);
    // Meeus agrees for Gregorian dates; without the correction it is the Julian calendar, whose
    // 4 October 1582 was the day before the Gregorian 15 October.
    for (auto [y, m, d] : {std::tuple{2000, 1, 1}, {1999, 12, 31}, {2020, 6, 21}, {1900, 2, 28}, {2024, 2, 29}})
        EXPECT_EQ(DateToJulianDateMeeus(y, m, d, true), DateToJulianDate(y, m, d)) << y << "-" << m << "-" << d;
    EXPECT_EQ(DateToJulianDateMeeus(1582, 10, 4, false), 2299159.5);
    EXPECT_EQ(DateToJulianDateMeeus(1582, 10, 15, true), 2299160.5);

    struct {
        double dJulianDate;
        const char* szWant;
    } aCases[] = {
        {2451545.0, "2000-01-01 12:00:00"},
        {2451544.5, "2000-01-01 00:00:00"},
        {2459022.25, "2020-06-21 18:00:00"},
        {2451604.5 - 0.1 / 86400, "2000-03-01 00:00:00"},  // 28 Feb + 29 Feb, rounded across midnight
        {2459215.5 - 0.4 / 86400, "2021-01-01 00:00:00"},  // and across the year's end
        {2459021.5 + (3600 * 5 - 0.3) / 86400, "2020-06-21 05:00:00"},
        {2459021.5 + (3600 * 5 + 59.6) / 86400, "2020-06-21 05:01:00"},
        {2299160.5, "1582-10-15 00:00:00"},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(DateTimeOf(Gregorian, c.dJulianDate), c.szWant) << std::to_string(c.dJulianDate);
        EXPECT_EQ(DateTimeOf(JulianDateToDateTime2, c.dJulianDate), c.szWant) << std::to_string(c.dJulianDate);
    }
    // Days beyond reach give zeros; extreme calendar numbers give some number, never a fault.
    EXPECT_EQ(DateTimeOf(Gregorian, std::nan("")), "0000-00-00 00:00:00");
    EXPECT_EQ(DateTimeOf(JulianDateToDateTime2, -1e300), "0000-00-00 00:00:00");
    for (int nExtreme : {INT_MIN, INT_MAX}) {
        EXPECT_FALSE(std::isnan(DateToJulianDate(nExtreme, nExtreme, 1) + DateToJulianDateApprox(nExtreme, 1, 1) +
                                DateToJulianDateMeeus(nExtreme, nExtreme, 1, true)));
    }
    // Before the reform the second conversion uses the Julian calendar.
    EXPECT_EQ(DateTimeOf(JulianDateToDateTime2, 2299159.5), "1582-10-04 00:00:00");
    // Every second of a day comes back, never as second 60.
    for (int nSecond = 0; nSecond < 86400; nSecond += 7) {
        const double jd = 2459021.5 + nSecond / 86400.0;
        char sz[32];
        snprintf(sz, sizeof(sz), "2020-06-21 %02d:%02d:%02d", nSecond / 3600, nSecond / 60 % 60, nSecond % 60);
        ASSERT_EQ(DateTimeOf(Gregorian, jd), sz);
        ASSERT_EQ(DateTimeOf(JulianDateToDateTime2, jd), sz);
    }
}

struct SunCase {
    int nYear, nMonth, nDay, nBias, nDaylightBias;
    double dLatitude, dLongitude;
    const char16_t *szNoon, *szRise, *szSet, *szDawn, *szDusk;
    const char* szMinutes;
};

TEST_F(SunTimes, KnownPlacesAndDays) {
    // Prague at midsummer (CEST) and in January (CET): within a second of the published method.
    const SunCase aCases[] = {
        {2020, 6, 21, -60, -60, 50.0875, 14.4214, u"2020-06-21T13:05:25", u"2020-06-21T04:53:49",
         u"2020-06-21T21:17:01", u"2020-06-21T04:31:23", u"2020-06-21T21:39:27", "45.00 min"},
        {2021, 1, 15, -60, 0, 50.0875, 14.4214, u"2021-01-15T12:12:49", u"2021-01-15T07:56:34", u"2021-01-15T16:29:05",
         u"2021-01-15T07:38:02", u"2021-01-15T16:47:36", "37.00 min"},
    };
    for (const SunCase& c : aCases) {
        CString szNoon, szRise, szSet, szDawn, szDusk;
        CaptureStderr();
        SunriseSunsetCalc(DateToJulianDate(c.nYear, c.nMonth, c.nDay), c.nBias, c.nDaylightBias, c.dLatitude,
                          c.dLongitude, &szNoon, &szRise, &szSet, &szDawn, &szDusk);
        const std::string szLog = GetCapturedStderr();
        EXPECT_NEAR(SecondsOf(szNoon), SecondsOf(c.szNoon), 1) << U8(szNoon);
        EXPECT_NEAR(SecondsOf(szRise), SecondsOf(c.szRise), 1) << U8(szRise);
        EXPECT_NEAR(SecondsOf(szSet), SecondsOf(c.szSet), 1) << U8(szSet);
        EXPECT_NEAR(SecondsOf(szDawn), SecondsOf(c.szDawn), 1) << U8(szDawn);
        EXPECT_NEAR(SecondsOf(szDusk), SecondsOf(c.szDusk), 1) << U8(szDusk);
        const std::string szEntry = "SunriseSunsetCalc() - Vysledky: prave slun. poledne: " + U8(szNoon) +
                                    ", vychod slunce: " + U8(szRise) + ", zapad slunce: " + U8(szSet) +
                                    "\ncas poloviny obcan. soumraku pred vychodem sl.: " + U8(szDawn) +
                                    ", cas poloviny obcan. soumraku po zapadu sl.: " + U8(szDusk) +
                                    ", delka obcan. soumkraku: " + c.szMinutes + "\n";
        EXPECT_NE(szLog.find(szEntry), std::string::npos) << szLog;
        EXPECT_EQ(szLog.find("Julianske datum"), std::string::npos);
    }

    // Only the texts asked for are stored.
    CString szSet = u"x", szDusk;
    CaptureStderr();
    SunriseSunsetCalc(DateToJulianDate(2020, 6, 21), -60, -60, 50.0875, 14.4214, nullptr, nullptr, &szSet, nullptr,
                      &szDusk);
    SunriseSunsetCalc(DateToJulianDate(2020, 6, 21), -60, -60, 50.0875, 14.4214, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    GetCapturedStderr();
    EXPECT_EQ(szSet.Left(16), CString(u"2020-06-21T21:17"));
    EXPECT_EQ(szDusk.Left(16), CString(u"2020-06-21T21:39"));
}

TEST_F(SunTimes, TodayInTheSystemZone) {
    SetNow(2020, 6, 21, 10, 0, 0);  // summer time in Prague
    CString szRise, szDawn;
    CaptureStderr();
    SunriseSunsetCalc(0, 999, 999, 50.0875, 14.4214, nullptr, &szRise, nullptr, &szDawn, nullptr);
    const std::string szLog = GetCapturedStderr();
    EXPECT_NE(szLog.find("SunriseSunsetCalc() - Julianske datum k aktualnimu datu 21.6.2020 10:00:00 je: 2459021.5; "
                         "posun mistni cas zony je: 1.0 h, posun zpusob. letnim casem je: 1.0 h\n"),
              std::string::npos)
        << szLog;
    EXPECT_EQ(szRise.Left(16), CString(u"2020-06-21T04:53"));
    EXPECT_EQ(szDawn.Left(16), CString(u"2020-06-21T04:31"));

    // India's zone lies half an hour off the hour and has no daylight time.
    UseZone("Asia/Kolkata");
    SetNow(2021, 1, 15, 10, 0, 0);
    CString szNoon;
    CaptureStderr();
    SunriseSunsetCalc(-1, 0, 0, 28.6139, 77.209, &szNoon, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(GetCapturedStderr().find("posun mistni cas zony je: 5.5 h, posun zpusob. letnim casem je: 0.0 h"),
              std::string::npos);
    // New Delhi's solar noon that day is about 12:30:30 (published tables); the method holds it
    // within two minutes.
    EXPECT_NEAR(SecondsOf(szNoon), SecondsOf(u"2021-01-15T12:30:30"), 120) << U8(szNoon);
}

TEST_F(SunTimes, PolarDayAndNight) {
    // Tromsø: the sun never sets at midsummer and never rises at midwinter. The times stay texts of
    // real moments: the whole day between sunrise and sunset, or none at noon.
    for (int nMonth : {6, 12}) {
        CString szNoon, szRise, szSet, szDawn, szDusk;
        CaptureStderr();
        SunriseSunsetCalc(DateToJulianDate(2020, nMonth, 21), -60, nMonth == 6 ? -60 : 0, 69.6492, 18.9553, &szNoon,
                          &szRise, &szSet, &szDawn, &szDusk);
        GetCapturedStderr();
        if (nMonth == 6) {
            EXPECT_NEAR(SecondsOf(szSet) - SecondsOf(szRise), 86400, 1) << U8(szRise) << " " << U8(szSet);
            EXPECT_EQ(szDawn, szRise);
            EXPECT_EQ(szDusk, szSet);
        } else {
            EXPECT_EQ(szRise, szNoon);
            EXPECT_EQ(szSet, szNoon);
            EXPECT_LT(SecondsOf(szDawn), SecondsOf(szNoon));  // civil twilight around noon remains
            EXPECT_GT(SecondsOf(szDusk), SecondsOf(szNoon));
        }
        EXPECT_TRUE(RoundTimeToMinute(szDawn, TRUE, nullptr)) << U8(szDawn);
        EXPECT_TRUE(RoundTimeToMinute(szDusk, TRUE, nullptr)) << U8(szDusk);
    }
    // At the pole itself nothing breaks either.
    CString szRise;
    CaptureStderr();
    SunriseSunsetCalc(DateToJulianDate(2020, 3, 1), 0, 0, 90, 0, nullptr, &szRise, nullptr, nullptr, nullptr);
    GetCapturedStderr();
    EXPECT_TRUE(RoundTimeToMinute(szRise, TRUE, nullptr)) << U8(szRise);

    // Nonsense places and days give nonsense texts, but no fault.
    for (double dValue : {std::nan(""), 1e308, -1e308}) {
        CaptureStderr();
        SunriseSunsetCalc(DateToJulianDate(2020, 3, 1), 0, 0, dValue, 0, nullptr, &szRise, nullptr, nullptr, nullptr);
        SunriseSunsetCalc(DateToJulianDate(2020, 3, 1), 0, 0, 50, dValue, nullptr, &szRise, nullptr, nullptr, nullptr);
        SunriseSunsetCalc(dValue, 0, 0, 50, 14, nullptr, &szRise, nullptr, nullptr, nullptr);
        GetCapturedStderr();
    }
    // Zone offsets at the ends of their range are numbers like any other.
    for (int nBias : {INT_MIN, INT_MAX}) {
        CaptureStderr();
        SunriseSunsetCalc(DateToJulianDate(2020, 3, 1), nBias, nBias, 50, 14, nullptr, &szRise, nullptr, nullptr,
                          nullptr);
        GetCapturedStderr();
        EXPECT_FALSE(szRise.IsEmpty());
    }
}

TEST_F(SunTimes, DawnAndDuskOfToday) {
    SetNow(2020, 6, 21, 12, 0, 0);
    struct {
        const char16_t *szDawnShift, *szDuskShift;
        BOOL bOk;
        const char *szShiftedDawn, *szShiftedDusk;
    } aCases[] = {
        {u"+00:30", u"-01:15", TRUE, "05:01", "20:24"},
        {u"00:00", u"+03:00", TRUE, "04:31", "00:39"},
        {u"1:00", u"+00:10", FALSE, "04:31", "21:49"},  // four characters: no shift
        {u"-00:05", u"x01:00", FALSE, "04:26", "21:39"},
    };
    for (const auto& c : aCases) {
        CString szDawn, szDusk, szShiftedDawn, szShiftedDusk;
        CaptureStderr();
        EXPECT_EQ(GetDawnDuskTimes(50.0875, 14.4214, c.szDawnShift, c.szDuskShift, &szDawn, &szDusk, &szShiftedDawn,
                                   &szShiftedDusk),
                  c.bOk)
            << U8(c.szDawnShift);
        GetCapturedStderr();
        EXPECT_EQ(U8(szDawn), "04:31");
        EXPECT_EQ(U8(szDusk), "21:39");
        EXPECT_EQ(U8(szShiftedDawn), c.szShiftedDawn);
        EXPECT_EQ(U8(szShiftedDusk), c.szShiftedDusk);
    }
    CaptureStderr();
    EXPECT_TRUE(GetDawnDuskTimes(50.0875, 14.4214, u"+00:30", u"-01:15", nullptr, nullptr, nullptr, nullptr));
    GetCapturedStderr();

    // A place whose times cannot be worked out gets the fallback times, and FALSE.
    const double dInf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> aPlaces[] = {
        {std::nan(""), 14.4214}, {50.0875, std::nan("")}, {1e308, 14.4214},
        {50.0875, 1e308},        {50.0875, -dInf},        {dInf, 14.4214},
    };
    for (const auto& [dLatitude, dLongitude] : aPlaces) {
        CString szDawn, szDusk, szShiftedDawn, szShiftedDusk;
        CaptureStderr();
        EXPECT_FALSE(GetDawnDuskTimes(dLatitude, dLongitude, u"+00:30", u"-01:00", &szDawn, &szDusk, &szShiftedDawn,
                                      &szShiftedDusk))
            << dLatitude << " " << dLongitude;
        GetCapturedStderr();
        EXPECT_EQ(U8(szDawn), "6:00");
        EXPECT_EQ(U8(szDusk), "18:00");
    }
}

}  // namespace
