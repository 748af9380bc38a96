/*
 * Hosts a CDialog in a QDialog with three children: a client area that reports its resizes to the
 * owner, an optional menu bar on top, and a vertical scroll bar at the right that starts hidden.
 * LayoutChildren splits the window among them and runs after every window resize, a new menu bar
 * or a new client size. Escape, Return and Enter, the close box, accept and reject become
 * WM_COMMAND or WM_CLOSE sent to the owner. Events of the registered posted type go to the owner's
 * WindowProc, and scroll bar actions become SendScroll calls with SB_ codes.
 */
#include "platform/qt/DialogWindow.h"

#include "platform/ThreadSanitizer.h"
#include "platform/WindowMessages.h"
#include "platform/qt/Dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

// The client area reports its size changes to the dialog as WM_SIZE.
class CClientArea : public QWidget {
public:
    // The callback runs on every resize, after the base handling; the window's constructor passes
    // one that forwards the new size to the owner's SendSize.
    CClientArea(QWidget* pParent, std::function<void(int, int)> pfnResized)
        : QWidget(pParent), m_pfnResized(std::move(pfnResized)) {}

protected:
    void resizeEvent(QResizeEvent* pEvent) override {
        QWidget::resizeEvent(pEvent);
        m_pfnResized(pEvent->size().width(), pEvent->size().height());
    }

private:
    std::function<void(int, int)> m_pfnResized;
};

// Searches all descendants of the client, not only its direct children, and returns the first push
// button whose isDefault is set, or null when there is none.
QPushButton* DefaultButton(QWidget* pClient) {
    for (QPushButton* pButton : pClient->findChildren<QPushButton*>()) {
        if (pButton->isDefault()) return pButton;
    }
    return nullptr;
}

}  // namespace

// Both children are parented to the window, so Qt deletes them with it. The lambda captures pOwner
// and dereferences it on each client resize.
CDialogWindow::CDialogWindow(CDialog* pOwner, QWidget* pParent)
    : QDialog(pParent),
      m_pOwner(pOwner),
      m_pClient(new CClientArea(this, [pOwner](int cx, int cy) { pOwner->SendSize(cx, cy); })),
      m_pVScroll(new QScrollBar(Qt::Vertical, this)) {
    m_pVScroll->hide();
    QObject::connect(m_pVScroll, &QScrollBar::actionTriggered, this, [this](int nAction) { OnScrollAction(nAction); });
    QObject::connect(m_pVScroll, &QScrollBar::sliderReleased, this, [this] { OnScrollReleased(); });
}

// The type is registered once, on the first call, so every CPostedMessageEvent and event() compare
// against the same value.
QEvent::Type CDialogWindow::PostedMessageType() {
    static const QEvent::Type s_nType = static_cast<QEvent::Type>(QEvent::registerEventType());
    return s_nType;
}

void CDialogWindow::SetMenuBar(QMenuBar* pMenuBar) {
    m_pMenuBar = pMenuBar;
    LayoutChildren();
}

// The menu's height hint is added so that the client area, not the whole window, gets cx by cy.
// For example, cx 300 and cy 200 with a 24-pixel menu make a 300 by 224 window. bFixed also stops
// the user from resizing it.
void CDialogWindow::SetClientSize(int cx, int cy, bool bFixed) {
    int nMenu = m_pMenuBar != nullptr ? m_pMenuBar->sizeHint().height() : 0;
    if (bFixed) {
        setFixedSize(cx, cy + nMenu);
    } else {
        resize(cx, cy + nMenu);
    }
    LayoutChildren();
}

