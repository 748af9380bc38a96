/*
 * Measures text in pixels with Qt font metrics, pads text to a pixel width and marks a widget's
 * text. PadTextToPixels fills by characters first, then adds blanks one at a time, measuring again
 * through GetTextExtentInFont after each. MarkWindowText reads the widget's text, passes it
 * through MarkText and writes it back.
 */
#include "common/CommonUiFormat.h"

#include "platform/qt/QtText.h"
#include "platform/qt/WindowText.h"
#include "common/CommonFormat.h"
#include "common/CommonFormatWords.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

CString PadTextToPixels(CString szText, int nChars, int nPixels, QWidget* pWnd, const QFont* pFont) {
    if (nChars > 0) szText = PadText(szText, nChars);
    int nWidth = GetTextExtentInFont(pWnd, szText, pFont, nullptr, nullptr);
    // The empty check comes after the PadText fill, so it looks at the filled text.
    if (szText.IsEmpty()) return szText;
    // A text that is not empty but measures 0 means a missing window or font.
    if (nWidth == 0) return u'@' + szText;
    // With width 40, a 4-pixel blank and nPixels 50, the widths are 44, 48, then 52, so three
    // blanks are added.
    while (nWidth > 0 && nWidth < nPixels) {
        szText += u' ';
        int nWider = GetTextExtentInFont(pWnd, szText, pFont, nullptr, nullptr);
        // A font whose blank takes no room would never get there.
        if (nWider <= nWidth) break;
        nWidth = nWider;
    }
    return szText;
}

int GetTextExtentInFont(QWidget* pWnd, CString szText, const QFont* pFont, int* pnCx, int* pnCy) {
    if (pWnd == nullptr || pFont == nullptr || szText.IsEmpty()) return 0;
    QFontMetrics xMetrics(*pFont, pWnd);
    int nCx = xMetrics.horizontalAdvance(ToQString(szText));
    if (pnCx != nullptr) *pnCx = nCx;
    if (pnCy != nullptr) *pnCy = xMetrics.height();
    return nCx;
}

int GetTextWidth(QWidget* pWnd, CString szText) {
    if (pWnd == nullptr) return 0;
    return pWnd->fontMetrics().horizontalAdvance(ToQString(szText));
}

int GetFontHeight(QWidget* pWnd, const QFont* pFont, int* pnOut) {
    if (pWnd == nullptr || pFont == nullptr) return 0;
    QFontMetrics xMetrics(*pFont, pWnd);
    // The leading and the widest character's width are summed as they come from the metrics.
    if (pnOut != nullptr) *pnOut = xMetrics.leading() + xMetrics.maxWidth();
    return xMetrics.height();
}

void MarkWindowText(BOOL bSet, QWidget* pWnd, WCHAR chMark) {
    if (pWnd == nullptr) return;
    CString szText = GetWindowText(pWnd);
    // An empty text is left alone; MarkText is never called for it.
    if (szText.IsEmpty()) return;
    SetWindowText(pWnd, MarkText(bSet, szText, chMark));
}
