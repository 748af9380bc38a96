/*
 * Builds a menu bar from a flat item table. A level-0 item starts a new top menu, and every deeper
 * item goes into the last one started, so nesting below one level is flattened. Each command item
 * becomes an action named by its decimal id, which FindMenuItem looks up later.
 */
#include "platform/qt/MenuBar.h"

#include "platform/qt/QtText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

QMenuBar* CreateMenuBar(const MENU_TEMPLATE& xMenu, QWidget* pParent, std::function<void(UINT nId)> pfnCommand) {
    auto* pBar = new QMenuBar(pParent);
    QMenu* pPopup = nullptr;
    for (int i = 0; i < xMenu.nItems; ++i) {
        const MENU_ITEM& xItem = xMenu.pItems[i];
        if (xItem.nLevel == 0) {
            pPopup = pBar->addMenu(ToQString(xItem.szText));
            continue;
        }
        // Items that come before any top-level entry have no menu to go into and are skipped.
        if (pPopup == nullptr) continue;
        if ((xItem.nFlags & MF_SEPARATOR) != 0) {
            pPopup->addSeparator();
            continue;
        }
        QAction* pAction = pPopup->addAction(ToQString(xItem.szText));
        pAction->setObjectName(QString::number(xItem.nId));
        pAction->setEnabled((xItem.nFlags & MF_GRAYED) == 0);
        if ((xItem.nFlags & MF_CHECKED) != 0) {
            pAction->setCheckable(true);
            pAction->setChecked(true);
        }
        UINT nId = xItem.nId;
        // The id is copied into the lambda, and the bar is the connection's context, so the
        // connection goes away with the bar. An empty pfnCommand makes choosing the item do
        // nothing.
        QObject::connect(pAction, &QAction::triggered, pBar, [pfnCommand, nId] {
            if (pfnCommand) pfnCommand(nId);
        });
    }
    return pBar;
}

QAction* FindMenuItem(const QMenuBar* pMenuBar, UINT nId) {
    // findChild searches recursively, and each action is a child of its menu, which is a child of
    // the bar.
    return pMenuBar != nullptr ? pMenuBar->findChild<QAction*>(QString::number(nId)) : nullptr;
}
