/*
 * Builds a CDialogWindow from a template in CreateFromTemplate and turns each control's Qt signals
 * into Windows-style notifications. Those notifications, menu commands, sizes and scrolls all pass
 * through WindowProc, which searches m_MessageMap and falls back to DefWindowProc. DoModal and
 * Create both create the window and then call OnInitDialog. DestroyWindow undoes creation in
 * order: it stops posts, resets DDX_Control bindings, clears the map, and deletes the window. The
 * only state other threads touch is m_pPostTarget, guarded by m_xPostLock.
 */
#include "platform/qt/Dialog.h"

#include "platform/ThreadSanitizer.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/DialogControls.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/DialogWindow.h"
#include "platform/qt/MenuBar.h"
#include "platform/qt/UpDownCtrl.h"
#include "platform/qt/WinApp.h"
#include "platform/qt/WindowText.h"
#include "res/Resources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

namespace {

// For WS_SYSMENU | WS_THICKFRAME the result is Qt::Window with a title, a system menu and a close
// button, and no fixed-size hint.
Qt::WindowFlags WindowFlagsForStyle(DWORD dwStyle) {
    // A window with a sizing border or a minimise box is an application window to the window
    // manager; a dialog frame is a fixed-size dialog, to which window managers give fewer
    // buttons. Each button is asked for by itself, so Qt adds none that the style lacks. (Some
    // window managers draw all their buttons on every window; the fixed size still keeps them
    // from resizing or maximising a dialog.)
    bool bAppWindow = (dwStyle & (WS_THICKFRAME | WS_MINIMIZEBOX)) != 0;
    Qt::WindowFlags nFlags = (bAppWindow ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if ((dwStyle & WS_SYSMENU) != 0) nFlags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((dwStyle & WS_MINIMIZEBOX) != 0) nFlags |= Qt::WindowMinimizeButtonHint;
    if ((dwStyle & WS_MAXIMIZEBOX) != 0) nFlags |= Qt::WindowMaximizeButtonHint;
    if ((dwStyle & WS_THICKFRAME) == 0) nFlags |= Qt::MSWindowsFixedSizeDialogHint;
    return nFlags;
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CDialog* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() { DestroyWindow(); }

QDialog* CDialog::GetWindowWidget() const { return m_pWindow; }

QMenuBar* CDialog::GetMenu() const { return m_pWindow != nullptr ? m_pWindow->MenuBar() : nullptr; }

BOOL CDialog::CreateFromTemplate() {
    const DLG_TEMPLATE* pTemplate = FindDialogTemplate(m_nIDTemplate);
    if (pTemplate == nullptr || m_pWindow != nullptr) return FALSE;

    // Without a parent the dialog belongs to the window that is active, as on Windows.
    QWidget* pParent = m_pParentWnd != nullptr ? m_pParentWnd->m_pWindow : nullptr;
    if (pParent == nullptr) pParent = QApplication::activeModalWidget();
    if (pParent == nullptr) pParent = QApplication::activeWindow();

    m_pWindow = new CDialogWindow(this, pParent);
    // The window is named by its template id, as each control is named by its own id.
    m_pWindow->setObjectName(QString::number(m_nIDTemplate));
    QFont xFont = DialogFont(pTemplate->szFaceName, pTemplate->wPointSize);
    m_pWindow->setFont(xFont);
    // Dialog units come from the template's font, so the control rectangles and the client size
    // follow that font.
    CDialogUnits xUnits(xFont);

    m_pWindow->setWindowFlags(WindowFlagsForStyle(pTemplate->dwStyle));
    bool bSizable = (pTemplate->dwStyle & WS_THICKFRAME) != 0;
    ::SetWindowText(m_pWindow, CString(pTemplate->szCaption));

    if (pTemplate->nMenuId != 0) {
        const MENU_TEMPLATE* pMenu = FindMenuTemplate(pTemplate->nMenuId);
        if (pMenu != nullptr) {
            m_pWindow->SetMenuBar(
                CreateMenuBar(*pMenu, m_pWindow, [this](UINT nId) { SendMessage(WM_COMMAND, MAKEWPARAM(nId, 0), 0); }));
        }
    }
    CreateDialogControls(*pTemplate, m_pWindow->Client(), xUnits);

    // The map is fetched on each creation because DestroyWindow clears it; GetMessageMap is
    // virtual, so this is the derived dialog's map.
    m_MessageMap = GetMessageMap();
    m_nScrollPos = 0;
    // Resetting these lets one dialog object be run again; -1 makes the first SendSize always
    // send.
    m_nLastCx = m_nLastCy = -1;
    m_nModalResult = -1;
    m_bEnded = FALSE;
    {
        std::lock_guard<std::mutex> xGuard(m_xPostLock);
        m_pPostTarget = m_pWindow;
    }
    // This follows the control creation and the map setup, because a connected signal dispatches
    // through WindowProc right away.
    ConnectControls();
    // The last argument fixes the size when the template has no sizing border.
    m_pWindow->SetClientSize(xUnits.ToPixelsX(pTemplate->cx), xUnits.ToPixelsY(pTemplate->cy), !bSizable);
    // The first WM_SIZE comes before OnInitDialog, as on Windows; showing the window at
    // that size sends no second one.
    QSize xClient = m_pWindow->Client()->size();
    SendSize(xClient.width(), xClient.height());
    return TRUE;
}

void CDialog::ConnectControls() {
    QWidget* pClient = m_pWindow->Client();
    // Only direct children whose name is a number are connected; the up-down control is tried
    // last, so a widget that is also one of the Qt kinds above is connected as that kind.
    for (QWidget* pWidget : pClient->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        bool bOk = false;
        int nId = pWidget->objectName().toInt(&bOk);
        if (!bOk) continue;
        if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget)) {
            QObject::connect(pButton, &QAbstractButton::clicked, m_pWindow,
                             [this, nId, pButton] { SendControlNotify(nId, BN_CLICKED, pButton); });
        } else if (auto* pCombo = qobject_cast<QComboBox*>(pWidget)) {
            // activated fires only when the user picks an entry, and textEdited only on typing, so
            // setting a selection or text from code sends nothing.
            QObject::connect(pCombo, &QComboBox::activated, m_pWindow,
                             [this, nId, pCombo](int) { SendControlNotify(nId, CBN_SELCHANGE, pCombo); });
            if (pCombo->lineEdit() != nullptr) {
                QObject::connect(
                    pCombo->lineEdit(), &QLineEdit::textEdited, m_pWindow,
                    [this, nId, pCombo](const QString&) { SendControlNotify(nId, CBN_EDITCHANGE, pCombo); });
            }
        } else if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget)) {
            // textChanged also fires when code sets the text, as DDX_Text does when it fills the
            // field, so both notifications arrive then too.
            QObject::connect(pEdit, &QLineEdit::textChanged, m_pWindow, [this, nId, pEdit](const QString&) {
                SendControlNotify(nId, EN_UPDATE, pEdit);
                SendControlNotify(nId, EN_CHANGE, pEdit);
            });
        } else if (auto* pTree = qobject_cast<QTreeWidget*>(pWidget)) {
            // Qt cannot refuse a change of the current item, so the "changing" result is not used.
            QObject::connect(pTree, &QTreeWidget::currentItemChanged, m_pWindow,
                             [this, nId, pTree](QTreeWidgetItem*, QTreeWidgetItem*) {
                                 SendControlNotify(nId, TVN_SELCHANGING, pTree);
                                 SendControlNotify(nId, TVN_SELCHANGED, pTree);
                             });
        } else if (auto* pUpDown = dynamic_cast<CUpDownCtrl*>(pWidget)) {
            // The up-down control reports through SendScroll, passing itself as the bar.
            pUpDown->SetNotify([this, pUpDown](UINT nCode, int nPos) { SendScroll(nCode, nPos, pUpDown); });
        }
    }
}

