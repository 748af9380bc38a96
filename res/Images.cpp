// The images, which live in the Qt resource file.
#include "res/Resources.h"

#include "res/Resource.h"

#include <QtCore/QtGlobal>

#include <mutex>

// The resource file is compiled into a static library, so its registration is pulled in
// explicitly rather than left to a static initialiser that the linker may drop.
static void InitTavelinQrc() { Q_INIT_RESOURCE(tavelin); }

void InitResourceFile() {
    static std::once_flag s_xOnce;
    std::call_once(s_xOnce, InitTavelinQrc);
}

const char* FindIconResource(UINT nId) {
    InitResourceFile();
    return nId == IDR_MAINFRAME ? ":/res/images/icon128.png" : nullptr;
}

const char* FindBitmapResource(UINT nId) {
    InitResourceFile();
    switch (nId) {
        case IDB_TREE_IMAGES:
            return ":/res/images/bitmap136.png";
        case IDB_PICTURE:
            return ":/res/images/bitmap141.png";
        default:
            return nullptr;
    }
}