void CDialogWindow::LayoutChildren() {
    int nMenu = 0;
    if (m_pMenuBar != nullptr) {
        // A menu bar that wraps at this width can be several rows high. A non-positive answer
        // means it has no such height, so the size hint is used instead.
        nMenu = m_pMenuBar->heightForWidth(width());
        if (nMenu <= 0) nMenu = m_pMenuBar->sizeHint().height();
        m_pMenuBar->setGeometry(0, 0, width(), nMenu);
    }
    // isVisibleTo(this) is used rather than isVisible, so the bar keeps its room even while the
    // window itself is not shown yet.
    int nBar = m_pVScroll->isVisibleTo(this) ? m_pVScroll->sizeHint().width() : 0;
    int nHeight = std::max(0, height() - nMenu);
    if (nBar > 0) m_pVScroll->setGeometry(width() - nBar, nMenu, nBar, nHeight);
    // The client gets whatever is left. std::max keeps the sizes from going negative when the
    // window is narrower than the bar or shorter than the menu.
    m_pClient->setGeometry(0, nMenu, std::max(0, width() - nBar), nHeight);
}

// OK is routed as an IDOK click, so the dialog's message map decides whether and how the window
// closes.
void CDialogWindow::accept() { m_pOwner->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

void CDialogWindow::reject() { m_pOwner->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

bool CDialogWindow::event(QEvent* pEvent) {
    // The other half of the release in CDialog::QueueMessage: the poster's writes are seen here.
    TsanAcquire(pEvent);
    if (pEvent->type() == PostedMessageType()) {
        auto* pMsg = static_cast<CPostedMessageEvent*>(pEvent);
        m_pOwner->WindowProc(pMsg->m_nMsg, pMsg->m_wParam, pMsg->m_lParam);
        return true;
    }
    return QDialog::event(pEvent);
}

void CDialogWindow::keyPressEvent(QKeyEvent* pEvent) {
    // Keypad Enter carries KeypadModifier, so that modifier is masked off before checking that no
    // other modifier is held.
    bool bPlain = (pEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (bPlain && pEvent->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (bPlain && (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter)) {
        // A focused push button is the default one for the moment.
        auto* pFocus = qobject_cast<QPushButton*>(focusWidget());
        // A focused button wins, then the default button, and with neither, Enter becomes the OK
        // command. If the chosen button is disabled or hidden, the key is swallowed.
        QPushButton* pButton = pFocus != nullptr ? pFocus : DefaultButton(m_pClient);
        if (pButton == nullptr) {
            accept();
        } else if (pButton->isEnabled() && pButton->isVisible()) {
            pButton->click();
        }
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

void CDialogWindow::closeEvent(QCloseEvent* pEvent) {
    // The dialog decides: by default closing is the Cancel command.
    pEvent->ignore();
    m_pOwner->SendMessage(WM_CLOSE, 0, 0);
}

void CDialogWindow::resizeEvent(QResizeEvent* pEvent) {
    QDialog::resizeEvent(pEvent);
    LayoutChildren();
}

// Arrow clicks, page clicks and jumps to either end become line, page, top and bottom codes.
// Dragging the thumb becomes SB_THUMBTRACK with the slider's position. Any other action is
// dropped.
void CDialogWindow::OnScrollAction(int nAction) {
    UINT nCode;
    switch (nAction) {
        case QAbstractSlider::SliderSingleStepAdd:
            nCode = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            nCode = SB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            nCode = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            nCode = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            nCode = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            nCode = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            m_pOwner->SendScroll(SB_THUMBTRACK, m_pVScroll->sliderPosition(), nullptr);
            return;
        default:
            return;
    }
    // As on Windows the bar does not move by itself: the dialog sets its position.
    m_pVScroll->setSliderPosition(m_pOwner->GetScrollPos(SB_VERT));
    m_pOwner->SendScroll(nCode, 0, nullptr);
}

// Releasing the thumb ends the drag in two messages: first the final position, then SB_ENDSCROLL.
void CDialogWindow::OnScrollReleased() {
    m_pOwner->SendScroll(SB_THUMBPOSITION, m_pVScroll->sliderPosition(), nullptr);
    m_pOwner->SendScroll(SB_ENDSCROLL, 0, nullptr);
}
