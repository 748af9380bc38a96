/*
 * Two auto-repeating arrow buttons fill the widget's upper and lower halves, and a click on either
 * calls Step with +1 or -1. With UDS_ARROWKEYS the Up and Down keys call Step in the same way.
 * Step moves the position one unit, wraps at the ends or stops there depending on UDS_WRAP, and
 * reports the result through the callback given to SetNotify. SetRange32 and SetPos keep the
 * position between the two limits, whichever of them is larger.
 */
#include "platform/qt/UpDownCtrl.h"

#include "platform/WindowMessages.h"
#include "platform/WindowStyles.h"

#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>

CUpDownCtrl::CUpDownCtrl(QWidget* pParent, DWORD dwStyle)
    : QWidget(pParent), m_dwStyle(dwStyle), m_pUp(new QToolButton(this)), m_pDown(new QToolButton(this)) {
    m_pUp->setArrowType(Qt::UpArrow);
    m_pDown->setArrowType(Qt::DownArrow);
    m_pUp->setAutoRepeat(true);
    m_pDown->setAutoRepeat(true);
    m_pUp->setFocusPolicy(Qt::NoFocus);
    m_pDown->setFocusPolicy(Qt::NoFocus);
    // The buttons never take focus, so focus can only land on the control itself; it does so on a
    // click, and only with UDS_ARROWKEYS, so that keyPressEvent gets the arrow keys.
    setFocusPolicy((dwStyle & UDS_ARROWKEYS) != 0 ? Qt::ClickFocus : Qt::NoFocus);
    QObject::connect(m_pUp, &QToolButton::clicked, this, [this] { Step(+1); });
    QObject::connect(m_pDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CUpDownCtrl::SetRange32(int nLower, int nUpper) {
    m_nLower = nLower;
    m_nUpper = nUpper;
    // The position is pulled into the new range: with the position at 7, SetRange32(0, 5) leaves
    // it at 5.
    m_nPos = Clamp(m_nPos);
}

void CUpDownCtrl::GetRange32(int& nLower, int& nUpper) const {
    nLower = m_nLower;
    nUpper = m_nUpper;
}

int CUpDownCtrl::Clamp(int nPos) const {
    // std::clamp needs its low bound first, and the range may be reversed, as the default 100 to 0
    // is; clamp(150, 0, 100) gives 100.
    return std::clamp(nPos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
}

int CUpDownCtrl::SetPos(int nPos) {
    int nOld = m_nPos;
    m_nPos = Clamp(nPos);
    return nOld;
}

// Only the low 16 bits of the position survive the WORD cast: a position of 300 gives 0x0001012C.
DWORD CUpDownCtrl::GetPos() const { return static_cast<DWORD>(MAKELONG(static_cast<WORD>(m_nPos), 1)); }

void CUpDownCtrl::Step(int nDirection) {
    // "Up" moves towards the upper limit, whichever of the two numbers is larger.
    int nDelta = m_nUpper >= m_nLower ? nDirection : -nDirection;
    int nNew = m_nPos + nDelta;
    int nMin = std::min(m_nLower, m_nUpper);
    int nMax = std::max(m_nLower, m_nUpper);
    // With range 0 to 10 and position 10, an up step gives 11, which is past nMax; with UDS_WRAP
    // it becomes 0, and without it stays at 10.
    if (nNew < nMin || nNew > nMax) nNew = (m_dwStyle & UDS_WRAP) != 0 ? (nNew < nMin ? nMax : nMin) : m_nPos;
    if (nNew != m_nPos) {
        m_nPos = nNew;
        if (m_pfnNotify) m_pfnNotify(SB_THUMBPOSITION, m_nPos);
    }
    // SB_THUMBPOSITION goes out only when the position changed, but SB_ENDSCROLL goes out for
    // every press, including one that stops at a limit.
    if (m_pfnNotify) m_pfnNotify(SB_ENDSCROLL, m_nPos);
}

void CUpDownCtrl::keyPressEvent(QKeyEvent* pEvent) {
    if ((m_dwStyle & UDS_ARROWKEYS) != 0 && (pEvent->key() == Qt::Key_Up || pEvent->key() == Qt::Key_Down)) {
        Step(pEvent->key() == Qt::Key_Up ? +1 : -1);
        return;
    }
    QWidget::keyPressEvent(pEvent);
}

void CUpDownCtrl::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    int nHalf = height() / 2;
    m_pUp->setGeometry(0, 0, width(), nHalf);
    // The lower button takes the leftover pixel, so an odd height is fully covered: a height of 21
    // gives 10 and 11.
    m_pDown->setGeometry(0, nHalf, width(), height() - nHalf);
}
