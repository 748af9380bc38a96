#pragma once
// Dialog templates and menus as tables: what a resource script states about a dialog, a
// control or a menu item, in dialog units and Windows style bits. The window layer builds
// windows from them; res/ holds the program's own tables.

#include "platform/Types.h"
#include "platform/WindowStyles.h"

#define IDC_STATIC (-1)

// The kind of a control, which decides the widget it becomes.
enum DlgItemKind {
    DLGK_STATIC,    // text label (SS_LEFT, SS_CENTER, SS_RIGHT)
    DLGK_EDIT,      // one-line edit field
    DLGK_BUTTON,    // push button (BS_DEFPUSHBUTTON for the default one)
    DLGK_CHECKBOX,  // check box (BS_LEFTTEXT puts the text left of the box)
    DLGK_GROUPBOX,  // frame with a title around other controls
    DLGK_COMBOBOX,  // CBS_DROPDOWN has editable text, CBS_DROPDOWNLIST has not
    DLGK_LISTBOX,   // list of texts
    DLGK_TREEVIEW,  // tree of items
    DLGK_PROGRESS,  // progress bar, range 0 to 100 until set
    DLGK_UPDOWN,    // pair of arrows with a position in a range
    DLGK_ICON,      // picture of an icon resource (nImageId)
    DLGK_BITMAP,    // picture of a bitmap resource (nImageId)
};

// One control: id, kind, text, place and size in dialog units, style bits. Every control
// is a visible child; WS_DISABLED makes it start disabled.
struct DLG_ITEM {
    int nId;
    DlgItemKind nKind;
    LPCWSTR szText;
    short x;
    short y;
    short cx;
    short cy;
    DWORD dwStyle;
    UINT nImageId;
};

// One dialog: its size is that of the client area, below the menu when it has one.
struct DLG_TEMPLATE {
    UINT nId;
    LPCWSTR szCaption;
    short cx;
    short cy;
    LPCWSTR szFaceName;
    WORD wPointSize;
    DWORD dwStyle;
    UINT nMenuId;  // 0: no menu
    const DLG_ITEM* pItems;
    int nItems;
};

// One menu entry. Level 0 entries are the menu bar's popups (MF_POPUP); the entries of
// level 1 that follow belong to the popup before them.
struct MENU_ITEM {
    int nLevel;
    UINT nFlags;
    UINT nId;
    LPCWSTR szText;
};

struct MENU_TEMPLATE {
    UINT nId;
    const MENU_ITEM* pItems;
    int nItems;
};

struct STRING_RESOURCE {
    UINT nId;
    LPCWSTR szText;
};
