/*
 * Reads the actions of a wrapped Qt menu or menu bar as Windows-style menu items addressed by
 * position.
 */
#include "platform/qt/PopupMenu.h"

#include <QAction>
#include <QWidget>

int CMenu::GetMenuItemCount() const { return m_pMenu != nullptr ? static_cast<int>(m_pMenu->actions().size()) : -1; }

// Copies the text as UTF-16 code units and keeps its '&' marks. A request by command, a missing
// menu or an out-of-range position gives an empty string and 0.
int CMenu::GetMenuString(UINT nIDItem, CString& szText, UINT nFlags) const {
    szText.Empty();
    if (m_pMenu == nullptr || !(nFlags & MF_BYPOSITION)) return 0;
    QList<QAction*> xActions = m_pMenu->actions();
    if (nIDItem >= static_cast<UINT>(xActions.size())) return 0;
    QString szItem = xActions[static_cast<int>(nIDItem)]->text();
    szText = CString(std::u16string_view(reinterpret_cast<const char16_t*>(szItem.utf16()), szItem.size()));
    return szText.GetLength();
}
