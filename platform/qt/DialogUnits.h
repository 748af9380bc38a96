#pragma once
// Dialog units: a template's places and sizes scale with the dialog font, a quarter of its
// average character width horizontally and an eighth of its height vertically.

#include "platform/Types.h"

#include <QFont>
#include <QRect>

// The font a template names, at its point size. A face that the system lacks (the Windows
// shell font, for one) becomes the application's default face.
QFont DialogFont(LPCWSTR szFaceName, int nPointSize);

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& xFont);
    CDialogUnits(int nBaseX, int nBaseY) : m_nBaseX(nBaseX), m_nBaseY(nBaseY) {}

    // The font's average character width and height in pixels.
    int BaseX() const { return m_nBaseX; }
    int BaseY() const { return m_nBaseY; }

    int ToPixelsX(int nUnits) const;
    int ToPixelsY(int nUnits) const;
    QRect ToPixels(int x, int y, int cx, int cy) const;

private:
    int m_nBaseX;
    int m_nBaseY;
};
