#pragma once
// For a test that needs what only root may do here (mounting a file system of its own): where
// its user may not, the test binary runs the current test again in a user and mount namespace
// of its own (unshare -Ur -m), in which it may, where the system allows unprivileged user
// namespaces. The inner run is marked in its environment, so that it never starts another.

#include "tests/TestChildRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

inline const char* OwnUserNamespaceMark() { return "TAVELIN_TEST_IN_OWN_USER_NAMESPACE"; }
inline bool IsInOwnUserNamespace() { return std::getenv(OwnUserNamespaceMark()) != nullptr; }

// Runs the current test again in its own user namespace: false when that cannot be done (the
// output says why), else the inner run's exit status to *pnStatus. The run is bounded.
inline bool RunCurrentTestInOwnUserNamespace(int* pnStatus, std::string* pszOutput) {
    const ::testing::TestInfo* pTest = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string szExe = TestBinaryPath();
    if (IsInOwnUserNamespace() || pTest == nullptr || szExe.empty()) {
        *pszOutput = "already inside, or no test binary to run";
        return false;
    }
    const std::string szFilter = std::string("--gtest_filter=") + pTest->test_suite_name() + "." + pTest->name();
    if (!RunChildCollecting({"unshare", "-Ur", "-m", "--", szExe, szFilter}, std::string(OwnUserNamespaceMark()) + "=1",
                            std::chrono::seconds(120), pnStatus, pszOutput)) {
        return false;
    }
    // unshare itself says so when the system allows no such namespace for this user.
    return pszOutput->find("[ RUN      ]") != std::string::npos;
}
