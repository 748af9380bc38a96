#pragma once
// A window handle is the object that owns a window on its own (GUI) thread. Posting a
// message queues a call to its handler on that thread and returns at once, so a worker
// thread can report to a dialog without touching its widgets. The Qt form lives in
// platform/qt; tests post to small receivers of their own.

#include "platform/CString.h"
#include "platform/Types.h"

#define WM_NULL 0x0000
#define WM_CLOSE 0x0010
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_USER 0x0400

class CWndTarget {
public:
    virtual ~CWndTarget() = default;
    // Queues (nMsg, wParam, lParam) for the target's own thread; FALSE when it cannot.
    virtual BOOL QueueMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) = 0;
    // The window's title; a target without one has an empty title.
    virtual CString GetTitle() const { return CString(); }
    // Handles a message before returning, as SendMessage does; a target that does not handle
    // messages this way answers 0.
    virtual LRESULT HandleMessageNow(UINT /*nMsg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }
};

typedef CWndTarget* HWND;

BOOL PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hWnd);
// Copies at most nMaxCount - 1 characters of the title and a terminator; returns the number
// copied (0 for a null window or buffer).
int GetWindowText(HWND hWnd, LPWSTR szBuffer, int nMaxCount);
// 0 for a null window.
LRESULT SendMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
