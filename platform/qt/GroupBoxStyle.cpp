/*
 * A proxy style that lays out and paints group boxes itself and passes every other complex control
 * to a copy of the application's style. subControlRect puts the frame half a text line down, so
 * its top line runs through the title. It places the title at the top edge, one average character
 * in, and the contents a full line down. drawComplexControl asks subControlRect for the same
 * rectangles, so layout and painting agree. GroupBoxStyle keeps one instance per application
 * object.
 */
#include "platform/qt/GroupBoxStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

class CGroupBoxStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Only group-box options are handled here; everything else goes to the base style. For
    // example, a 100 by 60 box with a 14-pixel line gets a frame at y 7 that is 100 by 53, and
    // contents at (2,14) that are 96 by 44.
    QRect subControlRect(ComplexControl nControl, const QStyleOptionComplex* pOption, SubControl nSubControl,
                         const QWidget* pWidget) const override {
        const auto* pGroup = qstyleoption_cast<const QStyleOptionGroupBox*>(pOption);
        if (nControl != CC_GroupBox || pGroup == nullptr) {
            return QProxyStyle::subControlRect(nControl, pOption, nSubControl, pWidget);
        }
        const QRect& xRect = pGroup->rect;
        const QFontMetrics& xMetrics = pGroup->fontMetrics;
        switch (nSubControl) {
            case SC_GroupBoxFrame:
                return xRect.adjusted(0, xMetrics.height() / 2, 0, 0);
            case SC_GroupBoxLabel:
                return TitleRect(*pGroup);
            case SC_GroupBoxContents:
                return xRect.adjusted(2, xMetrics.height(), -2, -2);
            default:
                return QRect();
        }
    }

    void drawComplexControl(ComplexControl nControl, const QStyleOptionComplex* pOption, QPainter* pPainter,
                            const QWidget* pWidget) const override {
        const auto* pGroup = qstyleoption_cast<const QStyleOptionGroupBox*>(pOption);
        if (nControl != CC_GroupBox || pGroup == nullptr) {
            QProxyStyle::drawComplexControl(nControl, pOption, pPainter, pWidget);
            return;
        }
        pPainter->save();
        // An etched line: a dark one with a light one a pixel below and right of it.
        QRect xFrame = subControlRect(CC_GroupBox, pGroup, SC_GroupBoxFrame, pWidget);
        const QPalette& xPalette = pGroup->palette;
        pPainter->setBrush(Qt::NoBrush);
        pPainter->setPen(xPalette.color(QPalette::Light));
        // The light rectangle is drawn first and the dark one a pixel up and left over it, so the
        // dark line wins where the two overlap.
        pPainter->drawRect(xFrame.adjusted(1, 1, -1, -1));
        pPainter->setPen(xPalette.color(QPalette::Mid));
        pPainter->drawRect(xFrame.adjusted(0, 0, -2, -2));
        QRect xTitle = subControlRect(CC_GroupBox, pGroup, SC_GroupBoxLabel, pWidget);
        if (!xTitle.isEmpty()) {
            // The title covers the line it sits on.
            pPainter->fillRect(xTitle, xPalette.brush(QPalette::Window));
            int nPad = TitlePad(*pGroup);
            // The text is inset by the pad on both sides, with mnemonic marks hidden, and it is
            // drawn greyed when the box is disabled.
            drawItemText(pPainter, xTitle.adjusted(nPad, 0, -nPad, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextHideMnemonic, xPalette,
                         (pGroup->state & State_Enabled) != 0, pGroup->text, QPalette::WindowText);
        }
        pPainter->restore();
    }

private:
    // A sixth of the line height, at least one pixel; for example, a 14-pixel line gives 2.
    static int TitlePad(const QStyleOptionGroupBox& xGroup) { return std::max(1, xGroup.fontMetrics.height() / 6); }

    // Returns an empty rectangle for an empty title, which drawComplexControl takes as no title.
    // The width is the text plus a pad on each side, clamped to the box minus an indent on each
    // side, and right or centre alignment moves the left edge. For example, with a 100-wide box,
    // an indent of 6, text 40 wide and a pad of 2, the width is 44 and the left edge is 6, or 50
    // right-aligned, or 28 centred.
    static QRect TitleRect(const QStyleOptionGroupBox& xGroup) {
        if (xGroup.text.isEmpty()) return QRect();
        const QFontMetrics& xMetrics = xGroup.fontMetrics;
        const QRect& xRect = xGroup.rect;
        int nIndent = xMetrics.averageCharWidth();
        int nWidth = xMetrics.horizontalAdvance(xGroup.text) + 2 * TitlePad(xGroup);
        nWidth = std::max(0, std::min(nWidth, xRect.width() - 2 * nIndent));
        int nLeft = xRect.left() + nIndent;
        if ((xGroup.textAlignment & Qt::AlignRight) != 0) nLeft = xRect.right() + 1 - nIndent - nWidth;
        if ((xGroup.textAlignment & Qt::AlignHCenter) != 0) nLeft = xRect.left() + (xRect.width() - nWidth) / 2;
        return QRect(nLeft, xRect.top(), nWidth, xMetrics.height());
    }
};

}  // namespace

QStyle* GroupBoxStyle() {
    // Owned by the application object, so it goes with it; made again for a later one.
    static QPointer<CGroupBoxStyle> s_pStyle;
    if (s_pStyle.isNull()) {
        // The base is a new style created by the name of the application's style, and the proxy
        // owns it, so the application's own style object is left untouched.
        s_pStyle = new CGroupBoxStyle(QStyleFactory::create(QApplication::style()->name()));
        s_pStyle->setParent(qApp);
    }
    return s_pStyle.data();
}
