#pragma once
// The file-dialog handler of the window system: a QFileDialog for opening or saving with the
// request's filters, starting name, folder and default extension. A save dialog asks before
// replacing a file when the request says OFN_OVERWRITEPROMPT; an open dialog insists on an
// existing file only with OFN_FILEMUSTEXIST.

#include "platform/FileDialog.h"

#include <QStringList>

// Makes QtFileDialogHandler the handler of every later file dialog.
void InstallQtFileDialogHandler();

// Shows the dialog on the GUI thread; asked from another thread it answers Cancel.
CFileDialogAnswer QtFileDialogHandler(const CFileDialogRequest& xRequest);

// The Qt name filters of a request: "*.*" means every file, ';' separates patterns, and the
// patterns follow the name in parentheses unless the name already ends with them.
QStringList QtNameFilters(const std::vector<CFileDialogFilter>& xFilters);

// The path a dialog's choice names. Qt shows each sequence of a name that is no UTF-8 as
// U+FFFD, and a path made of that text would name another file: such an element becomes the
// one name in its folder that Qt shows so (kept as it is when no name or several do).
CString QtChosenPath(const QString& szChosen);
