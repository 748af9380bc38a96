#pragma once
// Starting programs and opening documents (ShellExecuteEx). Never through a shell: the
// parameters text is split into an argument vector by the Windows command-line rules and the
// program is started with posix_spawn; a file that is not an executable program (a document,
// a folder, a URL) is handed to xdg-open. The child gets no descriptors of ours besides the
// standard three. Every child is reaped; its handle (SEE_MASK_NOCLOSEPROCESS) can be waited on
// with WaitForSingleObject and closed with CloseHandle.

#include "platform/KernelObject.h"
#include "platform/Types.h"
#include "platform/Window.h"

#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_INVOKEIDLIST 0x0000000Cu
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_NOASYNC 0x00000100u
#define SEE_MASK_FLAG_NO_UI 0x00000400u

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5

struct SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;  // null or "open"
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;  // working directory of the started program
    int nShow;            // no meaning here
    HANDLE hProcess;      // out: with SEE_MASK_NOCLOSEPROCESS, the process started (null for none)
};
typedef SHELLEXECUTEINFO* LPSHELLEXECUTEINFO;

// FALSE when the file cannot be started or opened (no such file, not allowed, no xdg-open).
BOOL ShellExecuteEx(LPSHELLEXECUTEINFO pInfo);
// STILL_ACTIVE while the process runs; its exit status, or 128 + the signal that ended it.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD pExitCode);
