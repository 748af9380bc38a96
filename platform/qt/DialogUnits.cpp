#include "platform/qt/DialogUnits.h"

#include "platform/qt/QtText.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

namespace {

// a * b / c rounded half away from zero.
int MulDivRound(int a, int b, int c) {
    long long n = static_cast<long long>(a) * b;
    long long nHalf = c / 2;
    return static_cast<int>(n >= 0 ? (n + nHalf) / c : (n - nHalf) / c);
}

}  // namespace

QFont DialogFont(LPCWSTR szFaceName, int nPointSize) {
    QFont xFont = QGuiApplication::font();
    QString szFace = ToQString(szFaceName);
    if (!szFace.isEmpty() && QFontDatabase::hasFamily(szFace)) xFont.setFamily(szFace);
    if (nPointSize > 0) xFont.setPointSize(nPointSize);
    return xFont;
}

CDialogUnits::CDialogUnits(const QFont& xFont) {
    QFontMetrics xMetrics(xFont);
    // The average width over the 52 Latin letters, rounded, as Windows takes it.
    int nWidth = xMetrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseX = (nWidth / 26 + 1) / 2;
    m_nBaseY = xMetrics.height();
    // A font without metrics (no fonts at all) keeps the classic 8-point units.
    if (m_nBaseX <= 0) m_nBaseX = 6;
    if (m_nBaseY <= 0) m_nBaseY = 13;
}

int CDialogUnits::ToPixelsX(int nUnits) const { return MulDivRound(nUnits, m_nBaseX, 4); }

int CDialogUnits::ToPixelsY(int nUnits) const { return MulDivRound(nUnits, m_nBaseY, 8); }

QRect CDialogUnits::ToPixels(int x, int y, int cx, int cy) const {
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}
