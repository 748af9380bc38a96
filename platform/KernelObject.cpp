/*
 * Keeps a signalled flag under a mutex and wakes waiters through a condition variable.
 * WaitForSingleObject looks the handle up and holds its own reference while it waits, then turns
 * the wait's outcome into a WAIT_ code.
 */
#include "platform/KernelObject.h"

#include <chrono>

void CKernelObject::Signal() {
    {
        std::lock_guard<std::mutex> xGuard(m_xLock);
        m_bSignalled = TRUE;
    }
    m_xChanged.notify_all();
}

void CKernelObject::Reset() {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    m_bSignalled = FALSE;
}

BOOL CKernelObject::WaitSignalled(DWORD dwMilliseconds) {
    std::unique_lock<std::mutex> xGuard(m_xLock);
    auto fnReady = [this] { return m_bSignalled != FALSE; };
    if (dwMilliseconds == INFINITE) {
        m_xChanged.wait(xGuard, fnReady);
    } else if (!m_xChanged.wait_for(xGuard, std::chrono::milliseconds(dwMilliseconds), fnReady)) {
        return FALSE;
    }
    // Automatic reset: the first waiter to see the flag clears it under the lock, so the other
    // woken waiters find it unset and keep waiting.
    if (!m_bManualReset) m_bSignalled = FALSE;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD dwMilliseconds) {
    std::shared_ptr<CKernelObject> pObject = FindHandleOf<CKernelObject>(h);
    if (!pObject) return WAIT_FAILED;
    return pObject->WaitSignalled(dwMilliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
