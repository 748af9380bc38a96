/*
 * Checks the platform's clock and time-zone calls against a clock that stands still. The ClockZone
 * fixture sets TZ and installs a time source that returns a stored time_t, so
 * GetTimeZoneInformation and GetLocalTime see a chosen instant in a chosen zone. TearDown removes
 * the source and restores TZ (or unsets it) before tzset. The counter test uses the running clock.
 */
#include "platform/Clock.h"

#include "platform/Time.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

class ClockZone : public ::testing::Test {
protected:
    void SetUp() override {
        // The optional tells an unset TZ apart from a set one, so TearDown can unset it again.
        if (const char* sz = getenv("TZ")) m_szOldZone = sz;
    }
    void TearDown() override {
        SetTimeSource(nullptr);
        if (m_szOldZone)
            setenv("TZ", m_szOldZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // The zone, and the clock standing still at a local time in it.
    static void At(const char* szZone, int nYear, int nMonth, int nDay, int nHour, int nMinute) {
        // The zone must be in force before CTime reads the local fields, or the stored instant
        // belongs to the old zone.
        setenv("TZ", szZone, 1);
        tzset();
        Now() = CTime(nYear, nMonth, nDay, nHour, nMinute, 0).GetTime();
        // The lambda reads the static through Now(), so a later At moves the clock without a new
        // source.
        SetTimeSource([]() { return Now(); });
    }
    static time_t& Now() {
        static time_t s_nNow = 0;
        return s_nNow;
    }

private:
    std::optional<std::string> m_szOldZone;
};

TEST_F(ClockZone, ZoneInformationGivesTheOffsetInForce) {
    struct {
        const char* szZone;
        int nYear, nMonth, nDay;
        DWORD dwWant;
        LONG nBias, nDaylightBias;
        int nOffsetMinutes;  // local time minus universal time
    } aCases[] = {
        {"Europe/Prague", 2020, 6, 21, TIME_ZONE_ID_DAYLIGHT, -60, -60, 120},
        {"Europe/Prague", 2021, 1, 15, TIME_ZONE_ID_STANDARD, -60, -60, 60},
        {"Asia/Kolkata", 2021, 1, 15, TIME_ZONE_ID_UNKNOWN, -330, 0, 330},
        {"UTC", 2021, 1, 15, TIME_ZONE_ID_UNKNOWN, 0, 0, 0},
        {"Australia/Sydney", 2021, 1, 15, TIME_ZONE_ID_DAYLIGHT, -600, -60, 660},
        {"Australia/Sydney", 2021, 7, 15, TIME_ZONE_ID_STANDARD, -600, -60, 600},
        {"America/New_York", 2021, 7, 4, TIME_ZONE_ID_DAYLIGHT, 300, -60, -240},
    };
    for (const auto& c : aCases) {
        At(c.szZone, c.nYear, c.nMonth, c.nDay, 12, 0);
        TIME_ZONE_INFORMATION xZone = {};
        EXPECT_EQ(GetTimeZoneInformation(&xZone), c.dwWant) << c.szZone << " " << c.nMonth;
        EXPECT_EQ(xZone.Bias, c.nBias) << c.szZone;
        EXPECT_EQ(xZone.DaylightBias, c.nDaylightBias) << c.szZone;
        // In Prague in June, -60 + -60 = -120, giving an offset of +120. In New York in July, 300
        // - 60 = 240, giving -240.
        const LONG nInForce = xZone.Bias + (c.dwWant == TIME_ZONE_ID_DAYLIGHT ? xZone.DaylightBias : 0);
        EXPECT_EQ(-nInForce, c.nOffsetMinutes) << c.szZone << " " << c.nMonth;
    }
    At("Europe/Prague", 2020, 6, 21, 12, 0);
    TIME_ZONE_INFORMATION xZone = {};
    GetTimeZoneInformation(&xZone);
    EXPECT_EQ(Utf16ToUtf8(xZone.StandardName), "CET");
    EXPECT_EQ(Utf16ToUtf8(xZone.DaylightName), "CEST");
    // A null pointer gives TIME_ZONE_ID_INVALID.
    EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
}

TEST_F(ClockZone, LocalTimeFollowsTheClock) {
    // A leap day one minute before midnight.
    At("Europe/Prague", 2024, 2, 29, 23, 59);
    SYSTEMTIME xTime = {};
    GetLocalTime(&xTime);
    // Packs the date into one number: 2024*10000 + 2*100 + 29 = 20240229.
    EXPECT_EQ(xTime.wYear * 10000 + xTime.wMonth * 100 + xTime.wDay, 20240229);
    EXPECT_EQ(xTime.wHour * 100 + xTime.wMinute, 2359);
    // Days are counted from Sunday as 0.
    EXPECT_EQ(xTime.wDayOfWeek, 4);  // Thursday
    EXPECT_LT(xTime.wMilliseconds, 1000);
}

TEST(Clock, CountersAdvance) {
    LARGE_INTEGER xFrequency = {}, xFirst = {}, xSecond = {};
    ASSERT_TRUE(QueryPerformanceFrequency(&xFrequency));
    // 10,000,000 ticks a second, so 20 ms is 200,000 ticks.
    EXPECT_EQ(xFrequency.QuadPart, 10000000);
    const DWORD dwStart = GetTickCount();
    ASSERT_TRUE(QueryPerformanceCounter(&xFirst));
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&xSecond));
    EXPECT_GE(xSecond.QuadPart - xFirst.QuadPart, 200000);
    // 19 ms allows for the tick count's coarser rounding.
    EXPECT_GE(GetTickCount() - dwStart, 19u);
    EXPECT_LT(GetTickCount() - dwStart, 2000u);
}

}  // namespace
