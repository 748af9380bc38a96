/*
 * Loads icon and bitmap resources by id through the resource lookup, and cuts a bitmap strip into
 * an image list of fixed-width frames in which one colour becomes transparent.
 */
#include "platform/qt/ImageResources.h"

#include "res/Resources.h"

#include <QBitmap>
#include <QColor>

QIcon LoadIconResource(UINT nId) {
    const char* szPath = FindIconResource(nId);
    // An unknown id, or a file that fails to load, gives a null icon.
    if (szPath == nullptr) return QIcon();
    QPixmap xPixmap(QString::fromLatin1(szPath));
    return xPixmap.isNull() ? QIcon() : QIcon(xPixmap);
}

QPixmap LoadBitmapResource(UINT nId) {
    const char* szPath = FindBitmapResource(nId);
    return szPath != nullptr ? QPixmap(QString::fromLatin1(szPath)) : QPixmap();
}

BOOL CImageList::Create(UINT nBitmapId, int cx, int nGrow, COLORREF crMask) {
    return Create(LoadBitmapResource(nBitmapId), cx, nGrow, crMask);
}

// Earlier images are dropped first, so a failed Create leaves the list empty. Frames are cut left
// to right, and a trailing piece narrower than cx is left out; for example, a 50-pixel strip at cx
// 16 gives 3 images.
BOOL CImageList::Create(const QPixmap& xStrip, int cx, int nGrow, COLORREF crMask) {
    DeleteImageList();
    if (xStrip.isNull() || cx <= 0 || xStrip.width() < cx) return FALSE;
    QColor xMask(GetRValue(crMask), GetGValue(crMask), GetBValue(crMask));
    for (int x = 0; x + cx <= xStrip.width(); x += cx) {
        QPixmap xImage = xStrip.copy(x, 0, cx, xStrip.height());
        // MaskInColor makes the pixels that exactly match the mask colour transparent.
        xImage.setMask(xImage.createMaskFromColor(xMask, Qt::MaskInColor));
        m_Images.push_back(xImage);
    }
    m_nGrow = nGrow;
    return TRUE;
}

void CImageList::DeleteImageList() { m_Images.clear(); }

HANDLE CImageList::GetSafeHandle() const {
    return m_Images.empty() ? nullptr : const_cast<void*>(static_cast<const void*>(m_Images.data()));
}

QPixmap CImageList::GetPixmap(int nImage) const {
    // An out-of-range index gives a null pixmap, and GetIcon then returns a null icon.
    if (nImage < 0 || nImage >= GetImageCount()) return QPixmap();
    return m_Images[static_cast<size_t>(nImage)];
}

QIcon CImageList::GetIcon(int nImage) const {
    QPixmap xPixmap = GetPixmap(nImage);
    return xPixmap.isNull() ? QIcon() : QIcon(xPixmap);
}
