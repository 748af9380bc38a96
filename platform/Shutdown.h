#pragma once
// Shutting the system down or restarting it (ExitWindowsEx) through a replaceable runner. The
// system's runner starts `systemctl poweroff` or `systemctl reboot` (with EWX_FORCE also past
// the inhibitors that programs set) as an argument vector, and the system's policy decides
// whether this user may. Tests install their own runner: no test may ever reach the system's.

#include "platform/Types.h"

#include <functional>

#define EWX_LOGOFF 0x00000000u
#define EWX_SHUTDOWN 0x00000001u
#define EWX_REBOOT 0x00000002u
#define EWX_FORCE 0x00000004u
#define EWX_POWEROFF 0x00000008u

// Gets the EWX_ flags; TRUE when the request was handed on.
typedef std::function<BOOL(UINT uFlags)> SystemPowerRunner;
// Installs a runner (an empty one restores the system's); returns the one it replaces.
SystemPowerRunner SetSystemPowerRunner(SystemPowerRunner fnRunner);

BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason);
