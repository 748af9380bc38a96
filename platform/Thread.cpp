/*
 * Runs worker threads on std::thread with Windows rules for handles, suspension, priority and exit
 * codes. Each thread has one CThreadObject, shared by its registered handle, its CWinThread and
 * the running thread, and that object's mutex guards every field. AfxBeginThread starts ThreadMain
 * detached and waits on m_xResumed until the thread has recorded its tid and priority. ThreadMain
 * then waits until the suspend count is zero, which ResumeThread brings about. When the procedure
 * returns, ThreadMain stores the exit code, signals the object and deletes an auto-deleting owner.
 */
#include "platform/Thread.h"

#include <cerrno>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

// The state of one thread, shared by its handle, its CWinThread object and the running thread.
class CThreadObject : public CKernelObject {
public:
    CThreadObject() : CKernelObject(TRUE, FALSE) {}

    pid_t m_nTid = 0;
    // Set by the new thread once its tid and priority are in place; AfxBeginThread waits for it.
    BOOL m_bStarted = FALSE;
    // 1 for a thread created suspended; its procedure runs only once this reaches 0.
    DWORD m_nSuspendCount = 0;
    DWORD m_nExitCode = STILL_ACTIVE;
    int m_nPriority = THREAD_PRIORITY_NORMAL;
    // Cleared by the CWinThread destructor, so an ending thread never deletes an object that is
    // already gone.
    CWinThread* m_pOwner = nullptr;
    // Serves both directions: the new thread announces its start, and ResumeThread announces a
    // count of 0.
    std::condition_variable m_xResumed;

    std::mutex& Lock() { return m_xLock; }
    BOOL HasEnded() { return m_bSignalled; }  // under Lock()
};

namespace {

#define CURRENT_THREAD_PSEUDO_HANDLE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)))

// The nice value that stands for THREAD_PRIORITY_NORMAL: the process's at start.
const int g_nBaseNice = [] {
    // getpriority may legitimately return -1, so errno is cleared first and checked instead of the
    // result; on failure the base is 0.
    errno = 0;
    int nNice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nNice : 0;
}();

BOOL IsValidPriority(int nPriority) {
    return nPriority == THREAD_PRIORITY_IDLE || nPriority == THREAD_PRIORITY_TIME_CRITICAL ||
           (nPriority >= THREAD_PRIORITY_LOWEST && nPriority <= THREAD_PRIORITY_HIGHEST);
}

// Higher priority means lower nice. With a base of 0, HIGHEST (2) maps to -2 and LOWEST (-2) to 2,
// clamped to -20..19.
int NiceForPriority(int nPriority) {
    if (nPriority == THREAD_PRIORITY_IDLE) return 19;
    if (nPriority == THREAD_PRIORITY_TIME_CRITICAL) return -20;
    int nNice = g_nBaseNice - nPriority;
    return nNice < -20 ? -20 : (nNice > 19 ? 19 : nNice);
}

// The inverse, clamped to LOWEST..HIGHEST. A nice of 19 or -20 reads as idle or time-critical
// unless the base already sits at that extreme.
int PriorityForNice(int nNice) {
    if (nNice >= 19 && g_nBaseNice < 19) return THREAD_PRIORITY_IDLE;
    if (nNice <= -20 && g_nBaseNice > -20) return THREAD_PRIORITY_TIME_CRITICAL;
    int nPriority = g_nBaseNice - nNice;
    return nPriority < THREAD_PRIORITY_LOWEST
               ? THREAD_PRIORITY_LOWEST
               : (nPriority > THREAD_PRIORITY_HIGHEST ? THREAD_PRIORITY_HIGHEST : nPriority);
}

// A failed read falls back to the base, which maps to normal priority.
int CurrentNice(pid_t nTid) {
    errno = 0;
    int nNice = getpriority(PRIO_PROCESS, static_cast<id_t>(nTid));
    return errno == 0 ? nNice : g_nBaseNice;
}

BOOL ApplyPriority(pid_t nTid, int nPriority) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(nTid), NiceForPriority(nPriority)) == 0;
}

// Set by ThreadMain for threads started here; any other thread gets one on first use.
thread_local std::shared_ptr<CThreadObject> t_pCurrent;

std::shared_ptr<CThreadObject> CurrentThreadObject() {
    if (!t_pCurrent) {
        // A thread this layer did not start (the main thread, a library's thread).
        t_pCurrent = std::make_shared<CThreadObject>();
        t_pCurrent->m_nTid = gettid();
        t_pCurrent->m_nPriority = PriorityForNice(CurrentNice(t_pCurrent->m_nTid));
    }
    return t_pCurrent;
}

std::shared_ptr<CThreadObject> ResolveThread(HANDLE hThread) {
    // Unlike ResumeThread, the priority calls resolve the pseudo-handle here, to the calling
    // thread's own state.
    if (hThread == CURRENT_THREAD_PSEUDO_HANDLE) return CurrentThreadObject();
    return FindHandleOf<CThreadObject>(hThread);
}

