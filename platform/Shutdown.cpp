/*
 * Maps ExitWindowsEx flags onto a hidden systemctl run through ShellExecuteEx, unless a runner was
 * installed with SetSystemPowerRunner. ExitWindowsEx copies the mutex-guarded runner under the
 * lock and calls it after releasing the lock, so a runner may itself call SetSystemPowerRunner.
 */
#include "platform/Shutdown.h"

#include "platform/Process.h"

#include <mutex>

namespace {

std::mutex g_xLock;
SystemPowerRunner g_fnRunner;

BOOL RunSystemctl(UINT uFlags) {
    LPCWSTR szParameters = nullptr;
    BOOL bForce = (uFlags & EWX_FORCE) != 0;
    // Reboot is tested first, so flags asking for both reboot and shutdown reboot.
    if (uFlags & EWX_REBOOT) {
        szParameters = bForce ? u"reboot --ignore-inhibitors" : u"reboot";
    } else if (uFlags & (EWX_SHUTDOWN | EWX_POWEROFF)) {
        szParameters = bForce ? u"poweroff --ignore-inhibitors" : u"poweroff";
    } else {
        return FALSE;  // logging off has no meaning here
    }
    SHELLEXECUTEINFO xInfo{};
    xInfo.cbSize = sizeof(xInfo);
    xInfo.lpVerb = u"open";
    xInfo.lpFile = u"systemctl";
    xInfo.lpParameters = szParameters;
    xInfo.nShow = SW_HIDE;
    return ShellExecuteEx(&xInfo);
}

}  // namespace

SystemPowerRunner SetSystemPowerRunner(SystemPowerRunner fnRunner) {
    std::lock_guard<std::mutex> xGuard(g_xLock);
    SystemPowerRunner fnPrevious = std::move(g_fnRunner);
    g_fnRunner = std::move(fnRunner);
    return fnPrevious;
}

BOOL ExitWindowsEx(UINT uFlags, DWORD /*dwReason*/) {
    SystemPowerRunner fnRunner;
    {
        std::lock_guard<std::mutex> xGuard(g_xLock);
        fnRunner = g_fnRunner;
    }
    return fnRunner ? fnRunner(uFlags) : RunSystemctl(uFlags);
}
