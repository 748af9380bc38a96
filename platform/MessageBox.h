#pragma once
// Message boxes: one function with a replaceable handler. The window layer installs a
// handler that shows a real box; tests install a scripted one (platform/MessageBoxScript.h).
// Without a handler the box is written to standard error and its default button answers.
// Styles and results keep their Windows values.

#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <functional>

// Buttons.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
// Icons.
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
// Default button.
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
// Modality and the rest.
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_HELP 0x00004000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u
#define MB_DEFMASK 0x00000F00u
#define MB_MODEMASK 0x00003000u

// Results: the button that closed the box (also the dialogs' end codes).
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// One box as it is asked for.
struct CMessageBoxRequest {
    HWND hOwner = nullptr;
    CString szCaption;
    CString szText;
    UINT nType = MB_OK;
};

// Returns the id of the button pressed.
using MessageBoxHandler = std::function<int(const CMessageBoxRequest& xRequest)>;

// Installs a handler for every later box, from any thread, and returns the one it
// replaces; an empty handler brings back the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler fnHandler);

// The platform message box. A null caption is "Error", a null text an empty one. A style
// with an unknown button set shows nothing and returns 0, the failure result.
int MessageBox(HWND hOwner, LPCWSTR szText, LPCWSTR szCaption, UINT nType);

// The framework's box: the application's name is the caption.
int AfxMessageBox(LPCWSTR szText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The application's name as the application sets it at start; until then the file name
// of the executable without its extension.
void AfxSetAppName(LPCWSTR szName);
CString AfxGetAppName();

// The button ids of a style in their order on the box (up to four; MB_HELP adds IDHELP);
// the count, 0 for an unknown button set.
int GetMessageBoxButtons(UINT nType, int* pIds);
// The id of the style's default button: MB_DEFBUTTONn picks the n-th, the first when
// there is no n-th; 0 for an unknown button set.
int GetMessageBoxDefaultId(UINT nType);
// The caption of a button: "OK", "Cancel", "Yes", "Try Again" ...; "" for an unknown id.
LPCWSTR GetMessageBoxButtonText(int nId);

// The handler in use without a window system: the box goes to standard error as one entry,
// the default button answers.
int DefaultMessageBoxHandler(const CMessageBoxRequest& xRequest);
