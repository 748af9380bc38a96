#pragma once
// Window handles and the messages that travel between windows and threads. A window
// registers itself as a message target and gets a handle; PostMessage queues a message for
// that window's own thread. A handle outlives nothing: once its window is gone, posting to
// it fails instead of reaching a dead window, so a worker may hold a handle safely.

#include "platform/Types.h"

struct HWND__;
typedef HWND__* HWND;

#define WM_NULL 0x0000
#define WM_SIZE 0x0005
#define WM_CLOSE 0x0010
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_VSCROLL 0x0115
#define WM_USER 0x0400

// Dialog results and the standard command ids.
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#endif

// Control notifications (the high word of a WM_COMMAND's wParam, or a tree's notify code).
#define BN_CLICKED 0
#define CBN_SELCHANGE 1
#define CBN_EDITCHANGE 5
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define TVN_SELCHANGING (-450)
#define TVN_SELCHANGED (-451)

// WM_SIZE kinds.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// Scroll bars and WM_VSCROLL codes.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8

#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))

// What a window offers to the posting service. QueueMessage runs on the posting thread
// with the handle table locked: it must only queue the message for the window's thread.
class CMessageTarget {
public:
    virtual ~CMessageTarget() = default;
    virtual void QueueMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) = 0;
};

// A new handle for the target; handles are never reused.
HWND RegisterMessageTarget(CMessageTarget* pTarget);
// After this returns no post reaches the target any more.
void UnregisterMessageTarget(HWND hWnd);
BOOL IsWindow(HWND hWnd);
// FALSE when the handle is null or its window is gone.
BOOL PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
