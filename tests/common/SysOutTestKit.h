/*
 * Gives the log writer's tests a fixture that makes a fresh temporary directory for each test and
 * removes it afterwards, with helpers that write, read and count files in it by name. SetUp also
 * installs FakeNow as the time source at a fixed local time and TearDown removes that source, so
 * every test starts from the same clock; SetFakeLocalTime moves the clock within a test.
 */
#pragma once
// What the log writer's tests share: a temporary directory, a controlled clock and file
// reading.

#include "platform/CString.h"
#include "platform/Time.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Converts between the wide CString of the code under test and UTF-8 text for paths and
// comparisons.
inline std::string U8(const CString& sz) { return Utf16ToUtf8(sz.Str()); }
inline CString W(const std::string& sz) { return CString(Utf8ToUtf16(sz)); }

// The clock of every prefix and time stamp, set to a local time of the test's choosing.
inline time_t& FakeNowValue() {
    // One value for every caller; it holds 0 until SetFakeLocalTime first runs.
    static time_t s_nNow = 0;
    return s_nNow;
}
inline time_t FakeNow() { return FakeNowValue(); }
// The fields are taken as a local time, so the stored time_t depends on the machine's time zone.
inline void SetFakeLocalTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    FakeNowValue() = CTime(nYear, nMonth, nDay, nHour, nMin, nSec).GetTime();
    SetTimeSource(FakeNow);
}

class SysOutTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char szTemplate[] = "/tmp/tavelin-log-XXXXXX";
        // mkdtemp replaces the X's in place; if it fails, the assertion ends SetUp and the test
        // body does not run.
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_szDir = szTemplate;
        SetFakeLocalTime(2005, 3, 7, 9, 5, 3);
    }
    void TearDown() override {
        SetTimeSource(nullptr);
        std::filesystem::remove_all(m_szDir);
    }

    std::string PathOf(const std::string& szName) const { return m_szDir + "/" + szName; }
    CString WPath(const std::string& szName) const { return W(PathOf(szName)); }
    bool Exists(const std::string& szName) const { return std::filesystem::exists(PathOf(szName)); }
    void Put(const std::string& szName, const std::string& szContent) const {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a later Get reads it.
        std::ofstream(PathOf(szName), std::ios::binary) << szContent;
    }
    // A missing file yields an empty string.
    std::string Get(const std::string& szName) const {
        std::ifstream xFile(PathOf(szName), std::ios::binary);
        std::stringstream x;
        x << xFile.rdbuf();
        return x.str();
    }
    size_t EntryCount() const {
        // Counts only the directory's direct entries, not the contents of subdirectories.
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_szDir), {}));
    }

    std::string m_szDir;
};
