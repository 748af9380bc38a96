// The program's entry: the window system, its message-box, file-dialog and cursor handlers, then
// the framework's start, which runs the application object.
#include "app/TavelinApp.h"
#include "platform/qt/QtCursor.h"
#include "platform/qt/QtFileDialog.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/WinApp.h"

#include <QApplication>

#include <clocale>

// The one application object. It comes before every global object without a priority (the
// log writer among them) and so is destroyed after them.
__attribute__((init_priority(1000))) CTavelinApp theApp;

int main(int argc, char** argv) {
    QApplication xApplication(argc, argv);
    // Qt has just taken the C library's locale from the desktop; the program's number texts
    // (the log, the formatters) keep '.' as the decimal point.
    setlocale(LC_NUMERIC, "C");
    InstallQtMessageBoxHandler();
    InstallQtFileDialogHandler();
    InstallQtCursorHandler();
    return AfxWinMain();
}