void CDialog::SendControlNotify(int nId, int nCode, QWidget* pControl) {
    if (nCode == TVN_SELCHANGING || nCode == TVN_SELCHANGED) {
        // The header lives on the stack, so a handler may use the pointer only during this call.
        NMHDR xHdr{GetSafeHwnd(), static_cast<UINT_PTR>(nId), nCode};
        WindowProc(WM_NOTIFY, static_cast<WPARAM>(nId), reinterpret_cast<LPARAM>(&xHdr));
        return;
    }
    // Every other code goes out as WM_COMMAND, with the control passed in lParam.
    WindowProc(WM_COMMAND, MAKEWPARAM(nId, nCode), reinterpret_cast<LPARAM>(pControl));
}

void CDialog::SendSize(int cx, int cy) {
    // An unchanged size sends nothing, so showing the window at its creation size produces no
    // second WM_SIZE.
    if (cx == m_nLastCx && cy == m_nLastCy) return;
    m_nLastCx = cx;
    m_nLastCy = cy;
    UINT nType = SIZE_RESTORED;
    if (m_pWindow != nullptr && m_pWindow->isMinimized()) nType = SIZE_MINIMIZED;
    // Maximised is tested last, so it wins if both states are reported.
    if (m_pWindow != nullptr && m_pWindow->isMaximized()) nType = SIZE_MAXIMIZED;
    WindowProc(WM_SIZE, nType, MAKELPARAM(cx, cy));
}

