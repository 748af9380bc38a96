#pragma once
// A menu handle as the support library's helpers take it: CMenu names a Qt menu or menu bar,
// whose actions are its items by position (separators and submenus included).

#include "platform/CString.h"
#include "platform/Types.h"

class QWidget;

struct HMENU__;
typedef HMENU__* HMENU;

#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u

class CMenu {
public:
    explicit CMenu(QWidget* pMenu = nullptr) : m_pMenu(pMenu) {}
    virtual ~CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // A QMenu or QMenuBar (null detaches).
    void Attach(QWidget* pMenu) { m_pMenu = pMenu; }
    HMENU GetSafeHmenu() const { return reinterpret_cast<HMENU>(m_pMenu); }
    // -1 without a menu.
    int GetMenuItemCount() const;
    // The item's text with its '&' marks, as Windows keeps it; only MF_BYPOSITION is known
    // here. Returns the length, 0 for no such item.
    int GetMenuString(UINT nIDItem, CString& szText, UINT nFlags) const;

private:
    QWidget* m_pMenu;
};
