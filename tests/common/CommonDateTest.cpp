/*
 * Checks the date and time helpers: formats and readers for day, time and date texts; rounding,
 * splitting, building and shifting those texts; readings of the current moment; setting the clock;
 * day arithmetic on ISO date-times; and tick counters and sleeps that watch a stop flag. Most
 * tests run on FixedClock, where SetNow fixes the moment every reading sees and SetTimeSource
 * replaces how that moment advances. Output parameters start at -7 or "x", so the tables can tell
 * written values from untouched ones. CaptureStderr collects the traces printed when a clock
 * reading is rejected. The two tick tests use the real clock and threads.
 */
#include "common/CommonDate.h"
#include "common/CommonDateWait.h"
#include "platform/Clock.h"
#include "platform/LastError.h"

#include "FixedClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

using DateTexts = FixedClock;
using DateNow = FixedClock;
using DateArithmetic = FixedClock;

TEST_F(DateTexts, DayNamesAndFormats) {
    const char* aszNames[] = {"-", "Po", "Út", "St", "Čt", "Pá", "So", "Ne"};
    // Index 0 is "-", 1 to 7 run from Monday to Sunday, and any other index gives an empty text.
    for (int i = 0; i <= 7; i++) EXPECT_EQ(U8(GetDayOfWeekName(i)), aszNames[i]);
    EXPECT_TRUE(GetDayOfWeekName(-1).IsEmpty());
    EXPECT_TRUE(GetDayOfWeekName(8).IsEmpty());

    // The fourth argument picks a day name, or none for -1; for 9, which has no name, the
    // separating space still appears. The last argument shortens 2021 to 21, while a year already
    // given as 99 stays 99.
    EXPECT_EQ(U8(FormatDateText(5, 3, 2021, 1, TRUE)), "Po 05.03.21");
    EXPECT_EQ(U8(FormatDateText(5, 3, 2021, -1, FALSE)), "05.03.2021");
    EXPECT_EQ(U8(FormatDateText(5, 3, 2021, 9, FALSE)), " 05.03.2021");
    EXPECT_EQ(U8(FormatDateText(5, 3, 99, -1, TRUE)), "05.03.99");
    // A second of -1 leaves the seconds off.
    EXPECT_EQ(U8(FormatTimeText(7, 5, -1)), "07:05");
    EXPECT_EQ(U8(FormatTimeText(7, 5, 9)), "07:05:09");
}

