#pragma once
// The window messages and notification codes that dialogs exchange, beyond the posting
// basics of platform/Window.h. Values are the Windows ones.

#include "platform/Types.h"
#include "platform/Window.h"

#define WM_SIZE 0x0005
#define WM_NOTIFY 0x004E
#define WM_VSCROLL 0x0115

// Control notifications: the high word of a WM_COMMAND's wParam, or a WM_NOTIFY's code.
#define BN_CLICKED 0
#define CBN_SELCHANGE 1
#define CBN_EDITCHANGE 5
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define TVN_SELCHANGING (-450)
#define TVN_SELCHANGED (-451)

// What a WM_NOTIFY carries in its lParam.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    int code;
};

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
