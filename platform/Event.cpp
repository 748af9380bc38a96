/*
 * Event handles are CEventObject entries of the handle table: CreateEvent registers them and
 * SetEvent and ResetEvent look them up by type. CEvent wraps one such handle for its lifetime and
 * closes it in its destructor.
 */
#include "platform/Event.h"

namespace {

class CEventObject : public CKernelObject {
public:
    CEventObject(BOOL bManualReset, BOOL bInitialState) : CKernelObject(bManualReset, bInitialState) {}
};

}  // namespace

HANDLE CreateEvent(LPVOID /*lpSecurityAttrs*/, BOOL bManualReset, BOOL bInitialState, LPCWSTR /*szName*/) {
    return RegisterHandle(std::make_shared<CEventObject>(bManualReset, bInitialState));
}

BOOL SetEvent(HANDLE hEvent) {
    auto pEvent = FindHandleOf<CEventObject>(hEvent);
    // A handle that does not lead to a CEventObject gives FALSE, with nothing signalled.
    if (!pEvent) return FALSE;
    pEvent->Signal();
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
    auto pEvent = FindHandleOf<CEventObject>(hEvent);
    if (!pEvent) return FALSE;
    pEvent->Reset();
    return TRUE;
}

// bInitiallyOwn is passed on as the event's initial signalled state.
CEvent::CEvent(BOOL bInitiallyOwn, BOOL bManualReset, LPCWSTR szName, LPVOID lpSecurityAttrs)
    : m_hObject(CreateEvent(lpSecurityAttrs, bManualReset, bInitiallyOwn, szName)) {}

CEvent::~CEvent() { CloseHandle(m_hObject); }

BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }

BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }

// A timeout and a failed wait both give FALSE.
BOOL CEvent::Lock(DWORD dwTimeout) { return WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0; }
