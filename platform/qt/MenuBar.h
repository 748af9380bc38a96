#pragma once
// Menus from the menu tables: every command item is an action whose object name is its
// id, and choosing it calls the command function with that id.

#include "platform/DialogTemplate.h"
#include "platform/Types.h"

#include <functional>

class QAction;
class QMenuBar;
class QWidget;

QMenuBar* CreateMenuBar(const MENU_TEMPLATE& xMenu, QWidget* pParent, std::function<void(UINT nId)> pfnCommand);
QAction* FindMenuItem(const QMenuBar* pMenuBar, UINT nId);