// Needs one or two hour digits, a colon, and exactly two minute digits, all in range. Text after
// that is ignored, and on failure both outputs stay untouched.
TEST_F(DateTexts, HourMinuteAndTime) {
    struct {
        const char16_t* szText;
        BOOL bOk;
        int nHour, nMinute;
    } aHourMinute[] = {
        {u"7:05", TRUE, 7, 5},    {u"07:05", TRUE, 7, 5},  {u"23:59", TRUE, 23, 59}, {u"7:5", FALSE, 0, 0},
        {u"007:05", FALSE, 0, 0}, {u"24:00", FALSE, 0, 0}, {u"12:60", FALSE, 0, 0},  {u"1205", FALSE, 0, 0},
        {u"ab:cd", FALSE, 0, 0},                          // no digits is no time, not midnight
        {u"12:-5", FALSE, 0, 0},  {u"7:5x", TRUE, 7, 5},  // the digits before the x count
    };
    for (const auto& c : aHourMinute) {
        int nHour = -7, nMinute = -7;
        EXPECT_EQ(ParseHourMinute(c.szText, &nHour, &nMinute), c.bOk) << U8(c.szText);
        EXPECT_EQ(nHour, c.bOk ? c.nHour : -7) << U8(c.szText);
        EXPECT_EQ(nMinute, c.bOk ? c.nMinute : -7) << U8(c.szText);
    }

    // Spaces around the text are accepted, and missing seconds count as 0. Some failures still
    // write the fields they read, such as out-of-range or badly separated times; only the
    // too-short and too-long texts leave the fields at -7.
    struct {
        const char16_t* szText;
        BOOL bOk;
        int nHour, nMinute, nSecond;  // -7: not written
    } aTimes[] = {
        {u"7:05:09", TRUE, 7, 5, 9},    {u" 23:59:59 ", TRUE, 23, 59, 59}, {u"07:05", TRUE, 7, 5, 0},
        {u"07-05-09", FALSE, 7, 5, 9},  {u"25:00:00", FALSE, 25, 0, 0},    {u"07:05:0x", TRUE, 7, 5, 0},
        {u"07:05:xx", FALSE, 7, 5, 0},  {u"123456789", FALSE, -7, -7, -7}, {u"7:5", FALSE, -7, -7, -7},
        {u"07:05:60", FALSE, 7, 5, 60},
    };
    for (const auto& c : aTimes) {
        int nHour = -7, nMinute = -7, nSecond = -7, nOfDay = -7;
        EXPECT_EQ(ParseTimeText(c.szText, &nHour, &nMinute, &nSecond, &nOfDay), c.bOk) << U8(c.szText);
        EXPECT_EQ(nHour, c.nHour) << U8(c.szText);
        EXPECT_EQ(nMinute, c.nMinute) << U8(c.szText);
        EXPECT_EQ(nSecond, c.nSecond) << U8(c.szText);
        // The second of the day is written along with the fields, even when the call as a whole
        // fails, as for 25:00:00.
        if (c.nHour != -7) {
            EXPECT_EQ(nOfDay, c.nHour * 3600 + c.nMinute * 60 + c.nSecond);
        }
    }
    int nOfDay = 0;
    // Every output is optional: 7:05:09 is 7 × 3600 + 5 × 60 + 9 = 25509 seconds.
    EXPECT_TRUE(ParseTimeText(u"7:05:09", nullptr, nullptr, nullptr, &nOfDay));
    EXPECT_EQ(nOfDay, 25509);
}

// Two-digit years 21 and 98 move into the 2000s, while 99 stays as written. Invalid dates still
// write what was read, and "aa.bb.cc" writes 0, 0 and 2000.
TEST_F(DateTexts, Dates) {
    struct {
        const char16_t* szText;
        BOOL bOk;
        int nDay, nMonth, nYear;  // -7: not written
    } aCases[] = {
        {u"5.3.21", TRUE, 5, 3, 2021},      {u" 05.03.2021 ", TRUE, 5, 3, 2021}, {u"5.3.99", TRUE, 5, 3, 99},
        {u"5.3.98", TRUE, 5, 3, 2098},      {u"1..2020", FALSE, -7, -7, -7},     {u"5.3", FALSE, -7, -7, -7},
        {u"32.1.2020", FALSE, 32, 1, 2020}, {u"1.13.2020", FALSE, 1, 13, 2020},  {u"1.1.3000", FALSE, 1, 1, 3000},
        {u"aa.bb.cc", FALSE, 0, 0, 2000},
    };
    for (const auto& c : aCases) {
        int nDay = -7, nMonth = -7, nYear = -7;
        EXPECT_EQ(ParseDateText(c.szText, &nDay, &nMonth, &nYear), c.bOk) << U8(c.szText);
        EXPECT_EQ(nDay, c.nDay) << U8(c.szText);
        EXPECT_EQ(nMonth, c.nMonth) << U8(c.szText);
        EXPECT_EQ(nYear, c.nYear) << U8(c.szText);
    }

    int nDay = 0, nMonth = 0, nYear = 0;
    EXPECT_TRUE(ParseIsoDate(u"2021-03-05", &nDay, &nMonth, &nYear));
    // A single comparison covers all three fields.
    EXPECT_EQ(nDay * 10000 + nMonth * 100000000 + nYear, 5 * 10000 + 3 * 100000000 + 2021);
    nDay = -7;
    // A one-digit month or day fails the ISO reader. The reader also accepts null outputs and
    // leaves the day untouched on failure.
    EXPECT_FALSE(ParseIsoDate(u"2021-3-5", &nDay, nullptr, nullptr));
    EXPECT_EQ(nDay, -7);
}

