#pragma once
// Bitmaps and static picture controls as the support library's helpers use them: a CBitmap
// owns an image (its HBITMAP names it while it lives), and a CStatic is a picture control (a
// QLabel) that shows the bitmap it was given and reports which one that is.

#include "platform/Types.h"

#include <QPixmap>

class QLabel;

struct HBITMAP__;
typedef HBITMAP__* HBITMAP;

// The largest bitmap made here: a side of at most 16384 pixels and at most 16 Mi pixels in all
// (64 MiB in 32-bit colour), more than a picture control can show. A larger size is refused
// rather than allocated, so that a wrong size cannot end the process for want of memory.
constexpr int kMaxBitmapSide = 16384;
constexpr long long kMaxBitmapPixels = 16LL * 1024 * 1024;
BOOL IsBitmapSizeAllowed(int nWidth, int nHeight);

class CBitmap {
public:
    CBitmap() = default;
    virtual ~CBitmap() { DeleteObject(); }
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Takes an image; FALSE for a null one or when the object already holds one.
    BOOL Attach(const QPixmap& xPixmap);
    // A bitmap of the given planes and bits per pixel from scan lines of bits; only the
    // monochrome form (1 plane, 1 bit) is made here: each line takes (width + 15) / 16 * 2 bytes
    // as on Windows, read only as far as the buffer of nBitsSize bytes goes (zero after it).
    // FALSE for a size that IsBitmapSizeAllowed refuses.
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitsPerPixel, const void* pBits, size_t nBitsSize);
    BOOL DeleteObject();
    HBITMAP GetSafeHandle() const;
    operator HBITMAP() const { return GetSafeHandle(); }
    const QPixmap& GetPixmap() const { return m_xPixmap; }

private:
    QPixmap m_xPixmap;
};

// The image behind a live bitmap handle (a null pixmap for null).
QPixmap PixmapFromHandle(HBITMAP hBitmap);

class CStatic {
public:
    explicit CStatic(QLabel* pLabel = nullptr) : m_pLabel(pLabel) {}
    virtual ~CStatic() = default;
    CStatic(const CStatic&) = delete;
    CStatic& operator=(const CStatic&) = delete;

    void Attach(QLabel* pLabel) { m_pLabel = pLabel; }
    QLabel* GetLabel() const { return m_pLabel; }
    // Shows the bitmap (null: none) and returns the one shown before; without a control it
    // shows nothing and keeps nothing.
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const { return m_hBitmap; }

private:
    QLabel* m_pLabel;
    HBITMAP m_hBitmap = nullptr;
};
