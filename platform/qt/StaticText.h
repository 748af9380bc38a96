#pragma once
// A dialog's static text control. It wraps at blanks where its style wraps, and no text is
// ever cut through the middle of a line or a character: a word wider than the control (a long
// path) loses its middle to an ellipsis, and when the lines need more height than the control
// has, the last line that fits ends with one. The control keeps its whole text; only the
// drawing is shortened.

#include <QLabel>
#include <QStringList>

class QFontMetrics;

// The lines in which a text is drawn into nWidth x nHeight pixels; a text that fits comes
// back whole, split at blanks and line breaks. *pbShortened (when given) tells whether it did
// not fit: a word or a line lost characters to an ellipsis, or lines were run together.
QStringList FitStaticText(const QString& szText, const QFontMetrics& xMetrics, int nWidth, int nHeight, bool bWrap,
                          bool* pbShortened = nullptr);

class CStaticText : public QLabel {
public:
    CStaticText(const QString& szText, QWidget* pParent) : QLabel(szText, pParent) {}

    // The lines as the control draws them at its present size and font (see FitStaticText).
    QStringList DisplayLines(bool* pbShortened = nullptr) const;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    bool DrawsPlainText() const;
};
