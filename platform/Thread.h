#pragma once
// Worker threads as the program starts them: AfxBeginThread with a priority and an optional
// suspended start, a CWinThread object that deletes itself when the thread ends (m_bAutoDelete),
// a handle to wait on (WaitForSingleObject, platform/KernelObject.h) and an exit code.
//
// A thread cannot be ended from outside safely, so there is no TerminateThread: every worker's
// waits are bounded and watch its stop flag.
//
// Priorities keep their Windows values and map onto the thread's nice value relative to the
// process's nice at start (one step per level; idle is 19, time-critical -20). Raising a thread
// above that needs the privilege to lower nice values; without it SetThreadPriority fails.

#include "platform/KernelObject.h"
#include "platform/Types.h"

#include <memory>

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define CREATE_SUSPENDED 0x00000004u

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CThreadObject;

class CWinThread {
public:
    CWinThread();
    // Closes the thread's handle; the thread itself runs on.
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Previous suspend count (1 when this call started the thread), 0xFFFFFFFF on failure.
    DWORD ResumeThread();
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    operator HANDLE() const { return m_hThread; }

    HANDLE m_hThread;
    DWORD m_nThreadID;
    BOOL m_bAutoDelete;

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD, LPVOID);
    std::shared_ptr<CThreadObject> m_pState;
};

// Starts pfnThreadProc(pParam) on a new thread; null when it cannot be started. The stack size
// and security attributes are not used.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, LPVOID lpSecurityAttrs = nullptr);

// The calling thread's pseudo-handle, valid only in the calling thread.
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();
int GetThreadPriority(HANDLE hThread);
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
DWORD ResumeThread(HANDLE hThread);
// STILL_ACTIVE while the thread runs; FALSE for a handle that is not a thread.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD pExitCode);
