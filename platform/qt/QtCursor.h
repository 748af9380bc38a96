#pragma once
// The cursor handler of the window system: the cursor service's current system cursor
// becomes the application's override cursor (the wait cursor over every window while a
// long command runs), the arrow removes the override, and a hidden cursor is a blank one.

// Makes the Qt handler the cursor service's handler.
void InstallQtCursorHandler();

// What the handler does for a cursor identifier and visibility (on the GUI thread; asked
// from another thread it is queued there).
void QtCursorHandler(int nCursorId, int bVisible);
