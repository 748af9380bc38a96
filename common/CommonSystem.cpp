/*
 * Wraps system calls for the cursor, thread priority, stopping a worker thread, sounds, restarting
 * or shutting down, the command line and starting programs. Cursor visibility is forced by driving
 * the system's display counter in a loop. The saved thread priority lives per thread, so a save
 * and its restore must come from the same thread. StopThread only waits and tidies up; it never
 * ends a thread itself. RestartWindows and ShutdownWindows share AskAndExit, and both program
 * starters go through ShellExecuteEx with the process handle kept.
 */
#include "common/CommonSystem.h"

#include "platform/CommandLine.h"
#include "platform/LastError.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/Shutdown.h"
#include "platform/Sound.h"
#include "common/CommonText.h"
#include "common/SysOut.h"

namespace {

// Per thread: a worker saving its own priority must not overwrite the value another thread saved.
thread_local int t_nSavedPriority = THREAD_PRIORITY_NORMAL;

// Both keep the process handle. The default adds the item-list invocation and shows no error
// dialogs; the other makes the call return only once the start is done.
const ULONG SHELL_MASK_DEFAULT = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI;
const ULONG SHELL_MASK_NOASYNC = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;

// FALSE only when the user does not answer Yes; TRUE once the request is handed over.
BOOL AskAndExit(LPCWSTR szQuestion, UINT uFlags) {
    if (AfxMessageBox(szQuestion, MB_ICONQUESTION | MB_YESNO) != IDYES) return FALSE;
    // The system's policy decides whether this user may; the result is not examined, as there
    // is nothing left to do about a refusal.
    ExitWindowsEx(uFlags, 0);
    return TRUE;
}

}  // namespace

void ShowMouseCursor(BOOL bShow, HCURSOR hOldCursor, LPCWSTR szCursorName) {
    if (szCursorName != nullptr) {
        if (hOldCursor != nullptr) DestroyCursor(hOldCursor);
        SetCursor(LoadCursor(nullptr, szCursorName));
    }
    if (bShow) {
        // ShowCursor returns the new display counter, and the cursor shows at 0 and above. From
        // −3, three calls bring it to 0; hiding from 1 takes two calls to reach −1.
        while (ShowCursor(TRUE) < 0) {
        }
    } else {
        while (ShowCursor(FALSE) >= 0) {
        }
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        SetCursor(nullptr);
    }
}

void SetStandardCursor(LPCWSTR szCursorName) {
    SetCursor(LoadCursor(nullptr, szCursorName));
    ShowMouseCursor(TRUE, nullptr, nullptr);
}

void HideMouseCursor() {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    ShowMouseCursor(FALSE, nullptr, nullptr);
    SetCursor(nullptr);
}

// A second save before a restore overwrites the first, and a restore with no save sets
// THREAD_PRIORITY_NORMAL.
BOOL ChangeThreadPriority(int nPriority, BOOL bRestore) {
    if (!bRestore) {
        t_nSavedPriority = GetThreadPriority(GetCurrentThread());
        return SetThreadPriority(GetCurrentThread(), nPriority);
    }
    return SetThreadPriority(GetCurrentThread(), t_nSavedPriority);
}

void StopThread(CWinThread** ppThread, CString szCallerName, CString szThreadName, int nTimeoutMs, BOOL bKeepObject) {
    if (ppThread == nullptr || *ppThread == nullptr) return;
    CWinThread* pThread = *ppThread;
    // Read before the wait: an auto-deleting object may be gone once its thread has ended.
    BOOL bDeleted = pThread->m_bAutoDelete;
    DWORD nThreadId = pThread->m_nThreadID;
    HANDLE hThread = pThread->m_hThread;

    // A timeout of 0 only tests whether the thread has already ended.
    DWORD dwResult = WaitForSingleObject(hThread, nTimeoutMs < 0 ? 1200u : static_cast<DWORD>(nTimeoutMs));
    DWORD dwError = GetLastError();
    if (dwResult == WAIT_OBJECT_0) {
        WriteToLog(u"%s - vlakno %s (id: %i) skoncilo dobrovolne.\n", szCallerName, szThreadName, nThreadId);
    } else if (dwResult == WAIT_FAILED && dwError == ERROR_INVALID_HANDLE) {
        WriteToLog(u"%s - vlakno %s (id: %i) skoncilo samo.\n", szCallerName, szThreadName, nThreadId);
        bDeleted = TRUE;
    } else {
        // Ending a thread from outside would leave its locks and objects half-changed: it runs
        // on until it sees its stop flag, and nothing here waits for it any more.
        WriteToLog(u"%s - vlakno %s (id: %i) odstreleno.\n", szCallerName, szThreadName, nThreadId);
    }
    // With bKeepObject, both the object and *ppThread are left to the caller.
    if (!bKeepObject) {
        if (!bDeleted) delete pThread;
        *ppThread = nullptr;
    }
}

