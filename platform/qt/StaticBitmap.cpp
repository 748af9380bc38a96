/*
 * Backs CBitmap with a QPixmap whose address serves as its HBITMAP, and lets CStatic show such a
 * handle on its QLabel. A bitmap is made from a pixmap or from monochrome scan lines.
 * PixmapFromHandle turns a handle back into the pixmap the label shows.
 */
#include "platform/qt/StaticBitmap.h"

#include <QImage>
#include <QLabel>

#include <cstring>

BOOL IsBitmapSizeAllowed(int nWidth, int nHeight) {
    // The product is taken in long long so two sides within the side limit cannot overflow int.
    // For example, 16384 x 16384 is 268435456, which is over the 16 Mi cap.
    return nWidth > 0 && nHeight > 0 && nWidth <= kMaxBitmapSide && nHeight <= kMaxBitmapSide &&
           static_cast<long long>(nWidth) * nHeight <= kMaxBitmapPixels;
}

BOOL CBitmap::Attach(const QPixmap& xPixmap) {
    if (xPixmap.isNull() || !m_xPixmap.isNull()) return FALSE;
    m_xPixmap = xPixmap;
    return TRUE;
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitsPerPixel, const void* pBits,
                           size_t nBitsSize) {
    if (!m_xPixmap.isNull() || !IsBitmapSizeAllowed(nWidth, nHeight) || nPlanes != 1 || nBitsPerPixel != 1) {
        return FALSE;
    }
    QImage xImage(nWidth, nHeight, QImage::Format_Mono);
    if (xImage.isNull()) return FALSE;
    xImage.setColorCount(2);
    xImage.setColor(0, qRgb(0, 0, 0));
    xImage.setColor(1, qRgb(255, 255, 255));
    const auto* pSource = static_cast<const BYTE*>(pBits);
    // Source lines are padded to 16-bit words. Width 10 takes (10+15)/16*2 = 2 bytes and width 17
    // takes 4; of these, only (width+7)/8 bytes, 2 or 3, are copied.
    size_t nLineBytes = static_cast<size_t>((nWidth + 15) / 16 * 2);
    size_t nCopy = static_cast<size_t>((nWidth + 7) / 8);
    for (int y = 0; y < nHeight; y++) {
        BYTE* pLine = xImage.scanLine(y);
        // The line is cleared first, so a short or null buffer leaves zero bits (colour 0, black).
        memset(pLine, 0, nCopy);
        size_t nOffset = static_cast<size_t>(y) * nLineBytes;
        if (pSource != nullptr && nOffset < nBitsSize) {
            memcpy(pLine, pSource + nOffset, std::min(nCopy, nBitsSize - nOffset));
        }
    }
    m_xPixmap = QPixmap::fromImage(xImage);
    return !m_xPixmap.isNull();
}

BOOL CBitmap::DeleteObject() {
    if (m_xPixmap.isNull()) return FALSE;
    m_xPixmap = QPixmap();
    return TRUE;
}

HBITMAP CBitmap::GetSafeHandle() const {
    // The handle is the member's address, so it names the image only while this object lives and
    // holds one.
    return m_xPixmap.isNull() ? nullptr : reinterpret_cast<HBITMAP>(const_cast<QPixmap*>(&m_xPixmap));
}

QPixmap PixmapFromHandle(HBITMAP hBitmap) {
    return hBitmap != nullptr ? *reinterpret_cast<const QPixmap*>(hBitmap) : QPixmap();
}

HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) {
    if (m_pLabel == nullptr) return nullptr;
    HBITMAP hPrevious = m_hBitmap;
    m_hBitmap = hBitmap;
    // The label keeps its own (shared) copy of the image.
    m_pLabel->setPixmap(PixmapFromHandle(hBitmap));
    return hPrevious;
}
