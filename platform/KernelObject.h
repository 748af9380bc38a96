#pragma once
// Waitable objects behind handles: threads, processes and events. They live in the table of
// live handles (platform/Handle.h), so CloseHandle ends them and a closed or made-up handle
// makes a wait fail with ERROR_INVALID_HANDLE instead of being followed. Closing a handle while
// another thread waits on it is harmless: the waiter holds its own reference to the object.

#include "platform/Handle.h"
#include "platform/Types.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259

// The signalled state every waitable object shares: manual reset (stays signalled, as a thread or
// process that has ended) or automatic reset (one successful wait consumes it).
class CKernelObject : public CHandleObject {
public:
    CKernelObject(BOOL bManualReset, BOOL bInitialState) : m_bManualReset(bManualReset), m_bSignalled(bInitialState) {}
    CKernelObject(const CKernelObject&) = delete;
    CKernelObject& operator=(const CKernelObject&) = delete;

    void Signal();
    void Reset();
    // TRUE when the object was (or became) signalled within the time; INFINITE waits without limit.
    BOOL WaitSignalled(DWORD dwMilliseconds);

protected:
    std::mutex m_xLock;
    std::condition_variable m_xChanged;
    const BOOL m_bManualReset;
    BOOL m_bSignalled;
};

// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with the last error ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE h, DWORD dwMilliseconds);
