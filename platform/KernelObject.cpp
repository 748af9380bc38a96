#include "platform/KernelObject.h"

#include <chrono>
#include <unordered_map>

namespace {

struct CHandleTable {
    std::mutex xLock;
    std::unordered_map<UINT_PTR, std::shared_ptr<CKernelObject>> xObjects;
    // Handles are multiples of 4 as on Windows, never reused, never near -1 or -2 (the
    // pseudo-handles).
    UINT_PTR nNext = 0x1000;
};

// Never destroyed: threads still running at exit may close their handles after static
// destruction has begun.
CHandleTable& Table() {
    static CHandleTable* pTable = new CHandleTable;
    return *pTable;
}

}  // namespace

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

BOOL CKernelObject::IsSignalled() {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    return m_bSignalled;
}

BOOL CKernelObject::WaitSignalled(DWORD dwMilliseconds) {
    std::unique_lock<std::mutex> xGuard(m_xLock);
    auto fnReady = [this] { return m_bSignalled != FALSE; };
    if (dwMilliseconds == INFINITE) {
        m_xChanged.wait(xGuard, fnReady);
    } else if (!m_xChanged.wait_for(xGuard, std::chrono::milliseconds(dwMilliseconds), fnReady)) {
        return FALSE;
    }
    if (!m_bManualReset) m_bSignalled = FALSE;
    return TRUE;
}

HANDLE RegisterKernelObject(std::shared_ptr<CKernelObject> pObject) {
    if (!pObject) return nullptr;
    CHandleTable& xTable = Table();
    std::lock_guard<std::mutex> xGuard(xTable.xLock);
    UINT_PTR nHandle = xTable.nNext;
    xTable.nNext += 4;
    xTable.xObjects.emplace(nHandle, std::move(pObject));
    return reinterpret_cast<HANDLE>(nHandle);
}

std::shared_ptr<CKernelObject> FindKernelObject(HANDLE h) {
    CHandleTable& xTable = Table();
    std::lock_guard<std::mutex> xGuard(xTable.xLock);
    auto it = xTable.xObjects.find(reinterpret_cast<UINT_PTR>(h));
    return it != xTable.xObjects.end() ? it->second : nullptr;
}

BOOL CloseKernelHandle(HANDLE h) {
    std::shared_ptr<CKernelObject> pObject;  // released outside the table's lock
    CHandleTable& xTable = Table();
    std::lock_guard<std::mutex> xGuard(xTable.xLock);
    auto it = xTable.xObjects.find(reinterpret_cast<UINT_PTR>(h));
    if (it == xTable.xObjects.end()) return FALSE;
    pObject = std::move(it->second);
    xTable.xObjects.erase(it);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD dwMilliseconds) {
    std::shared_ptr<CKernelObject> pObject = FindKernelObject(h);
    if (!pObject) {
        // TODO(net): SetLastError(ERROR_INVALID_HANDLE) once the last-error calls are on main.
        return WAIT_FAILED;
    }
    return pObject->WaitSignalled(dwMilliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
