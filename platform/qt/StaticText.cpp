/*
 * Lays out a static control's text in lines that fit its contents rect and paints them one font
 * height apart. FitStaticText works in three passes: it splits at line breaks (and at blanks when
 * wrapping), folds the lines past the height into the last one, then elides any line still too
 * wide. CStaticText paints through it only for plain text without a pixmap, and leaves every other
 * case to QLabel.
 */
#include "platform/qt/StaticText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

QStringList FitStaticText(const QString& szText, const QFontMetrics& xMetrics, int nWidth, int nHeight, bool bWrap,
                          bool* pbShortened) {
    bool bShortened = false;
    QStringList xLines;
    for (QString szParagraph : szText.split(u'\n')) {
        // CRLF line breaks lose their CR here, so it is not measured or drawn.
        if (szParagraph.endsWith(u'\r')) szParagraph.chop(1);
        if (!bWrap) {
            xLines << szParagraph;
            continue;
        }
        QString szLine;
        // Empty parts are skipped, so runs of blanks collapse to one; a paragraph of blanks alone
        // gives one empty line.
        for (QString szWord : szParagraph.split(u' ', Qt::SkipEmptyParts)) {
            if (xMetrics.horizontalAdvance(szWord) > nWidth) {
                // Eliding in the middle keeps both ends of a long word such as a path.
                szWord = xMetrics.elidedText(szWord, Qt::ElideMiddle, nWidth);
                bShortened = true;
            }
            QString szLonger = szLine.isEmpty() ? szWord : szLine + u' ' + szWord;
            if (!szLine.isEmpty() && xMetrics.horizontalAdvance(szLonger) > nWidth) {
                xLines << szLine;
                szLine = szWord;
            } else {
                szLine = szLonger;
            }
        }
        xLines << szLine;
    }
    // Lines step by the font's height, as the Windows control draws them.
    int nMaxLines = std::max(1, nHeight / std::max(1, xMetrics.height()));
    if (xLines.size() > nMaxLines) {
        // Every line from the last one that fits onward is joined with blanks into that line,
        // which the next loop elides at the right.
        QString szRest = xLines.mid(nMaxLines - 1).join(u' ');
        xLines = xLines.mid(0, nMaxLines - 1);
        xLines << szRest;
        bShortened = true;
    }
    for (QString& szLine : xLines) {
        if (xMetrics.horizontalAdvance(szLine) > nWidth) {
            szLine = xMetrics.elidedText(szLine, Qt::ElideRight, nWidth);
            bShortened = true;
        }
    }
    if (pbShortened != nullptr) *pbShortened = bShortened;
    return xLines;
}

bool CStaticText::DrawsPlainText() const { return pixmap().isNull() && textFormat() == Qt::PlainText; }

QStringList CStaticText::DisplayLines(bool* pbShortened) const {
    QRect xRect = contentsRect();
    return FitStaticText(text(), QFontMetrics(font()), xRect.width(), xRect.height(), wordWrap(), pbShortened);
}

void CStaticText::paintEvent(QPaintEvent* pEvent) {
    if (!DrawsPlainText()) {
        QLabel::paintEvent(pEvent);
        return;
    }
    QPainter xPainter(this);
    drawFrame(&xPainter);
    QRect xRect = contentsRect();
    int nLineHeight = QFontMetrics(font()).height();
    // TextSingleLine keeps each line from wrapping again inside its own one-line rect.
    int nAlign = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine;
    int y = xRect.top();
    for (const QString& szLine : DisplayLines()) {
        style()->drawItemText(&xPainter, QRect(xRect.left(), y, xRect.width(), nLineHeight), nAlign, palette(),
                              isEnabled(), szLine, foregroundRole());
        y += nLineHeight;
    }
}