void PlaySignal(int nMode, CString szSoundName, int nBeepType, int nFrequencyHz, int nDurationMs) {
    // Negative modes and mode 1 fall to 2, the named sound.
    if (nMode < 0 || nMode == 1) nMode = 2;
    switch (nMode) {
        case 2:
            PlaySoundByName(szSoundName, 0);
            break;
        case 3:
            PlayBeep(nFrequencyHz, nDurationMs);
            break;
        case 4:
            PlayMessageBeep(nBeepType);
            break;
        case 5:
            PlayMessageBeep(-1);
            break;
        case 6:
            PlayMessageBeep(static_cast<int>(MB_ICONWARNING));
            break;
        default:
            break;
    }
}

void PlaySoundByName(CString /*szSoundName*/, int /*nFlags*/) {}

BOOL PlayMessageBeep(int nType) { return MessageBeep(nType < 0 ? MB_OK : static_cast<UINT>(nType)); }

BOOL PlayBeep(int nFrequencyHz, int nDurationMs) {
    return Beep(nFrequencyHz < 0 ? 1000u : static_cast<DWORD>(nFrequencyHz),
                nDurationMs < 0 ? 100u : static_cast<DWORD>(nDurationMs));
}

void RestartWindows(BOOL bForce) {
    AskAndExit(
        u"There Windows system is desktop Windows. Are you sure to restart? If not, it is necessary program "
        u"close a run again.",
        bForce ? (EWX_REBOOT | EWX_FORCE) : EWX_REBOOT);
}

void ShutdownWindows() {
    AskAndExit(
        u"There Windows system is desktop Windows. Are you sure to turn off? If not, it is necessary program "
        u"close a run again.",
        EWX_SHUTDOWN);
}

CString GetCommandLineArg(int nIndex) {
    int nCount = 0;
    // The system allocates the argument array, which is freed with LocalFree after the wanted
    // argument is copied.
    LPWSTR* pArgv = CommandLineToArgvW(GetCommandLineW(), &nCount);
    if (pArgv == nullptr) return CString();
    CString szArg;
    if (nIndex >= 0 && nIndex < nCount) szArg = pArgv[nIndex];
    LocalFree(pArgv);
    return szArg;
}

BOOL RunProgram(LPCWSTR szFile, LPCWSTR szParameters, int nWaitMs) {
    SHELLEXECUTEINFO xInfo{};
    xInfo.cbSize = sizeof(xInfo);
    xInfo.fMask = SHELL_MASK_DEFAULT;
    xInfo.lpVerb = u"open";
    xInfo.lpFile = szFile;
    xInfo.lpParameters = szParameters;
    xInfo.nShow = SW_SHOWNORMAL;
    BOOL bResult = ShellExecuteEx(&xInfo);
    // There is no wait when the start failed or gave no process handle, as when a document opens
    // in a program already running; 0 waits without limit. The handle is closed either way.
    if (bResult && nWaitMs >= 0 && xInfo.hProcess != nullptr) {
        WaitForSingleObject(xInfo.hProcess, nWaitMs == 0 ? INFINITE : static_cast<DWORD>(nWaitMs));
    }
    if (xInfo.hProcess != nullptr) CloseHandle(xInfo.hProcess);
    return bResult;
}

BOOL RunProgramHidden(LPCWSTR szFile, LPCWSTR szParameters, LPCWSTR szDirectory, BOOL bNoAsync, HANDLE* phProcess) {
    SHELLEXECUTEINFO xInfo{};
    xInfo.cbSize = sizeof(xInfo);
    xInfo.fMask = bNoAsync ? SHELL_MASK_NOASYNC : SHELL_MASK_DEFAULT;
    xInfo.lpVerb = u"open";
    xInfo.lpFile = szFile;
    xInfo.lpParameters = szParameters;
    xInfo.lpDirectory = szDirectory;
    xInfo.nShow = SW_HIDE;
    BOOL bResult = ShellExecuteEx(&xInfo);
    if (phProcess != nullptr) {
        *phProcess = xInfo.hProcess;
    } else if (xInfo.hProcess != nullptr) {
        CloseHandle(xInfo.hProcess);  // nobody asked for it
    }
    return bResult;
}

WCHAR AnsiCharToWide(char ch) {
    char szText[2] = {ch, 0};
    WCHAR* szWide = nullptr;
    // The input is a two-byte text: the character and its terminator. The wide copy comes from
    // CoTaskMemAlloc in AnsiToUnicode and is freed here. A zero byte also yields 0.
    if (FAILED(AnsiToUnicode(szText, &szWide)) || szWide == nullptr) return 0;
    WCHAR chWide = szWide[0];
    CoTaskMemFree(szWide);
    return chWide;
}