void ThreadMain(std::shared_ptr<CThreadObject> pState, AFX_THREADPROC pfnThreadProc, LPVOID pParam) {
    // Set first, so that GetCurrentThread inside the procedure resolves to this state.
    t_pCurrent = pState;
    {
        std::lock_guard<std::mutex> xGuard(pState->Lock());
        pState->m_nTid = gettid();
        // A new thread inherits its creator's nice value; it starts at the priority it was given.
        int nNice = CurrentNice(pState->m_nTid);
        // If the nice value cannot be set, the recorded priority becomes the one the thread really
        // has. With a base of 0 and an unprivileged request for HIGHEST, it stays NORMAL.
        if (nNice != NiceForPriority(pState->m_nPriority) && !ApplyPriority(pState->m_nTid, pState->m_nPriority)) {
            pState->m_nPriority = PriorityForNice(nNice);
        }
        pState->m_bStarted = TRUE;
    }
    // AfxBeginThread rechecks m_bStarted under the lock before it sleeps, so this notification
    // made outside the lock cannot be lost.
    pState->m_xResumed.notify_all();
    {
        std::unique_lock<std::mutex> xGuard(pState->Lock());
        pState->m_xResumed.wait(xGuard, [&] { return pState->m_nSuspendCount == 0; });
    }
    UINT nExitCode = pfnThreadProc(pParam);
    CWinThread* pDelete = nullptr;
    {
        std::lock_guard<std::mutex> xGuard(pState->Lock());
        pState->m_nExitCode = nExitCode;
        // The owner is taken under the lock but deleted after it is released, because its
        // destructor takes this same non-recursive mutex.
        if (pState->m_pOwner != nullptr && pState->m_pOwner->m_bAutoDelete) {
            pDelete = pState->m_pOwner;
            pState->m_pOwner = nullptr;
        }
    }
    pState->Signal();
    delete pDelete;
}

}  // namespace

CWinThread::CWinThread() : m_hThread(nullptr), m_nThreadID(0), m_bAutoDelete(TRUE) {}

// Detaching m_pOwner stops a thread that ends later from deleting this object.
CWinThread::~CWinThread() {
    if (m_pState) {
        std::lock_guard<std::mutex> xGuard(m_pState->Lock());
        if (m_pState->m_pOwner == this) m_pState->m_pOwner = nullptr;
    }
    if (m_hThread != nullptr) CloseHandle(m_hThread);
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

BOOL CWinThread::SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT /*nStackSize*/,
                           DWORD dwCreateFlags, LPVOID /*lpSecurityAttrs*/) {
    // A null procedure or an invalid priority returns null before anything is created.
    if (pfnThreadProc == nullptr || !IsValidPriority(nPriority)) return nullptr;
    auto pState = std::make_shared<CThreadObject>();
    pState->m_nPriority = nPriority;
    pState->m_nSuspendCount = (dwCreateFlags & CREATE_SUSPENDED) ? 1 : 0;
    CWinThread* pThread = new CWinThread;
    pThread->m_pState = pState;
    pState->m_pOwner = pThread;
    pThread->m_hThread = RegisterHandle(pState);
    try {
        std::thread(ThreadMain, pState, pfnThreadProc, pParam).detach();
    } catch (const std::system_error&) {
        // The destructor also closes the handle registered just above.
        delete pThread;
        return nullptr;
    }
    // The identifier is known once the thread runs; the thread may end (and delete an
    // auto-deleting object) right after, as on Windows.
    std::unique_lock<std::mutex> xGuard(pState->Lock());
    pState->m_xResumed.wait(xGuard, [&] { return pState->m_bStarted != FALSE; });
    // m_pOwner is null once an auto-deleting thread has ended and deleted its object, so the
    // identifier is written only into a live object.
    if (pState->m_pOwner != nullptr) pState->m_pOwner->m_nThreadID = static_cast<DWORD>(pState->m_nTid);
    return pThread;
}

HANDLE GetCurrentThread() { return CURRENT_THREAD_PSEUDO_HANDLE; }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

int GetThreadPriority(HANDLE hThread) {
    std::shared_ptr<CThreadObject> pState = ResolveThread(hThread);
    if (!pState) return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard<std::mutex> xGuard(pState->Lock());
    return pState->m_nPriority;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    std::shared_ptr<CThreadObject> pState = ResolveThread(hThread);
    if (!pState || !IsValidPriority(nPriority)) return FALSE;
    std::lock_guard<std::mutex> xGuard(pState->Lock());
    // Once the thread has ended, only the stored value changes; its tid is no longer applied.
    if (!pState->HasEnded() && !ApplyPriority(pState->m_nTid, nPriority)) return FALSE;
    pState->m_nPriority = nPriority;
    return TRUE;
}

DWORD ResumeThread(HANDLE hThread) {
    std::shared_ptr<CThreadObject> pState = FindHandleOf<CThreadObject>(hThread);
    if (!pState) return 0xFFFFFFFFu;
    std::lock_guard<std::mutex> xGuard(pState->Lock());
    DWORD nPrevious = pState->m_nSuspendCount;
    // Returns the count from before the call. The thread is woken only on the step from 1 to 0,
    // and a count already at 0 stays 0.
    if (nPrevious > 0 && --pState->m_nSuspendCount == 0) pState->m_xResumed.notify_all();
    return nPrevious;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD pExitCode) {
    std::shared_ptr<CThreadObject> pState = FindHandleOf<CThreadObject>(hThread);
    if (!pState || pExitCode == nullptr) return FALSE;
    std::lock_guard<std::mutex> xGuard(pState->Lock());
    *pExitCode = pState->m_nExitCode;
    return TRUE;
}
