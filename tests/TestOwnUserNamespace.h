#pragma once
// For a test that needs what only root may do here (mounting a file system of its own): where
// its user may not, the test binary runs the current test again in a user and mount namespace
// of its own (unshare -Ur -m), in which it may, where the system allows unprivileged user
// namespaces. The inner run is marked in its environment, so that it never starts another.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

inline const char* OwnUserNamespaceMark() { return "TAVELIN_TEST_IN_OWN_USER_NAMESPACE"; }
inline bool IsInOwnUserNamespace() { return std::getenv(OwnUserNamespaceMark()) != nullptr; }

// Runs the current test again in its own user namespace: false when that cannot be done (the
// output says why), else the inner run's exit status to *pnStatus. The run is bounded.
inline bool RunCurrentTestInOwnUserNamespace(int* pnStatus, std::string* pszOutput) {
    const ::testing::TestInfo* pTest = ::testing::UnitTest::GetInstance()->current_test_info();
    char szExe[4096] = {};
    if (IsInOwnUserNamespace() || pTest == nullptr || readlink("/proc/self/exe", szExe, sizeof(szExe) - 1) <= 0) {
        *pszOutput = "already inside, or no test binary to run";
        return false;
    }
    std::vector<std::string> aszArgs = {
        "unshare", "-Ur", "-m",
        "--",      szExe, std::string("--gtest_filter=") + pTest->test_suite_name() + "." + pTest->name()};
    std::vector<std::string> aszEnv;
    for (char** p = environ; *p != nullptr; ++p) aszEnv.emplace_back(*p);
    aszEnv.push_back(std::string(OwnUserNamespaceMark()) + "=1");
    std::vector<char*> apArgs, apEnv;
    for (std::string& sz : aszArgs) apArgs.push_back(sz.data());
    for (std::string& sz : aszEnv) apEnv.push_back(sz.data());
    apArgs.push_back(nullptr);
    apEnv.push_back(nullptr);
    int ahPipe[2];
    if (pipe2(ahPipe, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t xActions;
    posix_spawn_file_actions_init(&xActions);
    posix_spawn_file_actions_adddup2(&xActions, ahPipe[1], 1);
    posix_spawn_file_actions_adddup2(&xActions, ahPipe[1], 2);
    pid_t nPid = 0;
    const int nSpawn = posix_spawnp(&nPid, "unshare", &xActions, nullptr, apArgs.data(), apEnv.data());
    posix_spawn_file_actions_destroy(&xActions);
    close(ahPipe[1]);
    if (nSpawn != 0) {
        close(ahPipe[0]);
        *pszOutput = "unshare cannot be started";
        return false;
    }
    const auto xEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    char achBuffer[4096];
    for (;;) {
        const auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(xEnd - std::chrono::steady_clock::now()).count();
        if (nLeft <= 0) {
            kill(nPid, SIGKILL);
            pszOutput->append("\n(inner run ended after 120 s)");
            break;
        }
        pollfd xPoll{ahPipe[0], POLLIN, 0};
        if (poll(&xPoll, 1, static_cast<int>(nLeft)) <= 0) continue;
        const ssize_t n = read(ahPipe[0], achBuffer, sizeof(achBuffer));
        if (n <= 0) break;
        pszOutput->append(achBuffer, static_cast<size_t>(n));
    }
    close(ahPipe[0]);
    waitpid(nPid, pnStatus, 0);
    // unshare itself says so when the system allows no such namespace for this user.
    return pszOutput->find("[ RUN      ]") != std::string::npos;
}
