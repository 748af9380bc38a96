#pragma once
// Icons and bitmaps of the program's resources, and an image list cut from a bitmap strip.

#include "platform/Gdi.h"
#include "platform/Types.h"

#include <QIcon>
#include <QPixmap>

#include <vector>

// Null icon or pixmap when the program has no such resource.
QIcon LoadIconResource(UINT nId);
QPixmap LoadBitmapResource(UINT nId);

// Images of one width cut from a horizontal strip; the mask colour becomes transparent.
class CImageList {
public:
    BOOL Create(UINT nBitmapId, int cx, int nGrow, COLORREF crMask);
    BOOL Create(const QPixmap& xStrip, int cx, int nGrow, COLORREF crMask);
    void DeleteImageList();
    // Non-null while the list holds images.
    HANDLE GetSafeHandle() const;
    int GetImageCount() const { return static_cast<int>(m_Images.size()); }
    QPixmap GetPixmap(int nImage) const;
    QIcon GetIcon(int nImage) const;

private:
    std::vector<QPixmap> m_Images;
    int m_nGrow = 0;
};
