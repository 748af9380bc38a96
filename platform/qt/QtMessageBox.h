#pragma once
// The message-box handler of the window system: a QMessageBox with the caption, text,
// icon, buttons and default button that the style asks for, answering the id of the
// button pressed. Esc and the close box answer Cancel where the box has one (OK on a box
// with OK alone); Qt also lets Esc answer No on a box with Yes and No.

#include "platform/MessageBox.h"

// Makes QtMessageBoxHandler the handler of every later box.
void InstallQtMessageBoxHandler();

// Shows the box on the GUI thread. Asked from another thread it cannot show a window, so
// it answers as the default handler does (standard error, the default button).
int QtMessageBoxHandler(const CMessageBoxRequest& xRequest);
