#include "platform/Window.h"

BOOL PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == nullptr) return FALSE;
    return hWnd->QueueMessage(nMsg, wParam, lParam);
}

BOOL IsWindow(HWND hWnd) { return hWnd != nullptr; }
