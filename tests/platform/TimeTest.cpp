/*
 * Tests the time formatting and clock code. It covers FormatTimeW with the Windows codes,
 * including the # flag that drops leading zeros, ISO week numbers across a year end, CTimeSpan
 * formatting, and CTime with a replaceable clock. U8 turns the results into UTF-8 so that gtest
 * can compare and print them.
 */
#include "platform/Time.h"

#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string U8(const CString& sz) { return Utf16ToUtf8(sz.Str()); }

// Monday 7 March 2005, 9:05:03 (day 66 of the year).
struct tm SampleTm() {
    struct tm xTm = {};
    // struct tm counts years from 1900, and months and year days from 0, so 105, 2 and 65 give
    // 2005, March and day 66.
    xTm.tm_year = 105;
    xTm.tm_mon = 2;
    xTm.tm_mday = 7;
    xTm.tm_hour = 9;
    xTm.tm_min = 5;
    xTm.tm_sec = 3;
    xTm.tm_wday = 1;
    xTm.tm_yday = 65;
    return xTm;
}

TEST(FormatTime, WindowsCodes) {
    struct Case {
        const char16_t* szFormat;
        const char* szWant;
    } aCases[] = {
        {u"[%#H:%M:%S] ", "[9:05:03] "},
        {u"[DALI][%d.%m.%y %#H:%M:%S] ", "[DALI][07.03.05 9:05:03] "},
        {u"%H %I %p", "09 09 AM"},
        {u"%#d.%#m.%Y v %#H:%M:%S", "7.3.2005 v 9:05:03"},
        {u"%y%m%d-%H%M%S", "050307-090503"},
        {u"%j %#j", "066 66"},
        {u"%a %A %b %B", "Mon Monday Mar March"},
        {u"%c|%x|%X", "03/07/05 09:05:03|03/07/05|09:05:03"},
        {u"%#x", "Monday, March 7, 2005"},
        {u"%F %T %D %R %e", "2005-03-07 09:05:03 03/07/05 09:05  7"},
        {u"%w %u %U %W %V %G", "1 1 10 10 10 2005"},
        {u"100%% %q", "100% %q"},  // an unknown code stays as it is
        {u"end%", "end%"},
    };
    for (const Case& c : aCases) EXPECT_EQ(U8(FormatTimeW(c.szFormat, SampleTm())), c.szWant) << U8(c.szFormat);

    struct tm xMidnight = SampleTm();
    xMidnight.tm_hour = 0;
    xMidnight.tm_min = 0;
    EXPECT_EQ(U8(FormatTimeW(u"%#H:%M %I %p", xMidnight)), "0:00 12 AM");
}

TEST(FormatTime, IsoWeekAcrossTheYearEnd) {
    // Sunday 1 January 2006 belongs to week 52 of 2005; Monday 31 December 2007 to week 1 of 2008.
    struct tm xTm = {};
    xTm.tm_year = 106;
    xTm.tm_wday = 0;
    xTm.tm_yday = 0;
    EXPECT_EQ(U8(FormatTimeW(u"%G-%V", xTm)), "2005-52");
    xTm.tm_year = 107;
    xTm.tm_wday = 1;
    xTm.tm_yday = 364;
    EXPECT_EQ(U8(FormatTimeW(u"%G-%V %g", xTm)), "2008-01 08");
}

TEST(TimeSpan, Format) {
    EXPECT_EQ(U8(CTimeSpan(1, 2, 3, 4).Format(u"%D:%H:%M:%S")), "1:02:03:04");
    EXPECT_EQ(U8(CTimeSpan(0).Format(u"(d:hh:mm:ss): %D:%H:%M:%S %%")), "(d:hh:mm:ss): 0:00:00:00 %");
    // 400 days plus 59 seconds still counts as 400 days.
    EXPECT_EQ(CTimeSpan(400 * 86400LL + 59).GetDays(), 400);
}

time_t s_nFakeNow = 0;
time_t FakeNow() { return s_nFakeNow; }

TEST(Time, ReplaceableClockAndLocalTime) {
    CTime xTime(2005, 3, 7, 9, 5, 3);
    EXPECT_EQ(U8(xTime.Format(u"%Y-%m-%d %H:%M:%S")), "2005-03-07 09:05:03");
    EXPECT_EQ(xTime.GetDayOfWeek(), 2);  // Monday

    s_nFakeNow = xTime.GetTime();
    // From here CTime::GetCurrentTime reads FakeNow, so the current time equals xTime exactly.
    SetTimeSource(FakeNow);
    EXPECT_EQ(CTime::GetCurrentTime(), xTime);
    EXPECT_EQ(U8(CTime::GetCurrentTime().Format(u"%#H:%M:%S")), "9:05:03");
    // nullptr restores the system clock, which is checked to within one second of time().
    SetTimeSource(nullptr);
    EXPECT_LE(std::abs(static_cast<long long>(GetTimeNow() - time(nullptr))), 1);

    // The two times are one day, one hour, one minute and one second apart.
    EXPECT_EQ((CTime(2005, 3, 8, 10, 6, 4) - xTime).Format(u"%D:%H:%M:%S"), CString(u"1:01:01:01"));
}

}  // namespace
