/*
 * Keeps a process-wide table from HANDLE values to shared CHandleObject instances and routes the
 * Windows-style handle calls through it. A handle is the object's own address; each call looks it
 * up under the table's mutex and then works on a shared_ptr copy outside the lock, so a
 * CloseHandle on another thread cannot end an object still in use. The base class's Read, Write,
 * Flush and Seek refuse with ERROR_INVALID_HANDLE, so each kind of object answers only what it
 * overrides.
 */
#include "platform/Handle.h"

#include "platform/LastError.h"

#include <mutex>
#include <unordered_map>

namespace {

struct CHandleTable {
    std::mutex xLock;
    std::unordered_map<HANDLE, std::shared_ptr<CHandleObject>> xObjects;
};

// Never destroyed: handles may still be closed by static destructors at exit.
CHandleTable& Table() {
    // Built on first use as a function-local static, so it exists before the first handle is
    // registered from any thread.
    static CHandleTable* pTable = new CHandleTable;
    return *pTable;
}

}  // namespace

BOOL CHandleObject::Read(void*, DWORD, DWORD*) { return FailWith(ERROR_INVALID_HANDLE); }

BOOL CHandleObject::Write(const void*, DWORD, DWORD*) { return FailWith(ERROR_INVALID_HANDLE); }

BOOL CHandleObject::Flush() { return FailWith(ERROR_INVALID_HANDLE); }

BOOL CHandleObject::Seek(LONGLONG, DWORD, LONGLONG*) { return FailWith(ERROR_INVALID_HANDLE); }

HANDLE RegisterHandle(std::shared_ptr<CHandleObject> pObject) {
    if (pObject == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    // The address stays unique while the table keeps the object alive, so no two open handles
    // collide; registering the same object again replaces its entry and returns the same handle.
    HANDLE hObject = pObject.get();
    CHandleTable& xTable = Table();
    std::lock_guard<std::mutex> xGuard(xTable.xLock);
    xTable.xObjects[hObject] = std::move(pObject);
    return hObject;
}

std::shared_ptr<CHandleObject> FindHandle(HANDLE hObject) {
    CHandleTable& xTable = Table();
    {
        std::lock_guard<std::mutex> xGuard(xTable.xLock);
        auto it = xTable.xObjects.find(hObject);
        if (it != xTable.xObjects.end()) {
            return it->second;
        }
    }
    // The last error is set here, so each caller only returns FALSE or its own failure value.
    SetLastErrorInvalidHandle();
    return nullptr;
}

void SetLastErrorInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<CHandleObject> pObject;
    CHandleTable& xTable = Table();
    {
        std::lock_guard<std::mutex> xGuard(xTable.xLock);
        auto it = xTable.xObjects.find(hObject);
        if (it == xTable.xObjects.end()) {
            return FailWith(ERROR_INVALID_HANDLE);
        }
        // The entry is removed under the lock before the object is released, so a second
        // CloseHandle of the same value fails with ERROR_INVALID_HANDLE.
        pObject = std::move(it->second);
        xTable.xObjects.erase(it);
    }
    // The object ends here unless a call on another thread still holds it; outside the lock,
    // since ending a port may wait for nothing but should not block other handles either.
    pObject.reset();
    return TRUE;
}

BOOL ReadFile(HANDLE hFile, LPVOID pBuffer, DWORD nToRead, LPDWORD pnRead, LPOVERLAPPED pOverlapped) {
    // Zeroed before any check, so the count reads 0 on each failure that comes before the object's
    // own Read.
    if (pnRead != nullptr) {
        *pnRead = 0;
    }
    std::shared_ptr<CHandleObject> pObject = FindHandle(hFile);
    if (pObject == nullptr) {
        return FALSE;
    }
    // Overlapped calls are refused; a null buffer is accepted only for zero bytes.
    if (pOverlapped != nullptr || (pBuffer == nullptr && nToRead > 0)) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    DWORD nRead = 0;
    BOOL bOk = pObject->Read(pBuffer, nToRead, &nRead);
    if (pnRead != nullptr) {
        *pnRead = nRead;
    }
    return bOk;
}

BOOL WriteFile(HANDLE hFile, LPCVOID pBuffer, DWORD nToWrite, LPDWORD pnWritten, LPOVERLAPPED pOverlapped) {
    if (pnWritten != nullptr) {
        *pnWritten = 0;
    }
    std::shared_ptr<CHandleObject> pObject = FindHandle(hFile);
    if (pObject == nullptr) {
        return FALSE;
    }
    if (pOverlapped != nullptr || (pBuffer == nullptr && nToWrite > 0)) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    DWORD nWritten = 0;
    BOOL bOk = pObject->Write(pBuffer, nToWrite, &nWritten);
    if (pnWritten != nullptr) {
        *pnWritten = nWritten;
    }
    return bOk;
}

BOOL FlushFileBuffers(HANDLE hFile) {
    std::shared_ptr<CHandleObject> pObject = FindHandle(hFile);
    if (pObject == nullptr) {
        return FALSE;
    }
    return pObject->Flush();
}

DWORD SetFilePointer(HANDLE hFile, LONG nDistance, LONG* pnDistanceHigh, DWORD nMethod) {
    std::shared_ptr<CHandleObject> pObject = FindHandle(hFile);
    if (pObject == nullptr) {
        return INVALID_SET_FILE_POINTER;
    }
    if (nMethod > FILE_END) {
        FailWith(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without the high part a position beyond 32 bits fails, and a failed call leaves the
    // pointer where it was: note it first.
    LONGLONG nOld = 0;
    if (pnDistanceHigh == nullptr && !pObject->Seek(0, FILE_CURRENT, &nOld)) {
        return INVALID_SET_FILE_POINTER;
    }
    LONGLONG nMove = nDistance;
    if (pnDistanceHigh != nullptr) {
        // The high part gives the upper 32 bits and nDistance the lower ones, taken unsigned: high
        // 1 and low 0 move by 0x100000000, high -1 and low -2 move by -2.
        nMove = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*pnDistanceHigh)) << 32) |
                                      static_cast<DWORD>(nDistance));
    }
    LONGLONG nNew = 0;
    if (!pObject->Seek(nMove, nMethod, &nNew)) {
        return INVALID_SET_FILE_POINTER;
    }
    // 0xFFFFFFFF is INVALID_SET_FILE_POINTER, so without the high part 0xFFFFFFFE is the largest
    // position returned; past it the pointer is put back at nOld.
    if (pnDistanceHigh != nullptr) {
        *pnDistanceHigh = static_cast<LONG>(nNew >> 32);
    } else if (nNew > 0xFFFFFFFELL) {
        // The position does not fit the one value the caller gets back.
        pObject->Seek(nOld, FILE_BEGIN, &nNew);
        FailWith(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Cleared on success so that a caller with the high part can tell a low part of 0xFFFFFFFF
    // from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(nNew);
}
