#pragma once
// System helpers: the mouse cursor, thread priority and stopping a worker, beeps, restarting or
// shutting down the system, the command line and starting programs, one ANSI character.

#include "platform/CString.h"
#include "platform/Cursor.h"
#include "platform/Thread.h"
#include "platform/Types.h"

// Cursor (window thread). With a cursor name, oldCursor (when given) is destroyed and that
// system cursor made current; then the display counter is driven to visible or hidden in one
// call, whatever earlier calls did. Hiding also sets no cursor at all.
void ShowMouseCursor(BOOL bShow, HCURSOR hOldCursor, LPCWSTR szCursorName);
// IDC_WAIT before a converter operation, IDC_ARROW after it.
void SetStandardCursor(LPCWSTR szCursorName);
void HideMouseCursor();

// restore FALSE: saves the calling thread's priority and sets nPriority; TRUE: sets the saved
// one back. Each thread keeps its own saved value (0, normal, before any save).
BOOL ChangeThreadPriority(int nPriority, BOOL bRestore);
// Waits up to nTimeoutMs (negative: 1200) for the thread of *ppThread to end and logs how it
// went. A thread cannot be ended from outside safely: one that does not end in time is logged
// as shot down and left to end by itself (its waits watch its stop flag). Unless bKeepObject,
// the thread object is deleted (when it does not delete itself) and *ppThread set to null.
void StopThread(CWinThread** ppThread, CString szCallerName, CString szThreadName, int nTimeoutMs, BOOL bKeepObject);

// Mode 0 nothing; 1, 2 and negative: the named sound (which plays nothing); 3 a tone; 4 the
// message beep of beepType; 5 the simple beep; 6 the warning beep; 7 and above nothing.
void PlaySignal(int nMode, CString szSoundName, int nBeepType, int nFrequencyHz, int nDurationMs);
void PlaySoundByName(CString szSoundName, int nFlags);
// A negative type is MB_OK.
BOOL PlayMessageBeep(int nType);
// A negative frequency is 1000 Hz, a negative duration 100 ms.
BOOL PlayBeep(int nFrequencyHz, int nDurationMs);

// Ask first (Yes/No, the application's name as caption); on Yes hand the request to the
// system's power runner (platform/Shutdown.h).
void RestartWindows(BOOL bForce);
void ShutdownWindows();

// Argument nIndex of the process's command line (0 is the program); "" outside the arguments.
CString GetCommandLineArg(int nIndex);
// Starts a program with the parameters as its argument vector, or opens a document. nWaitMs 0
// waits until it ends, above 0 that long, negative not at all. FALSE when it cannot start.
BOOL RunProgram(LPCWSTR szFile, LPCWSTR szParameters, int nWaitMs);
// The same in a working directory, never waiting; the process handle (null when none) goes to
// *phProcess when asked for, and the caller closes it then.
BOOL RunProgramHidden(LPCWSTR szFile, LPCWSTR szParameters, LPCWSTR szDirectory, BOOL bNoAsync, HANDLE* phProcess);

// One byte of the ANSI code page as a wide character; 0 when it cannot be converted.
WCHAR AnsiCharToWide(char ch);
