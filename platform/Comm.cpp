/*
 * Serial-port calls that find the CCommPort behind a handle and forward to it. Each call holds the
 * shared_ptr from FindHandleOf for as long as it runs. A handle that is not a comm port makes the
 * call return FALSE before any other argument is checked. After that, a null out-parameter fails
 * with ERROR_INVALID_PARAMETER.
 */
#include "platform/Comm.h"

#include "platform/CommPort.h"
#include "platform/LastError.h"

namespace {

// Typed lookup that gives null when hFile does not refer to a CCommPort.
std::shared_ptr<CCommPort> Port(HANDLE hFile) { return FindHandleOf<CCommPort>(hFile); }

}  // namespace

BOOL SetupComm(HANDLE hFile, DWORD nInQueue, DWORD nOutQueue) {
    std::shared_ptr<CCommPort> pPort = Port(hFile);
    // Short-circuits, so the port's Setup runs only when the lookup succeeded.
    return pPort != nullptr && pPort->Setup(nInQueue, nOutQueue);
}

BOOL GetCommState(HANDLE hFile, LPDCB pDcb) {
    std::shared_ptr<CCommPort> pPort = Port(hFile);
    // A failed lookup returns FALSE without setting an error here.
    if (pPort == nullptr) {
        return FALSE;
    }
    if (pDcb == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    return pPort->GetState(pDcb);
}

BOOL SetCommState(HANDLE hFile, const DCB* pDcb) {
    std::shared_ptr<CCommPort> pPort = Port(hFile);
    if (pPort == nullptr) {
        return FALSE;
    }
    if (pDcb == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    return pPort->SetState(*pDcb);
}

BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS pTimeouts) {
    std::shared_ptr<CCommPort> pPort = Port(hFile);
    if (pPort == nullptr) {
        return FALSE;
    }
    if (pTimeouts == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    // Getting and setting timeouts cannot fail once the port is found, so TRUE is returned
    // directly.
    pPort->GetTimeouts(pTimeouts);
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE hFile, const COMMTIMEOUTS* pTimeouts) {
    std::shared_ptr<CCommPort> pPort = Port(hFile);
    if (pPort == nullptr) {
        return FALSE;
    }
    if (pTimeouts == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    pPort->SetTimeouts(*pTimeouts);
    return TRUE;
}

BOOL PurgeComm(HANDLE hFile, DWORD nFlags) {
    std::shared_ptr<CCommPort> pPort = Port(hFile);
    return pPort != nullptr && pPort->Purge(nFlags);
}

BOOL EscapeCommFunction(HANDLE hFile, DWORD nFunction) {
    std::shared_ptr<CCommPort> pPort = Port(hFile);
    return pPort != nullptr && pPort->Escape(nFunction);
}

BOOL GetCommModemStatus(HANDLE hFile, LPDWORD pnModemStatus) {
    // Zeroed before any check, so the caller reads 0 when the call fails because of a bad handle.
    if (pnModemStatus != nullptr) {
        *pnModemStatus = 0;
    }
    std::shared_ptr<CCommPort> pPort = Port(hFile);
    if (pPort == nullptr) {
        return FALSE;
    }
    if (pnModemStatus == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    return pPort->GetModemStatus(pnModemStatus);
}

BOOL SetCommMask(HANDLE hFile, DWORD nEventMask) {
    std::shared_ptr<CCommPort> pPort = Port(hFile);
    return pPort != nullptr && pPort->SetMask(nEventMask);
}

BOOL GetCommMask(HANDLE hFile, LPDWORD pnEventMask) {
    std::shared_ptr<CCommPort> pPort = Port(hFile);
    if (pPort == nullptr) {
        return FALSE;
    }
    if (pnEventMask == nullptr) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    *pnEventMask = pPort->GetMask();
    return TRUE;
}
