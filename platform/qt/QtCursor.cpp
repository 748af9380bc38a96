/*
 * Turns the cursor service's cursor into a single Qt override cursor that this code pushes at most
 * once and afterwards changes in place, so it adds at most one entry to Qt's override stack. Calls
 * from other threads are queued to the application's thread, so s_bOverride is only touched there.
 */
#include "platform/qt/QtCursor.h"

#include "platform/Cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace {

// Whether this handler has an override cursor on Qt's stack (GUI thread only).
bool s_bOverride = false;

// Each listed identifier maps to its Qt shape; any other identifier gives the arrow, which means
// no override.
Qt::CursorShape ShapeOf(int nCursorId) {
    switch (nCursorId) {
        case 32513:
            return Qt::IBeamCursor;
        case 32514:
            return Qt::WaitCursor;
        case 32515:
            return Qt::CrossCursor;
        case 32516:
            return Qt::UpArrowCursor;
        case 32642:
            return Qt::SizeFDiagCursor;
        case 32643:
            return Qt::SizeBDiagCursor;
        case 32644:
            return Qt::SizeHorCursor;
        case 32645:
            return Qt::SizeVerCursor;
        case 32646:
            return Qt::SizeAllCursor;
        case 32648:
            return Qt::ForbiddenCursor;
        case 32649:
            return Qt::PointingHandCursor;
        case 32650:
            return Qt::BusyCursor;
        case 32651:
            return Qt::WhatsThisCursor;
        default:
            return Qt::ArrowCursor;
    }
}

void ApplyCursor(int nCursorId, bool bVisible) {
    // A zero identifier or a hidden cursor becomes the blank cursor. The arrow pops this code's
    // override; any other shape replaces the pushed override, or pushes the first one.
    Qt::CursorShape nShape = nCursorId == 0 || !bVisible ? Qt::BlankCursor : ShapeOf(nCursorId);
    if (nShape == Qt::ArrowCursor) {
        if (s_bOverride) QGuiApplication::restoreOverrideCursor();
        s_bOverride = false;
    } else if (s_bOverride) {
        QGuiApplication::changeOverrideCursor(QCursor(nShape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(nShape));
        s_bOverride = true;
    }
}

}  // namespace

void InstallQtCursorHandler() {
    SetCursorHandler([](int nCursorId, BOOL bVisible) { QtCursorHandler(nCursorId, bVisible); });
}

void QtCursorHandler(int nCursorId, int bVisible) {
    QCoreApplication* pApp = QCoreApplication::instance();
    if (pApp == nullptr) return;
    // A call made before the application exists is dropped; calls from other threads run later, in
    // order, on the GUI thread.
    if (QThread::currentThread() == pApp->thread()) {
        ApplyCursor(nCursorId, bVisible != 0);
        return;
    }
    QMetaObject::invokeMethod(
        pApp, [nCursorId, bVisible] { ApplyCursor(nCursorId, bVisible != 0); }, Qt::QueuedConnection);
}
