#pragma once
// A test fixture for the date and time helpers: the process runs in a time zone of the test's
// choosing (Europe/Prague unless it says otherwise) and the calendar clock stands still at a
// local time that the test sets.

#include "platform/CString.h"
#include "platform/Time.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class FixedClock : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* szZone = getenv("TZ")) m_szOldZone = szZone;
        UseZone("Europe/Prague");
    }
    void TearDown() override {
        SetTimeSource(nullptr);
        if (m_szOldZone)
            setenv("TZ", m_szOldZone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static void UseZone(const char* szZone) {
        setenv("TZ", szZone, 1);
        tzset();
    }
    // The clock stands at this local time (the system decides daylight time).
    static void SetNow(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond) {
        SetNowTime(CTime(nYear, nMonth, nDay, nHour, nMinute, nSecond).GetTime());
    }
    static void SetNowTime(time_t nTime) {
        Now() = nTime;
        SetTimeSource([]() { return Now(); });
    }
    static time_t& Now() {
        static time_t s_nNow = 0;
        return s_nNow;
    }
    static std::string U8(const CString& sz) { return U8Of(sz); }

public:
    static std::string U8Of(const CString& sz) { return Utf16ToUtf8(sz.Str()); }

private:
    std::optional<std::string> m_szOldZone;
};
