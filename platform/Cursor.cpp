/*
 * Keeps the cursor state behind one lock and reports changes to an installed handler. Cursors are
 * the fixed entries of g_xCursors, and a handle is the address of an entry, so LoadCursor,
 * GetCursorIdentifier and DestroyCursor only search that table. SetCursor, ShowCursor and
 * SetCursorHandler change the shared CCursorState and call Notify while still holding the lock.
 */
#include "platform/Cursor.h"

#include <mutex>

struct HCURSOR__ {
    int nId;
};

namespace {

HCURSOR__ g_xCursors[] = {{32512}, {32513}, {32514}, {32515}, {32516}, {32642}, {32643},
                          {32644}, {32645}, {32646}, {32648}, {32649}, {32650}, {32651}};

struct CCursorState {
    // Notify runs the handler under this lock, so a handler that calls back into these functions
    // on the same thread takes the recursive lock again instead of blocking.
    std::recursive_mutex xLock;
    HCURSOR hCurrent = &g_xCursors[0];
    int nShowCount = 0;
    CursorHandler fnHandler;
};

CCursorState& State() {
    // Created on first use and never destroyed.
    static CCursorState* pState = new CCursorState;
    return *pState;
}

HCURSOR FindCursor(ULONG_PTR nId) {
    for (HCURSOR__& xCursor : g_xCursors) {
        if (static_cast<ULONG_PTR>(xCursor.nId) == nId) return &xCursor;
    }
    return nullptr;
}

void Notify(CCursorState& xState) {
    if (xState.fnHandler) xState.fnHandler(GetCursorIdentifier(xState.hCurrent), xState.nShowCount >= 0);
}

}  // namespace

HCURSOR LoadCursor(LPVOID hInstance, LPCWSTR szCursorName) {
    if (hInstance != nullptr) return nullptr;
    // The identifier is the pointer value of the name, as IDC_ARROW and the other macros carry it.
    return FindCursor(reinterpret_cast<ULONG_PTR>(szCursorName));
}

HCURSOR SetCursor(HCURSOR hCursor) {
    CCursorState& xState = State();
    std::lock_guard<std::recursive_mutex> xGuard(xState.xLock);
    HCURSOR hPrevious = xState.hCurrent;
    xState.hCurrent = hCursor;
    if (hPrevious != hCursor) Notify(xState);
    return hPrevious;
}

HCURSOR GetCursor() {
    CCursorState& xState = State();
    std::lock_guard<std::recursive_mutex> xGuard(xState.xLock);
    return xState.hCurrent;
}

BOOL DestroyCursor(HCURSOR hCursor) { return GetCursorIdentifier(hCursor) != 0; }

int ShowCursor(BOOL bShow) {
    CCursorState& xState = State();
    std::lock_guard<std::recursive_mutex> xGuard(xState.xLock);
    BOOL bWasVisible = xState.nShowCount >= 0;
    xState.nShowCount += bShow ? 1 : -1;
    // Only a change of visibility is reported: from 0, a hide makes -1 and notifies, a second hide
    // makes -2 and does not.
    if ((xState.nShowCount >= 0) != (bWasVisible != FALSE)) Notify(xState);
    return xState.nShowCount;
}

int GetCursorIdentifier(HCURSOR hCursor) {
    for (HCURSOR__& xCursor : g_xCursors) {
        if (&xCursor == hCursor) return xCursor.nId;
    }
    return 0;
}

CursorHandler SetCursorHandler(CursorHandler fnHandler) {
    CCursorState& xState = State();
    std::lock_guard<std::recursive_mutex> xGuard(xState.xLock);
    CursorHandler fnPrevious = std::move(xState.fnHandler);
    xState.fnHandler = std::move(fnHandler);
    // Always called, so a new handler learns the current state at once; Notify skips an empty
    // handler.
    Notify(xState);
    return fnPrevious;
}
