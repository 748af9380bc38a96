#pragma once
// The Qt window behind a CDialog (used by Dialog.cpp only): menu bar on top, the client
// area with the controls below it, the dialog's own vertical scroll bar at the right.
// Keys, closing and posted messages are handed to the CDialog.

#include "platform/Types.h"

#include <QDialog>
#include <QEvent>

class CDialog;
class QMenuBar;
class QScrollBar;

class CDialogWindow : public QDialog {
public:
    CDialogWindow(CDialog* pOwner, QWidget* pParent);

    static QEvent::Type PostedMessageType();

    QWidget* Client() const { return m_pClient; }
    QMenuBar* MenuBar() const { return m_pMenuBar; }
    QScrollBar* VScrollBar() const { return m_pVScroll; }
    void SetMenuBar(QMenuBar* pMenuBar);
    // Sizes the window so that the client area gets this size.
    void SetClientSize(int cx, int cy, bool bFixed);
    void LayoutChildren();

    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void OnScrollAction(int nAction);
    void OnScrollReleased();

    CDialog* m_pOwner;
    QWidget* m_pClient;
    QMenuBar* m_pMenuBar = nullptr;
    QScrollBar* m_pVScroll;
};

// A message posted to the window, run on the window's thread.
class CPostedMessageEvent : public QEvent {
public:
    CPostedMessageEvent(UINT nMsg, WPARAM wParam, LPARAM lParam)
        : QEvent(CDialogWindow::PostedMessageType()), m_nMsg(nMsg), m_wParam(wParam), m_lParam(lParam) {}

    UINT m_nMsg;
    WPARAM m_wParam;
    LPARAM m_lParam;
};
