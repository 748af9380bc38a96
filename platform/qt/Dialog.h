#pragma once
// The dialog base: a window built from a dialog template (controls, menu, font, size),
// run modally by DoModal or made modeless by Create. Commands, control notifications,
// posted messages, resizing and scrolling all go through WindowProc and the dialog's
// message map (platform/qt/MessageMap.h); what the map does not handle gets the Windows
// default: IDOK runs OnOK, IDCANCEL runs OnCancel, closing the window is IDCANCEL, and any
// other command goes on to the application's command routing (platform/qt/WinApp.h).
//
// Enter presses the focused or the default push button, or issues IDOK when there is
// none; Esc issues IDCANCEL. The window and its controls exist only between creation and
// the end of DoModal (or DestroyWindow); control pointers bound by DDX_Control are reset
// to null when the window goes.

#include "platform/CString.h"
#include "platform/DialogTemplate.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "platform/WindowMessages.h"
#include "platform/qt/MessageMap.h"

#include <QIcon>
#include <QWidget>

#include <functional>
#include <mutex>
#include <vector>

class CDataExchange;
class CDialogWindow;
class QDialog;
class QMenuBar;

class CDialog : public CWndTarget {
public:
    explicit CDialog(UINT nIDTemplate, CDialog* pParentWnd = nullptr);
    ~CDialog() override;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog; the result is what EndDialog was given, or -1 when the template
    // does not exist or the window already exists.
    virtual INT_PTR DoModal();
    // Creates the window without running it (modeless); OnInitDialog runs. FALSE when
    // the template does not exist or the window already exists.
    BOOL Create();
    void DestroyWindow();
    void EndDialog(int nResult);

    UINT GetTemplateId() const { return m_nIDTemplate; }
    // The dialog object is its window's handle while the window exists; posting to it
    // fails once the window is gone (the object itself must outlive every poster).
    HWND GetSafeHwnd() const { return m_pWindow != nullptr ? const_cast<CDialog*>(this) : nullptr; }
    QDialog* GetWindowWidget() const;
    QMenuBar* GetMenu() const;

    QWidget* GetDlgItem(int nId) const;
    // The control as the widget class it was made as, or null.
    template <class W>
    W* GetDlgItemAs(int nId) const {
        return dynamic_cast<W*>(GetDlgItem(nId));
    }
    void SetDlgItemText(int nId, const CString& szText);
    CString GetDlgItemText(int nId) const;
    void SetWindowText(const CString& szText);
    CString GetWindowText() const;
    void SetIcon(const QIcon& xIcon, BOOL bBigIcon);
    // The client area (below the menu, left of the scroll bar) and the whole window.
    void GetClientRect(CRect* pRect) const;
    void GetWindowRect(CRect* pRect) const;

    // The dialog's own vertical scroll bar, with the Windows meaning of range, page and
    // position; it shows while the range holds more than a page. Only SB_VERT exists.
    void SetScrollInfo(int nBar, int nMin, int nMax, UINT nPage, int nPos, BOOL bRedraw = TRUE);
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    int GetScrollPos(int nBar) const;
    // Moves the client area's contents (and the controls) by dx, dy pixels.
    void ScrollWindow(int dx, int dy);

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    BOOL PostMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Runs the message now, on the calling (the dialog's) thread.
    LRESULT SendMessage(UINT nMsg, WPARAM wParam = 0, LPARAM lParam = 0);

    // The handle's side of the window: its title, and a message run at once.
    CString GetTitle() const override { return GetWindowText(); }
    LRESULT HandleMessageNow(UINT nMsg, WPARAM wParam, LPARAM lParam) override {
        return SendMessage(nMsg, wParam, lParam);
    }

    // Called by DDX_Control: forget the bound pointer when the window goes.
    void RememberBinding(std::function<void()> pfnReset);

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual std::vector<MSGMAP_ENTRY> GetMessageMap() const;
    virtual LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam);
    // What happens to a message that the map does not handle.
    virtual LRESULT DefWindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam);

private:
    friend class CDialogWindow;

    BOOL CreateFromTemplate();
    BOOL QueueMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    const MSGMAP_ENTRY* FindEntry(UINT nMsg, WPARAM wParam, LPARAM lParam) const;
    void SendSize(int cx, int cy);
    void SendScroll(UINT nSBCode, int nPos, QWidget* pScrollBar);
    void SendControlNotify(int nId, int nCode, QWidget* pControl);
    void ConnectControls();

    UINT m_nIDTemplate;
    CDialog* m_pParentWnd;
    CDialogWindow* m_pWindow = nullptr;
    // The window as posting threads see it, guarded by m_xPostLock.
    std::mutex m_xPostLock;
    CDialogWindow* m_pPostTarget = nullptr;
    std::vector<MSGMAP_ENTRY> m_MessageMap;
    std::vector<std::function<void()>> m_Bindings;
    int m_nModalResult = -1;
    BOOL m_bEnded = FALSE;
    BOOL m_bModal = FALSE;
    int m_nScrollPos = 0;
    int m_nLastCx = -1;
    int m_nLastCy = -1;
};
