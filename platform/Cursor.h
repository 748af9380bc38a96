#pragma once
// The system cursors and the display counter of the mouse cursor, as one service with a
// replaceable handler. The service keeps the Windows state (the current cursor, ShowCursor's
// counter) and tells the handler what a person should see after every change; platform/qt
// installs the handler that sets the application's override cursor. Without a handler the state
// is only kept. The cursor belongs to the window thread, as on Windows.

#include "platform/Types.h"

#include <functional>

struct HCURSOR__;
typedef HCURSOR__* HCURSOR;

// System cursor identifiers (resource numbers, as LoadCursor takes them).
#define TAVELIN_SYSTEM_CURSOR(n) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(n)))
#define IDC_ARROW TAVELIN_SYSTEM_CURSOR(32512)
#define IDC_IBEAM TAVELIN_SYSTEM_CURSOR(32513)
#define IDC_WAIT TAVELIN_SYSTEM_CURSOR(32514)
#define IDC_CROSS TAVELIN_SYSTEM_CURSOR(32515)
#define IDC_UPARROW TAVELIN_SYSTEM_CURSOR(32516)
#define IDC_SIZENWSE TAVELIN_SYSTEM_CURSOR(32642)
#define IDC_SIZENESW TAVELIN_SYSTEM_CURSOR(32643)
#define IDC_SIZEWE TAVELIN_SYSTEM_CURSOR(32644)
#define IDC_SIZENS TAVELIN_SYSTEM_CURSOR(32645)
#define IDC_SIZEALL TAVELIN_SYSTEM_CURSOR(32646)
#define IDC_NO TAVELIN_SYSTEM_CURSOR(32648)
#define IDC_HAND TAVELIN_SYSTEM_CURSOR(32649)
#define IDC_APPSTARTING TAVELIN_SYSTEM_CURSOR(32650)
#define IDC_HELP TAVELIN_SYSTEM_CURSOR(32651)

// A system cursor by identifier (the module handle must be null: the program has no cursor
// resources of its own); null for an unknown one. The same cursor comes back on every call.
HCURSOR LoadCursor(LPVOID hInstance, LPCWSTR szCursorName);
// Makes the cursor current (null: no cursor); returns the previous one.
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();
// System cursors are shared and stay; TRUE for a cursor this service knows.
BOOL DestroyCursor(HCURSOR hCursor);
// Counts up or down and returns the new count; the cursor shows while it is 0 or more. It
// starts at 0, as on a computer with a mouse.
int ShowCursor(BOOL bShow);

// The identifier number of a cursor (32512 for the arrow ...), 0 for null or an unknown one.
int GetCursorIdentifier(HCURSOR hCursor);

// What the handler is told: the current cursor's identifier (0: none) and whether the counter
// lets it show. Called on the thread that changed the state.
typedef std::function<void(int nCursorId, BOOL bVisible)> CursorHandler;
// Installs a handler (an empty one removes it); returns the one it replaces.
CursorHandler SetCursorHandler(CursorHandler fnHandler);
