#pragma once
// Events: the framework's CEvent and the handle calls over it. An event's handle can be waited
// on with WaitForSingleObject; an automatic-reset event wakes one successful wait and resets.

#include "platform/KernelObject.h"
#include "platform/Types.h"

HANDLE CreateEvent(LPVOID lpSecurityAttrs, BOOL bManualReset, BOOL bInitialState, LPCWSTR szName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

class CEvent {
public:
    explicit CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE, LPCWSTR szName = nullptr,
                    LPVOID lpSecurityAttrs = nullptr);
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    BOOL SetEvent();
    BOOL ResetEvent();
    // TRUE when the event became signalled within the time.
    BOOL Lock(DWORD dwTimeout = INFINITE);
    BOOL Unlock() { return TRUE; }
    operator HANDLE() const { return m_hObject; }

    HANDLE m_hObject;
};
