/*
 * Hands out integer handles for message targets from a single process-wide table guarded by one
 * mutex. IsWindow and PostMessage look handles up in that table, so a handle stops working once it
 * is unregistered.
 */
#include "platform/WindowMessages.h"

#include <mutex>
#include <unordered_map>

namespace {

struct CHandleTable {
    std::mutex xLock;
    std::unordered_map<uintptr_t, CMessageTarget*> xTargets;
    // Keys start at 0x10000 and rise by 4 without reuse, so no handle is null and a stale handle
    // never names a later target.
    uintptr_t nNext = 0x10000;
};

CHandleTable& Table() {
    static CHandleTable xTable;
    return xTable;
}

uintptr_t HandleKey(HWND hWnd) { return reinterpret_cast<uintptr_t>(hWnd); }

}  // namespace

HWND RegisterMessageTarget(CMessageTarget* pTarget) {
    if (pTarget == nullptr) return nullptr;
    CHandleTable& xTable = Table();
    std::lock_guard<std::mutex> xGuard(xTable.xLock);
    uintptr_t nKey = xTable.nNext;
    xTable.nNext += 4;
    xTable.xTargets[nKey] = pTarget;
    return reinterpret_cast<HWND>(nKey);
}

// Erasing an unknown or null handle does nothing.
void UnregisterMessageTarget(HWND hWnd) {
    CHandleTable& xTable = Table();
    std::lock_guard<std::mutex> xGuard(xTable.xLock);
    xTable.xTargets.erase(HandleKey(hWnd));
}

BOOL IsWindow(HWND hWnd) {
    if (hWnd == nullptr) return FALSE;
    CHandleTable& xTable = Table();
    std::lock_guard<std::mutex> xGuard(xTable.xLock);
    return xTable.xTargets.count(HandleKey(hWnd)) != 0 ? TRUE : FALSE;
}

BOOL PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == nullptr) return FALSE;
    CHandleTable& xTable = Table();
    std::lock_guard<std::mutex> xGuard(xTable.xLock);
    auto it = xTable.xTargets.find(HandleKey(hWnd));
    if (it == xTable.xTargets.end()) return FALSE;
    // QueueMessage runs under the table's lock, so an unregister on another thread waits until it
    // returns. For the same reason QueueMessage must not call these functions, because the mutex
    // is not recursive.
    it->second->QueueMessage(nMsg, wParam, lParam);
    return TRUE;
}
