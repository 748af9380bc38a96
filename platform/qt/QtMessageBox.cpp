/*
 * Turns a message-box request into a modal QMessageBox and maps the button pressed back to its
 * Windows id. The handler gets the ids from the style and adds a Qt standard button for each id Qt
 * knows, or an accept-role button for any other id. It then relabels every button with the Windows
 * text and records its pointer with its id, so the clicked button can be looked up after exec.
 * Before an application exists, or off its thread, the request goes to the default handler.
 */
#include "platform/qt/QtMessageBox.h"

#include "platform/qt/Dialog.h"
#include "platform/qt/QtText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <utility>
#include <vector>

namespace {

// Only the icon bits of the style choose the icon; any value not listed, including none, gives no
// icon.
QMessageBox::Icon IconOf(UINT nType) {
    switch (nType & MB_ICONMASK) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// NoButton is the handler's cue to add a custom button for that id.
QMessageBox::StandardButton StandardButtonOf(int nId) {
    switch (nId) {
        case IDOK:
            return QMessageBox::Ok;
        case IDCANCEL:
            return QMessageBox::Cancel;
        case IDABORT:
            return QMessageBox::Abort;
        case IDRETRY:
            return QMessageBox::Retry;
        case IDIGNORE:
            return QMessageBox::Ignore;
        case IDYES:
            return QMessageBox::Yes;
        case IDNO:
            return QMessageBox::No;
        case IDHELP:
            return QMessageBox::Help;
        default:
            return QMessageBox::NoButton;
    }
}

// Prefers the widget of a CDialog owner. A null owner, or one that is no CDialog (the dynamic_cast
// gives null), falls back to the active modal widget and then the active window. It may still be
// null, which leaves the box without a parent.
QWidget* OwnerWidget(HWND hOwner) {
    auto* pDialog = dynamic_cast<CDialog*>(hOwner);
    QWidget* pOwner = pDialog != nullptr ? pDialog->GetWindowWidget() : nullptr;
    if (pOwner == nullptr) pOwner = QApplication::activeModalWidget();
    if (pOwner == nullptr) pOwner = QApplication::activeWindow();
    return pOwner;
}

}  // namespace

void InstallQtMessageBoxHandler() { SetMessageBoxHandler(QtMessageBoxHandler); }

int QtMessageBoxHandler(const CMessageBoxRequest& xRequest) {
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread())
        return DefaultMessageBoxHandler(xRequest);

    int anIds[4] = {};
    int nCount = GetMessageBoxButtons(xRequest.nType, anIds);
    // A style that yields no buttons shows no box and answers 0.
    if (nCount == 0) return 0;

    QMessageBox xBox(IconOf(xRequest.nType), ToQString(xRequest.szCaption), ToQString(xRequest.szText),
                     QMessageBox::NoButton, OwnerWidget(xRequest.hOwner));
    // Plain text, so markup-like characters in the message show as written.
    xBox.setTextFormat(Qt::PlainText);
    std::vector<std::pair<QAbstractButton*, int>> xButtons;
    QAbstractButton* pCancel = nullptr;
    for (int i = 0; i < nCount; ++i) {
        QMessageBox::StandardButton nStandard = StandardButtonOf(anIds[i]);
        QPushButton* pButton =
            nStandard != QMessageBox::NoButton
                ? xBox.addButton(nStandard)
                : xBox.addButton(ToQString(GetMessageBoxButtonText(anIds[i])), QMessageBox::AcceptRole);
        // The Windows texts, whatever language Qt speaks.
        pButton->setText(ToQString(GetMessageBoxButtonText(anIds[i])));
        // These pairs are the only way back from Qt's button pointer to the Windows id once exec
        // returns.
        xButtons.emplace_back(pButton, anIds[i]);
        if (anIds[i] == IDCANCEL) pCancel = pButton;
        if (anIds[i] == GetMessageBoxDefaultId(xRequest.nType)) xBox.setDefaultButton(pButton);
    }
    // Without a Cancel button, Qt chooses what Esc does.
    if (pCancel != nullptr) xBox.setEscapeButton(pCancel);

    xBox.exec();
    QAbstractButton* pClicked = xBox.clickedButton();
    for (const auto& xButton : xButtons) {
        if (xButton.first == pClicked) return xButton.second;
    }
    // Closed without a button (the window system took it away): what Esc would answer.
    return pCancel != nullptr ? IDCANCEL : GetMessageBoxDefaultId(xRequest.nType);
}
