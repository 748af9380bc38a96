/*
 * Finds menu items by text, puts bitmaps into static picture controls and frees them, and tests
 * window handles. SetStaticBitmap loads a file or a program resource, resizes it through
 * Stretched, falls back to a monochrome placeholder when loading fails, and returns a bitmap the
 * caller later releases with FreeBitmap.
 */
#include "common/CommonUi.h"

#include "platform/qt/ImageResources.h"

#include <QImage>
#include <QString>

#include <vector>

namespace {

// Each dimension of 0 keeps the picture's own, as loading an image at a size does. A size too
// large to make gives no picture.
QPixmap Stretched(const QPixmap& xPixmap, int cx, int cy) {
    if (xPixmap.isNull()) return xPixmap;
    int nWidth = cx > 0 ? cx : xPixmap.width();
    int nHeight = cy > 0 ? cy : xPixmap.height();
    // A picture already at the wanted size comes back as it is, without a scaling pass.
    if (nWidth == xPixmap.width() && nHeight == xPixmap.height()) return xPixmap;
    if (!IsBitmapSizeAllowed(nWidth, nHeight)) return QPixmap();
    return xPixmap.scaled(nWidth, nHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap LoadBitmapResourceById(int nResourceId) { return LoadBitmapResource(static_cast<UINT>(nResourceId)); }

}  // namespace

int FindMenuItem(CMenu* pMenu, LPCWSTR szText) {
    if (pMenu == nullptr || pMenu->GetSafeHmenu() == nullptr) return -1;
    // A null text is compared as an empty string, so it matches the first item whose text is
    // empty.
    CString szWanted = szText != nullptr ? szText : u"";
    int nCount = pMenu->GetMenuItemCount();
    for (int i = 0; i < nCount; i++) {
        CString szItem;
        pMenu->GetMenuString(static_cast<UINT>(i), szItem, MF_BYPOSITION);
        if (szItem == szWanted) return i;
    }
    return -1;
}

CBitmap* SetStaticBitmap(CStatic* pControl, int nResourceId, CString szFileName, int cx, int cy) {
    if (pControl == nullptr) return nullptr;
    // These sizes apply to a file and to the placeholder. A resource is stretched only when both
    // cx and cy are 0 or more. With cx -1 and cy 50, a file becomes 100 by 50, but a resource
    // keeps its own size.
    int nWidth = cx < 0 ? 100 : cx;
    int nHeight = cy < 0 ? 100 : cy;
    QPixmap xLoaded;
    if (nResourceId < 0) {
        QString szPath = QString::fromUtf16(szFileName.GetString(), szFileName.GetLength());
        xLoaded = Stretched(QPixmap(szPath), nWidth, nHeight);
    } else if (cx >= 0 && cy >= 0) {
        xLoaded = Stretched(LoadBitmapResourceById(nResourceId), cx, cy);
    } else {
        xLoaded = LoadBitmapResourceById(nResourceId);
    }
    auto* pBitmap = new CBitmap;
    // The placeholder is made only when attaching fails and its size is allowed; otherwise the
    // bitmap stays empty.
    if (!pBitmap->Attach(xLoaded) && IsBitmapSizeAllowed(nWidth, nHeight)) {
        // The placeholder's bits: 0x66 in every byte of its monochrome scan lines (whole words).
        const size_t nLineBytes = static_cast<size_t>((nWidth + 15) / 16 * 2);
        // Scan lines are rounded up to whole 16-bit words: width 20 gives (20+15)/16*2 = 4 bytes a
        // line, so height 10 needs 40 bytes.
        std::vector<BYTE> xBits(nLineBytes * static_cast<size_t>(nHeight), 0x66);
        pBitmap->CreateBitmap(nWidth, nHeight, 1, 1, xBits.data(), xBits.size());
    }
    pControl->SetBitmap(*pBitmap);
    // Success is judged by whether the control now shows a bitmap. Otherwise the bitmap is deleted
    // here, and the caller gets null and owns nothing.
    if (pControl->GetBitmap() != nullptr) return pBitmap;
    delete pBitmap;
    return nullptr;
}

BOOL FreeBitmap(CBitmap** ppBitmap) {
    if (ppBitmap == nullptr) return TRUE;
    // FALSE tells "nothing to free" apart from a null ppBitmap, which counts as done.
    if (*ppBitmap == nullptr) return FALSE;
    (*ppBitmap)->DeleteObject();
    delete *ppBitmap;
    *ppBitmap = nullptr;
    return TRUE;
}

BOOL IsValidWindow(HWND hWnd) { return hWnd != nullptr && IsWindow(hWnd); }