// Seconds are required, and 30 seconds or more round up to the next minute, so 23:59:30 wraps to
// 00:00. With TRUE, the time part of an ISO date-time is read. On failure the result stays "x".
TEST_F(DateTexts, RoundSplitMakeShift) {
    struct {
        const char16_t* szText;
        BOOL bFromDateTime;
        const char* szWant;  // null: FALSE
    } aRound[] = {
        {u"23:59:30", FALSE, "00:00"}, {u"12:34:29", FALSE, "12:34"},           {u"7:05:30", FALSE, "07:06"},
        {u"12:59:45", FALSE, "13:00"}, {u"2020-06-21T04:31:23", TRUE, "04:31"}, {u"12:34", FALSE, nullptr},
        {u"12-34:56", FALSE, nullptr}, {u"24:00:00", FALSE, nullptr},           {u"2020-06-21", TRUE, nullptr},
    };
    for (const auto& c : aRound) {
        CString szResult = u"x";
        EXPECT_EQ(RoundTimeToMinute(c.szText, c.bFromDateTime, &szResult), c.szWant != nullptr) << U8(c.szText);
        EXPECT_EQ(U8(szResult), c.szWant != nullptr ? c.szWant : "x") << U8(c.szText);
    }

    CString szDatePart, szTimePart, szDateText, szHourMinute;
    // Surrounding spaces are dropped. The date part also comes back as day-month-year text, and
    // the time as an hour and minute rounded from 07:05:30 to 07:06.
    EXPECT_TRUE(SplitIsoDateTime(u" 2021-03-05T07:05:30 ", &szDatePart, &szTimePart, &szDateText, &szHourMinute));
    EXPECT_EQ(U8(szDatePart + u"|" + szTimePart + u"|" + szDateText + u"|" + szHourMinute),
              "2021-03-05|07:05:30|05.03.2021|07:06");
    // A space in place of the T fails. A time without seconds fails only when the rounded hour and
    // minute are asked for.
    EXPECT_FALSE(SplitIsoDateTime(u"2021-03-05 07:05:30", nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(SplitIsoDateTime(u"2021-03-05T07:05", nullptr, nullptr, nullptr, &szHourMinute));
    EXPECT_TRUE(SplitIsoDateTime(u"2021-03-05T07:05", nullptr, nullptr, nullptr, nullptr));

    CString szMade;
    // The short year 21 becomes 2021 and the seconds are filled in as 00. A failing call leaves
    // the earlier result in place.
    EXPECT_TRUE(MakeIsoDateTime(u"7:05", u"5.3.21", &szMade));
    EXPECT_EQ(U8(szMade), "2021-03-05T07:05:00");
    EXPECT_FALSE(MakeIsoDateTime(u"7:05", u"32.3.21", &szMade));
    EXPECT_FALSE(MakeIsoDateTime(u"25:05", u"5.3.21", &szMade));
    EXPECT_EQ(U8(szMade), "2021-03-05T07:05:00");

    // The shift needs a sign plus two-digit hours and minutes, and the result wraps over midnight
    // in both directions: 00:00 minus 23:59 is 00:01.
    struct {
        const char16_t *szTime, *szShift;
        const char* szWant;  // null: FALSE
    } aShift[] = {
        {u"23:30", u"+01:00", "00:30"}, {u"00:15", u"-01:00", "23:15"}, {u"6:00", u"00:30", "06:30"},
        {u"04:31", u"-01:15", "03:16"}, {u"00:00", u"-23:59", "00:01"}, {u"6:00", u"1:00", nullptr},
        {u"6:00", u"x01:00", nullptr},  {u"6:00", u"+01:0", nullptr},   {u"25:00", u"+01:00", nullptr},
    };
    for (const auto& c : aShift) {
        CString szResult = u"x";
        EXPECT_EQ(ShiftTimeText(c.szTime, c.szShift, &szResult), c.szWant != nullptr) << U8(c.szShift);
        EXPECT_EQ(U8(szResult), c.szWant != nullptr ? c.szWant : "x") << U8(c.szShift);
    }
    // Without a place for the result, the call reports failure.
    EXPECT_FALSE(ShiftTimeText(u"6:00", u"+01:00", nullptr));

    // Both ends of the interval are included, a start later than the end is read as an interval
    // over midnight, and any unreadable text gives -1.
    struct {
        const char16_t *szTime, *szFrom, *szTo;
        int nWant;
    } aInterval[] = {
        {u"22:00", u"21:00", u"6:00", 1}, {u"12:00", u"21:00", u"6:00", 0},  {u"6:00", u"21:00", u"6:00", 1},
        {u"21:00", u"21:00", u"6:00", 1}, {u"6:01", u"21:00", u"6:00", 0},   {u"12:00", u"8:00", u"16:00", 1},
        {u"7:59", u"8:00", u"16:00", 0},  {u"25:00", u"21:00", u"6:00", -1}, {u"12:00", u"21:00", u"x", -1},
    };
    for (const auto& c : aInterval)
        EXPECT_EQ(IsTimeInInterval(c.szTime, c.szFrom, c.szTo), c.nWant) << U8(c.szTime) << U8(c.szFrom);
}

// Every output comes from the one fixed moment. The tick count comes from the live counter, so it
// is only checked to lie within a second of the count read just before.
TEST_F(DateNow, EveryFormOfTheCurrentTime) {
    SetNow(2005, 3, 7, 9, 5, 3);  // a Monday
    const DWORD dwBefore = GetTickCount();
    int nDayOfWeek = 0, nHour = 0, nMinute = 0, nSecond = 0, nYear = 0, nMonth = 0, nDay = 0, nTime32 = 0;
    CString sz5, sz6, sz7, sz8, sz9, sz10, sz11, sz12, sz16;
    DWORD dwTicks = 0;
    GetActualDateTime(&nDayOfWeek, &nHour, &nMinute, &nSecond, &sz5, &sz6, &sz7, &sz8, &sz9, &sz10, &sz11, &sz12,
                      &nYear, &nMonth, &nDay, &sz16, &nTime32, &dwTicks);
    EXPECT_EQ(nDayOfWeek, 1);
    EXPECT_EQ(nHour * 10000 + nMinute * 100 + nSecond, 90503);
    EXPECT_EQ(nYear * 10000 + nMonth * 100 + nDay, 20050307);
    EXPECT_EQ(U8(sz5), "09:05");
    EXPECT_EQ(U8(sz6), "09:05:03");
    EXPECT_EQ(U8(sz7), "07.03.2005 09:05:03 Po");
    EXPECT_EQ(U8(sz8), "Po 07.03.2005");
    EXPECT_EQ(U8(sz9), "07.03.2005");
    EXPECT_EQ(U8(sz10), "Po 07.03.05");
    EXPECT_EQ(U8(sz11), "Po 07.03");
    EXPECT_EQ(U8(sz12), " 07.03.05");
    EXPECT_EQ(U8(sz16), "2005-03-07T09:05:03");
    EXPECT_EQ(nTime32, 1110182703);  // 8:05:03 UTC
    EXPECT_LE(dwTicks - dwBefore, 1000u);
    // All outputs are optional, and a call asking for none of them must simply return.
    GetActualDateTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    // Sunday: 7 in our numbering, 0 in the system's.
    SetNow(2005, 3, 13, 23, 59, 59);
    GetActualDateTime(&nDayOfWeek, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &sz8, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(nDayOfWeek, 7);
    EXPECT_EQ(U8(sz8), "Ne 13.03.2005");
    GetLocalDayAndTime(&nDayOfWeek, &nHour, &nMinute, &nSecond);
    EXPECT_EQ(nDayOfWeek, 0);
    EXPECT_EQ(nHour * 10000 + nMinute * 100 + nSecond, 235959);
    EXPECT_EQ(U8(GetIsoDateTimeNow()), "2005-03-13T23:59:59");

    nDay = nMonth = nYear = 0;
    // TRUE marks a reading that was accepted.
    EXPECT_TRUE(GetActualDateTime2(&nHour, &nMinute, &nSecond, &nDayOfWeek, &nDay, &nMonth, &nYear));
    EXPECT_EQ(nDayOfWeek, 7);
    EXPECT_EQ(nYear * 10000 + nMonth * 100 + nDay, 20050313);
}

// A reading in year 2101 is refused with a trace on stderr, and no output is written.
TEST_F(DateNow, UntrustedClockReadings) {
    SetNow(2101, 1, 1, 12, 0, 0);
    int nHour = -7;
    CaptureStderr();
    EXPECT_FALSE(GetActualDateTime2(&nHour, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    const std::string szTrace = GetCapturedStderr();
    EXPECT_NE(szTrace.find("GetActualDateTime2() - _time64() failed - returned year 2101!\n"), std::string::npos)
        << szTrace;
    EXPECT_EQ(nHour, -7);

    // A clock that runs five seconds per reading is not trusted either.
    SetNow(2020, 6, 1, 12, 0, 0);
    // Each reading moves the fixed moment on by 5 seconds, so no two readings agree; the trace
    // still names the year that was read.
    SetTimeSource([]() { return Now() += 5; });
    CaptureStderr();
    EXPECT_FALSE(GetActualDateTime2(&nHour, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NE(GetCapturedStderr().find("returned year 2020!"), std::string::npos);
    EXPECT_EQ(nHour, -7);
}

TEST_F(DateNow, SettingTheClockGoesThroughTheHandler) {
    SYSTEMTIME xSeen = {};
    int nCalls = 0;
    // The handler records what would be set and counts the calls, so the test sees the SYSTEMTIME
    // without the machine's clock being changed.
    SetSetLocalTimeHandler([&](const SYSTEMTIME& x) {
        xSeen = x;
        nCalls++;
        return TRUE;
    });
    // 2024 is a leap year, so 29 February exists. The milliseconds are set to 0.
    EXPECT_TRUE(SetLocalDateTime(2024, 2, 29, 23, 59, 58));
    EXPECT_EQ(nCalls, 1);
    EXPECT_EQ(xSeen.wYear * 10000 + xSeen.wMonth * 100 + xSeen.wDay, 20240229);
    EXPECT_EQ(xSeen.wHour * 10000 + xSeen.wMinute * 100 + xSeen.wSecond, 235958);
    EXPECT_EQ(xSeen.wMilliseconds, 0);

    // Dates that do not exist, and values that would wrap into a word, never reach the handler.
    for (auto a : {std::array<int, 6>{2023, 2, 29, 0, 0, 0}, std::array<int, 6>{2024, 13, 1, 0, 0, 0},
                   std::array<int, 6>{2024, 1, 1, 24, 0, 0}, std::array<int, 6>{67560, 1, 1, 0, 0, 0},
                   std::array<int, 6>{2024, -1, 1, 0, 0, 0}}) {
        // Cleared first, so the expected ERROR_INVALID_PARAMETER can only come from this call.
        SetLastError(0);
        // Year 67560 is 65536 + 2024, so in a WORD it would wrap to a plausible 2024, and month -1
        // would wrap to 65535.
        EXPECT_FALSE(SetLocalDateTime(a[0], a[1], a[2], a[3], a[4], a[5])) << a[0] << "-" << a[1] << "-" << a[2];
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // None of the rejected calls reached the handler.
    EXPECT_EQ(nCalls, 1);

    // Without a handler of its own the program refuses: it never changes the machine's clock.
    SetSetLocalTimeHandler(nullptr);
    // The refusal's trace is captured and thrown away, so only the error code is checked.
    CaptureStderr();
    EXPECT_FALSE(SetLocalDateTime(2024, 2, 29, 12, 0, 0));
    GetCapturedStderr();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
}

// From 5 March to 10 March at the same hour is exactly 5 days. The span output gives the exact
// seconds, and is negative for a moment still ahead.
TEST_F(DateArithmetic, DaysSinceAMoment) {
    SetNow(2021, 3, 10, 12, 0, 0);
    CTimeSpan xSpan;
    EXPECT_EQ(GetDaysSinceIsoDateTime(u"2021-03-05T12:00:00", &xSpan), 5.0);
    EXPECT_EQ(xSpan.GetTotalSeconds(), 5 * 86400);
    // Whole hours toward zero: half an hour ahead is 0 days, 23:59 hours ago too.
    EXPECT_EQ(GetDaysSinceIsoDateTime(u"2021-03-10T12:30:00", &xSpan), 0.0);
    EXPECT_EQ(xSpan.GetTotalSeconds(), -1800);
    EXPECT_EQ(GetDaysSinceIsoDateTime(u"2021-03-10T11:00:00", nullptr), 1 / 24.0);
    EXPECT_EQ(GetDaysSinceIsoDateTime(u"2021-03-10T14:00:00", nullptr), -2 / 24.0);
    // 30 February counts on into March; 2020 was a leap year.
    EXPECT_EQ(GetDaysSinceIsoDateTime(u"2021-02-30T12:00:00", nullptr), 8.0);
    EXPECT_EQ(GetDaysSinceIsoDateTime(u"2020-03-10T12:00:00", nullptr), 365.0);
    // 394 days are the 366 days from February 2020, a year that includes 29 February, plus the 28
    // days of February 2021.
    EXPECT_EQ(GetDaysSinceIsoDateTime(u"2020-02-10T12:00:00", nullptr), 394.0);

    // Over the spring change of daylight time the day has only 23 hours.
    SetNow(2021, 3, 29, 12, 0, 0);
    // 27 March 12:00 to 29 March 12:00 is 48 clock hours minus the skipped hour, so 47/24 days.
    EXPECT_EQ(GetDaysSinceIsoDateTime(u"2021-03-27T12:00:00", nullptr), 47 / 24.0);

    // A missing T, a moment before 1970, month 13, day 0, hour 24, a bare date, and an empty text
    // all give -1 and leave the span at 77 seconds.
    for (const char16_t* sz : {u"2021-03-10 12:00:00", u"1969-12-31T23:00:00", u"2021-13-01T12:00:00",
                               u"2021-03-00T12:00:00", u"2021-03-10T24:00:00", u"2021-03-10", u""}) {
        xSpan = CTimeSpan(77);
        EXPECT_EQ(GetDaysSinceIsoDateTime(sz, &xSpan), -1.0) << U8(sz);
        EXPECT_EQ(xSpan.GetTotalSeconds(), 77);
    }
}

TEST_F(DateArithmetic, DaysLater) {
    SetNow(2021, 3, 10, 12, 0, 0);
    BOOL bReached = -7, bOk = -7;
    CString szDate;
    // Ten days before 10 March 2021 is 28 February, because 2021 has no 29th. The moment is
    // already past, so bReached is TRUE, and the date text comes in day-month-year form.
    EXPECT_EQ(U8(AddDaysToIsoDateTime(-10, u"2021-03-10T12:00:00", &bReached, &szDate, &bOk)), "2021-02-28T12:00:00");
    EXPECT_EQ(bReached, TRUE);
    EXPECT_EQ(bOk, TRUE);
    EXPECT_EQ(U8(szDate), "28.02.2021");

    // A whole number of 24-hour days: over the change to daylight time the clock shows an hour more.
    EXPECT_EQ(U8(AddDaysToIsoDateTime(1, u"2021-03-27T12:00:00", &bReached, &szDate, &bOk)), "2021-03-28T13:00:00");
    // A moment a full day ahead is not yet reached.
    EXPECT_EQ(bReached, FALSE);
    // 2020 is a leap year, so one day after 28 February is the 29th.
    EXPECT_EQ(U8(AddDaysToIsoDateTime(1, u"2020-02-28T10:00:00", nullptr, nullptr, nullptr)), "2020-02-29T10:00:00");
    // Less than an hour ahead already counts as reached.
    EXPECT_EQ(U8(AddDaysToIsoDateTime(0, u"2021-03-10T12:30:00", &bReached, nullptr, nullptr)), "2021-03-10T12:30:00");
    EXPECT_EQ(bReached, TRUE);

    // 24856 days are 2147558400 seconds, more than a signed 32-bit count holds. These cases, along
    // with a moment before 1970 and an unreadable text, give an empty result, set both flags to
    // FALSE, and leave the date text at "x".
    for (auto [nDays, szText] : {std::pair<int, const char16_t*>{1, u"bad"},
                                 {24856, u"2021-03-10T12:00:00"},
                                 {-24856, u"2021-03-10T12:00:00"},
                                 {1, u"1969-01-01T00:00:00"}}) {
        bReached = bOk = -7;
        szDate = u"x";
        EXPECT_TRUE(AddDaysToIsoDateTime(nDays, szText, &bReached, &szDate, &bOk).IsEmpty()) << nDays;
        EXPECT_EQ(bReached, FALSE);
        EXPECT_EQ(bOk, FALSE);
        EXPECT_EQ(U8(szDate), "x");
    }
}

TEST(DateTicks, TicksAndWaits) {
    DWORD dwStored = 0;
    // StoreTickCount returns the same count it stores. The distance from a start ten ticks in the
    // future comes back near 2^32.
    const DWORD dwStart = StoreTickCount(&dwStored);
    EXPECT_EQ(dwStart, dwStored);
    // A start "after" now, as across the counter's wrap, still gives the distance modulo 2^32.
    EXPECT_GE(GetTicksElapsed(dwStart + 10), 0xFFFFFFFFu - 10 - 1000);

    auto xBegin = std::chrono::steady_clock::now();
    // The wait lasts at least as long as asked, so the tick distance from the start must have
    // grown by at least 3.
    WaitMicroseconds(3000);
    EXPECT_GE(std::chrono::steady_clock::now() - xBegin, std::chrono::microseconds(3000));
    EXPECT_GE(GetTicksElapsed(dwStart), 3u);
}

// Runs fn and returns how long it took, in whole milliseconds on the steady clock.
long long MillisecondsOf(const std::function<void()>& fn) {
    const auto xBegin = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - xBegin).count();
}

TEST(DateTicks, SleepWithStopFlag) {
    // A long sleep looks at the flag before each 100 ms slice: stopped, it ends within a slice
    // of the flag being set (a busy machine may add to that), never before, and sleeps no more.
    BOOL bStop = FALSE;
    std::chrono::steady_clock::time_point tSet;
    std::thread xSetter([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        tSet = std::chrono::steady_clock::now();
        // The sleeper reads this plain BOOL through a pointer, so the setter thread writes it
        // through atomic_ref.
        std::atomic_ref<BOOL>(bStop).store(TRUE);
    });
    const auto tBegin = std::chrono::steady_clock::now();
    SleepWithStopFlag(2050, &bStop);
    const auto tEnd = std::chrono::steady_clock::now();
    xSetter.join();
    EXPECT_GE(tEnd - tBegin, std::chrono::milliseconds(100));  // at least the first slice
    EXPECT_GE(tEnd, tSet);
    // The 400 ms on top of one slice leaves room for a loaded machine.
    EXPECT_LT(tEnd - tSet, std::chrono::milliseconds(100 + 400));

    // 100 ms or less sleeps in one piece whatever the flag does meanwhile: the flag is set once
    // the sleep has begun.
    std::atomic<BOOL> bAtomicStop{FALSE};
    // The setter waits for bSleeping, which is set just before the sleep begins, so the stop
    // arrives about 20 ms into the 80 ms sleep.
    std::atomic<bool> bSleeping{false};
    std::thread xEarly([&]() {
        while (!bSleeping) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bAtomicStop = TRUE;
    });
    EXPECT_GE(MillisecondsOf([&]() {
                  bSleeping = true;
                  SleepWithStopFlag(80, &bAtomicStop);
              }),
              80);
    xEarly.join();
    // A flag already set returns at once; no flag sleeps the whole time.
    EXPECT_LT(MillisecondsOf([&]() { SleepWithStopFlag(1000, &bAtomicStop); }), 500);
    // The cast selects the plain-BOOL form for the null pointer, which would otherwise fit the
    // atomic-flag form as well.
    EXPECT_GE(MillisecondsOf([]() { SleepWithStopFlag(130, static_cast<const BOOL*>(nullptr)); }), 130);
}

}  // namespace