void CDialog::SendScroll(UINT nSBCode, int nPos, QWidget* pScrollBar) {
    // A null pScrollBar stands for the dialog's own bar.
    WindowProc(WM_VSCROLL, MAKEWPARAM(nSBCode, nPos), reinterpret_cast<LPARAM>(pScrollBar));
    // The dialog's own bar shows the position the dialog set, not where it was dragged.
    if (pScrollBar == nullptr && nSBCode != SB_THUMBTRACK && m_pWindow != nullptr) {
        // The blocker keeps the bar from reporting this change as another scroll; SB_THUMBTRACK is
        // skipped so the thumb is not pulled back while it is dragged.
        QSignalBlocker xBlock(m_pWindow->VScrollBar());
        m_pWindow->VScrollBar()->setValue(m_nScrollPos);
    }
}

INT_PTR CDialog::DoModal() {
    if (!CreateFromTemplate()) return -1;
    // m_bModal is set before OnInitDialog, so an EndDialog there uses done() and exec is then
    // skipped.
    m_bModal = TRUE;
    OnInitDialog();
    if (!m_bEnded && m_pWindow != nullptr) m_pWindow->exec();
    // If exec returns without EndDialog, the result stays at the -1 set at creation.
    INT_PTR nResult = m_nModalResult;
    m_bModal = FALSE;
    // The window is always destroyed after the run, so any bound control pointers are null once
    // DoModal returns.
    DestroyWindow();
    return nResult;
}

BOOL CDialog::Create() {
    if (!CreateFromTemplate()) return FALSE;
    // Its return value is not used here.
    OnInitDialog();
    return TRUE;
}

void CDialog::DestroyWindow() {
    if (m_pWindow == nullptr) return;
    // After this no post reaches the window; the events already queued die with it.
    {
        std::lock_guard<std::mutex> xGuard(m_xPostLock);
        m_pPostTarget = nullptr;
    }
    // The resets run before the delete, so no bound pointer refers to a deleted control.
    for (auto& pfnReset : m_Bindings) pfnReset();
    m_Bindings.clear();
    // Any message that reaches WindowProc from here on, including during the window's deletion,
    // gets only the defaults.
    m_MessageMap.clear();
    CDialogWindow* pWindow = m_pWindow;
    // m_pWindow is cleared before the delete, so GetSafeHwnd returns null during it and a nested
    // DestroyWindow returns at once.
    m_pWindow = nullptr;
    delete pWindow;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bEnded = TRUE;
    // Without a window, the result is still recorded, and DoModal then skips exec.
    if (m_pWindow == nullptr) return;
    if (m_bModal) {
        m_pWindow->done(nResult);
    } else {
        // A modeless window is only hidden; it lives on until DestroyWindow.
        m_pWindow->hide();
    }
}

