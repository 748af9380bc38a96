/*
 * Delivers messages to a window handle, which is a pointer to a CWndTarget, by checking for null
 * and otherwise calling the target's virtual methods.
 */
#include "platform/Window.h"

BOOL PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == nullptr) return FALSE;
    return hWnd->QueueMessage(nMsg, wParam, lParam);
}

// Only the null check; there is no registry to look in.
BOOL IsWindow(HWND hWnd) { return hWnd != nullptr; }

int GetWindowText(HWND hWnd, LPWSTR szBuffer, int nMaxCount) {
    if (szBuffer == nullptr || nMaxCount <= 0) return 0;
    szBuffer[0] = 0;
    if (hWnd == nullptr) return 0;
    CString szTitle = hWnd->GetTitle();
    // With nMaxCount 4 and the title "Hello", this copies "Hel" and returns 3.
    int nCopy = szTitle.GetLength() < nMaxCount - 1 ? szTitle.GetLength() : nMaxCount - 1;
    for (int i = 0; i < nCopy; i++) szBuffer[i] = szTitle[i];
    szBuffer[nCopy] = 0;
    return nCopy;
}

LRESULT SendMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == nullptr) return 0;
    return hWnd->HandleMessageNow(nMsg, wParam, lParam);
}
