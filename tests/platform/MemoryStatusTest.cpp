/*
 * Checks the memory status layer. ParseMemInfo reads meminfo-style text in kB and returns the
 * totals in bytes, and GlobalMemoryStatusEx reads the machine unless a source installed with
 * SetMemoryStatusSource answers instead. An installed source stays until it is replaced, which is
 * why the test puts back nullptr before it goes on.
 */
#include "platform/MemoryStatus.h"

#include "platform/LastError.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryStatus, ParsesMemInfo) {
    struct {
        const char* szText;
        BOOL bOk;
        DWORDLONG nTotal;
        DWORDLONG nAvailable;
    } cases[] = {
        {"MemTotal:       16303424 kB\nMemFree:          512000 kB\nMemAvailable:    8000000 kB\n", TRUE,
         16303424ull * 1024, 8000000ull * 1024},
        // Older kernels have no MemAvailable; more than 4 GiB must not wrap.
        {"MemTotal: 8388608 kB\nMemFree: 6291456 kB\n", TRUE, 8388608ull * 1024, 6291456ull * 1024},
        {"MemTotalX: 1 kB\nMemFree: 1 kB\n", FALSE, 0, 0},
        {"MemTotal: kB\nMemAvailable: 1 kB\n", FALSE, 0, 0},
        {"MemTotal: 99999999999999999999 kB\nMemAvailable: 1 kB\n", FALSE, 0, 0},
        {"", FALSE, 0, 0},
    };
    // Without MemAvailable, MemFree stands in for it; 8388608 kB times 1024 is 8 GiB, past 32
    // bits. On a failed parse both outputs are expected to read 0.
    for (const auto& xCase : cases) {
        DWORDLONG nTotal = 0;
        DWORDLONG nAvailable = 0;
        EXPECT_EQ(ParseMemInfo(xCase.szText, &nTotal, &nAvailable), xCase.bOk) << xCase.szText;
        EXPECT_EQ(nTotal, xCase.nTotal) << xCase.szText;
        EXPECT_EQ(nAvailable, xCase.nAvailable) << xCase.szText;
    }
}

TEST(MemoryStatus, ReadsTheMachineOrTheInstalledSource) {
    MEMORYSTATUSEX xStatus{};
    xStatus.dwLength = sizeof(xStatus);
    ASSERT_TRUE(GlobalMemoryStatusEx(&xStatus));
    EXPECT_GT(xStatus.ullTotalPhys, 0u);
    EXPECT_LE(xStatus.ullAvailPhys, xStatus.ullTotalPhys);

    SetMemoryStatusSource([](DWORDLONG* pnTotal, DWORDLONG* pnAvailable) {
        *pnTotal = 8000;
        *pnAvailable = 2000;
        return TRUE;
    });
    ASSERT_TRUE(GlobalMemoryStatusEx(&xStatus));
    EXPECT_EQ(xStatus.ullTotalPhys, 8000u);
    EXPECT_EQ(xStatus.ullAvailPhys, 2000u);
    // The load is the used share in percent: (8000 - 2000) / 8000 gives 75.
    EXPECT_EQ(xStatus.dwMemoryLoad, 75u);
    SetMemoryStatusSource([](DWORDLONG*, DWORDLONG*) { return FALSE; });
    EXPECT_FALSE(GlobalMemoryStatusEx(&xStatus));
    SetMemoryStatusSource(nullptr);

    // A dwLength of 8 is shorter than the structure, so the call is refused with
    // ERROR_INVALID_PARAMETER.
    xStatus.dwLength = 8;
    EXPECT_FALSE(GlobalMemoryStatusEx(&xStatus));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}

}  // namespace