QWidget* CDialog::GetDlgItem(int nId) const {
    if (m_pWindow == nullptr) return nullptr;
    // Controls are found by their numeric name among the client's direct children; the result is
    // null when there is no such control.
    return m_pWindow->Client()->findChild<QWidget*>(QString::number(nId), Qt::FindDirectChildrenOnly);
}

void CDialog::SetDlgItemText(int nId, const CString& szText) { ::SetWindowText(GetDlgItem(nId), szText); }

CString CDialog::GetDlgItemText(int nId) const { return ::GetWindowText(GetDlgItem(nId)); }

void CDialog::SetWindowText(const CString& szText) { ::SetWindowText(m_pWindow, szText); }

CString CDialog::GetWindowText() const { return ::GetWindowText(m_pWindow); }

void CDialog::SetIcon(const QIcon& xIcon, BOOL /*bBigIcon*/) {
    // Qt keeps one icon with all its sizes for both uses.
    if (m_pWindow != nullptr) m_pWindow->setWindowIcon(xIcon);
}

void CDialog::GetClientRect(CRect* pRect) const {
    if (pRect == nullptr) return;
    *pRect = CRect();
    if (m_pWindow == nullptr) return;
    QSize xSize = m_pWindow->Client()->size();
    *pRect = CRect(0, 0, xSize.width(), xSize.height());
}

void CDialog::GetWindowRect(CRect* pRect) const {
    if (pRect == nullptr) return;
    *pRect = CRect();
    if (m_pWindow == nullptr) return;
    QRect xRect = m_pWindow->frameGeometry();
    *pRect = CRect(xRect.left(), xRect.top(), xRect.left() + xRect.width(), xRect.top() + xRect.height());
}

void CDialog::SetScrollInfo(int nBar, int nMin, int nMax, UINT nPage, int nPos, BOOL /*bRedraw*/) {
    if (nBar != SB_VERT || m_pWindow == nullptr) return;
    QScrollBar* pBar = m_pWindow->VScrollBar();
    int nPageSize = static_cast<int>(nPage);
    // The thumb reaches at most nMax - nPage + 1; the bar shows while there is room to move.
    int nTop = std::max(nMin, nMax - std::max(nPageSize - 1, 0));
    m_nScrollPos = std::clamp(nPos, nMin, nTop);
    bool bShow = nMax > nMin && nPageSize <= nMax - nMin;
    {
        QSignalBlocker xBlock(pBar);
        pBar->setRange(nMin, nTop);
        // The page step is at least 1, even when nPage is 0.
        pBar->setPageStep(std::max(nPageSize, 1));
        pBar->setValue(m_nScrollPos);
    }
    // The layout is redone only when the bar's visibility changes.
    if (bShow != pBar->isVisibleTo(m_pWindow)) {
        pBar->setVisible(bShow);
        m_pWindow->LayoutChildren();
    }
}

int CDialog::SetScrollPos(int nBar, int nPos, BOOL /*bRedraw*/) {
    int nOld = m_nScrollPos;
    if (nBar != SB_VERT || m_pWindow == nullptr) return nOld;
    QScrollBar* pBar = m_pWindow->VScrollBar();
    // The position is clamped to the range set by the last SetScrollInfo.
    m_nScrollPos = std::clamp(nPos, pBar->minimum(), pBar->maximum());
    QSignalBlocker xBlock(pBar);
    pBar->setValue(m_nScrollPos);
    return nOld;
}

