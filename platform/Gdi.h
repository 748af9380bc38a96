/*
 * COLORREF colours packed as 0x00BBGGRR with macros to build and split them, and RECT with a CRect
 * wrapper for size, emptiness and equality.
 */
#pragma once
// Colours and rectangles as the program's window code uses them.

#include "platform/Types.h"

typedef DWORD COLORREF;
// Each part is cut to a byte first, so RGB(0x12, 0x34, 0x56) is 0x00563412 and RGB(300, 0, 0)
// keeps 300 & 0xFF = 44.
#define RGB(r, g, b)                                                                               \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(static_cast<WORD>(rgb) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // Inverted rectangles count as empty too: left 10 and right 5 is empty though Width() gives
    // -5.
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    friend bool operator==(const CRect& a, const CRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};
