#pragma once
// Runs another program for a test (often this test binary again, inside a namespace of its
// own): its output and errors are collected, and a run that outlasts its limit is ended.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The path of this test binary, empty where it cannot be read.
inline std::string TestBinaryPath() {
    char szExe[4096] = {};
    return readlink("/proc/self/exe", szExe, sizeof(szExe) - 1) > 0 ? std::string(szExe) : std::string();
}

// Runs aszArgs (the program looked up in PATH) with this process's environment and szMark
// ("NAME=value") added, collecting what it writes to *pszOutput; its exit status to *pnStatus.
// false when it cannot be started. After tLimit it is killed and the output says so.
inline bool RunChildCollecting(std::vector<std::string> aszArgs, const std::string& szMark,
                               std::chrono::milliseconds tLimit, int* pnStatus, std::string* pszOutput) {
    std::vector<std::string> aszEnv;
    for (char** p = environ; *p != nullptr; ++p) aszEnv.emplace_back(*p);
    aszEnv.push_back(szMark);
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
    const int nSpawn = posix_spawnp(&nPid, apArgs[0], &xActions, nullptr, apArgs.data(), apEnv.data());
    posix_spawn_file_actions_destroy(&xActions);
    close(ahPipe[1]);
    if (nSpawn != 0) {
        close(ahPipe[0]);
        *pszOutput = aszArgs[0] + " cannot be started";
        return false;
    }
    const auto xEnd = std::chrono::steady_clock::now() + tLimit;
    char achBuffer[4096];
    for (;;) {
        const auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(xEnd - std::chrono::steady_clock::now()).count();
        if (nLeft <= 0) {
            kill(nPid, SIGKILL);
            pszOutput->append("\n(run ended after " + std::to_string(tLimit.count() / 1000) + " s)");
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
    return true;
}