int CDialog::GetScrollPos(int nBar) const { return nBar == SB_VERT ? m_nScrollPos : 0; }

void CDialog::ScrollWindow(int dx, int dy) {
    if (m_pWindow != nullptr) m_pWindow->Client()->scroll(dx, dy);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange xDX(this, bSaveAndValidate);
    DoDataExchange(&xDX);
    return xDX.m_bFail ? FALSE : TRUE;
}

BOOL CDialog::PostMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) { return QueueMessage(nMsg, wParam, lParam); }

BOOL CDialog::QueueMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> xGuard(m_xPostLock);
    // Before creation and after DestroyWindow, posting fails.
    if (m_pPostTarget == nullptr) return FALSE;
    auto* pEvent = new CPostedMessageEvent(nMsg, wParam, lParam);
    // Qt's queue orders what this thread wrote before the post with what the window's thread
    // reads after the delivery; ThreadSanitizer cannot see Qt's lock, so it is told.
    TsanRelease(pEvent);
    // The lock is held through the post, so DestroyWindow cannot clear the target between the
    // check and the post.
    QCoreApplication::postEvent(m_pPostTarget, pEvent);
    return TRUE;
}

LRESULT CDialog::SendMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) { return WindowProc(nMsg, wParam, lParam); }

void CDialog::RememberBinding(std::function<void()> pfnReset) { m_Bindings.push_back(std::move(pfnReset)); }

BOOL CDialog::OnInitDialog() {
    // Filling the controls from the members is the default initialisation.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // A failed validation leaves the dialog open for a correction.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

std::vector<MSGMAP_ENTRY> CDialog::GetMessageMap() const { return {}; }

const MSGMAP_ENTRY* CDialog::FindEntry(UINT nMsg, WPARAM wParam, LPARAM lParam) const {
    for (const MSGMAP_ENTRY& xEntry : m_MessageMap) {
        // WM_COMMAND matches by id and code, WM_NOTIFY by the header's id and code, and any other
        // message by the message alone; the first matching entry wins.
        if (xEntry.nMessage != nMsg) continue;
        if (nMsg == WM_COMMAND) {
            if (xEntry.nId == static_cast<int>(LOWORD(wParam)) && xEntry.nCode == static_cast<int>(HIWORD(wParam)))
                return &xEntry;
        } else if (nMsg == WM_NOTIFY) {
            const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
            if (pHdr != nullptr && xEntry.nId == static_cast<int>(pHdr->idFrom) && xEntry.nCode == pHdr->code)
                return &xEntry;
        } else {
            return &xEntry;
        }
    }
    return nullptr;
}

LRESULT CDialog::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    const MSGMAP_ENTRY* pEntry = FindEntry(nMsg, wParam, lParam);
    if (pEntry != nullptr) {
        // The handler may end the dialog and so clear the map: call a copy.
        MSGMAP_HANDLER pfnHandler = pEntry->pfnHandler;
        return pfnHandler(this, wParam, lParam);
    }
    return DefWindowProc(nMsg, wParam, lParam);
}

LRESULT CDialog::DefWindowProc(UINT nMsg, WPARAM wParam, LPARAM /*lParam*/) {
    switch (nMsg) {
        case WM_COMMAND:
            // Only clicks are acted on; any other command code, such as EN_CHANGE, ends here with
            // 0.
            if (HIWORD(wParam) != BN_CLICKED) return 0;
            if (LOWORD(wParam) == IDOK) {
                OnOK();
            } else if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
            } else if (AfxGetApp() != nullptr) {
                // As in the framework, a command that no window handles goes on to the application.
                AfxGetApp()->OnCmdMsg(LOWORD(wParam));
            }
            return 0;
        case WM_CLOSE:
            // Closing re-enters WindowProc as an IDCANCEL click, so a mapped IDCANCEL handler runs
            // before the default OnCancel.
            return WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        default:
            return 0;
    }
}
