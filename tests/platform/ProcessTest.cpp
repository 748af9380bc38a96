/*
 * Runs real programs through ShellExecuteEx with SEE_MASK_NOCLOSEPROCESS, so a process handle
 * comes back that the test waits on, reads the exit code from and then closes. It checks that
 * parameters are split into words like a command line but never handed to a shell, and what
 * happens when nothing can be started.
 */
#include "platform/Process.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Copies the handle out even when the call fails, so callers can see that a failure sets it to
// nullptr.
BOOL Start(LPCWSTR szFile, LPCWSTR szParameters, LPCWSTR szDirectory, HANDLE* phProcess) {
    SHELLEXECUTEINFO xInfo{};
    xInfo.cbSize = sizeof(xInfo);
    xInfo.fMask = SEE_MASK_NOCLOSEPROCESS;
    xInfo.lpVerb = u"open";
    xInfo.lpFile = szFile;
    xInfo.lpParameters = szParameters;
    xInfo.lpDirectory = szDirectory;
    BOOL bResult = ShellExecuteEx(&xInfo);
    *phProcess = xInfo.hProcess;
    return bResult;
}

TEST(Process, ExitCodeAndWait) {
    HANDLE hProcess = nullptr;
    ASSERT_TRUE(Start(u"false", nullptr, nullptr, &hProcess));
    ASSERT_NE(hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(hProcess, 5000), WAIT_OBJECT_0);
    DWORD nExitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(hProcess, &nExitCode));
    // The false program exits with 1.
    EXPECT_EQ(nExitCode, 1u);
    EXPECT_TRUE(CloseHandle(hProcess));

    ASSERT_TRUE(Start(u"sleep", u"0.5", nullptr, &hProcess));
    // A 100 ms wait on a half-second sleep times out, and while the process runs its exit code
    // reads STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(hProcess, 100), WAIT_TIMEOUT);
    EXPECT_TRUE(GetExitCodeProcess(hProcess, &nExitCode));
    EXPECT_EQ(nExitCode, static_cast<DWORD>(STILL_ACTIVE));
    CloseHandle(hProcess);
}

TEST(Process, ArgumentsAreNeverReadByAShell) {
    std::filesystem::path xDir =
        std::filesystem::temp_directory_path() / ("tavelin-process-" + std::to_string(getpid()));
    std::filesystem::create_directories(xDir);
    std::u16string szDir = Utf8ToUtf16(xDir.string());
    HANDLE hProcess = nullptr;
    // Quotes group words; the semicolon and the $( ) are plain characters of a file name.
    ASSERT_TRUE(Start(u"touch", u"\"a b;c\" $(x) 'q'", szDir.c_str(), &hProcess));
    ASSERT_EQ(WaitForSingleObject(hProcess, 5000), WAIT_OBJECT_0);
    CloseHandle(hProcess);
    EXPECT_TRUE(std::filesystem::exists(xDir / "a b;c"));
    EXPECT_TRUE(std::filesystem::exists(xDir / "$(x)"));
    EXPECT_TRUE(std::filesystem::exists(xDir / "'q'"));
    std::filesystem::remove_all(xDir);
}

TEST(Process, WhatCannotBeStarted) {
    // The handle is set to 1 first, so the check below shows that a failure writes nullptr.
    HANDLE hProcess = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(Start(u"/nonexistent/tavelin-no-such-program", nullptr, nullptr, &hProcess));
    EXPECT_EQ(hProcess, nullptr);
    EXPECT_FALSE(Start(u"", nullptr, nullptr, &hProcess));
    EXPECT_FALSE(ShellExecuteEx(nullptr));
    SHELLEXECUTEINFO xInfo{};
    // With cbSize left at 0 and the verb "print", the call is expected to fail.
    xInfo.lpVerb = u"print";
    xInfo.lpFile = u"true";
    EXPECT_FALSE(ShellExecuteEx(&xInfo));
}

}  // namespace
