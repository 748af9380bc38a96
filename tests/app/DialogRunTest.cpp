// Running dialogs: the message map, keys and closing, posted messages, scrolling.
#include "platform/qt/DataExchange.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/MenuBar.h"
#include "platform/qt/UpDownCtrl.h"
#include "res/Resource.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// sendEvent delivers the press synchronously, so the target's handlers have run before this
// returns; no key release is sent.
void PressKey(QWidget* pTarget, int nKey) {
    QKeyEvent xPress(QEvent::KeyPress, nKey, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &xPress);
}

// Runs pfn once the modal loop is going.
void WhenRunning(std::function<void()> pfn) { QTimer::singleShot(0, std::move(pfn)); }

// Records each handler call as a string in m_Log, so tests can compare the exact order in which
// the message map dispatched them.
class CMainTestDlg : public CDialog {
public:
    CMainTestDlg() : CDialog(IDD_ADDRTREE_DIALOG) {}

    std::vector<std::string> m_Log;
    // Set by DDX_Control while the dialog is created; the first test expects both pointers back at
    // nullptr after DestroyWindow.
    QTreeWidget* m_Tree = nullptr;
    QComboBox* m_ComboPortSpeed = nullptr;

    // Does not call the base, so IDOK never closes this dialog; the key test relies on the window
    // staying visible after Enter.
    void OnOK() override { m_Log.push_back("OnOK"); }
    // Calls the base so that Esc or IDCANCEL really ends DoModal with IDCANCEL.
    void OnCancel() override {
        m_Log.push_back("OnCancel");
        CDialog::OnCancel();
    }

protected:
    BOOL OnInitDialog() override {
        m_Log.push_back("OnInitDialog");
        return CDialog::OnInitDialog();
    }
    // The base exchange runs first; the two controls are then bound by their resource ids.
    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_ADDRTREE, m_Tree);
        DDX_Control(pDX, IDC_COMBO_PORTSPEED, m_ComboPortSpeed);
    }
    // ID_FILE_OPENTREE and IDC_CMD_FILEOPEN both route to OnFileOpen; IDC_BTN_SEND has no entry,
    // so its click must log nothing.
    std::vector<MSGMAP_ENTRY> GetMessageMap() const override {
        return {MapCommand(IDC_BTN_COMOPEN, &CMainTestDlg::OnComOpen),
                MapCommand(ID_FILE_OPENTREE, &CMainTestDlg::OnFileOpen),
                MapCommand(IDC_CMD_FILEOPEN, &CMainTestDlg::OnFileOpen),
                MapCommand(IDC_CMD_ENABLECONTROLS, &CMainTestDlg::OnEnableControls),
                MapNotify(CBN_SELCHANGE, IDC_COMBO_PORTSPEED, &CMainTestDlg::OnSpeedChange),
                MapNotify(TVN_SELCHANGED, IDC_ADDRTREE, &CMainTestDlg::OnTreeSelChanged),
                MapSize(&CMainTestDlg::OnSize),
                MapVScroll(&CMainTestDlg::OnVScroll)};
    }

private:
    void OnComOpen() { m_Log.push_back("OnComOpen"); }
    void OnFileOpen() { m_Log.push_back("OnFileOpen"); }
    void OnEnableControls() { m_Log.push_back("OnEnableControls"); }
    // Reads the index when the notification arrives, so the log shows the selection the user made,
    // 1 in the first test.
    void OnSpeedChange() { m_Log.push_back("OnSpeedChange " + std::to_string(m_ComboPortSpeed->currentIndex())); }
    // Logs the sender's id from the header, then reports the notification as handled with a zero
    // result.
    void OnTreeSelChanged(NMHDR* pHdr, LRESULT* pResult) {
        m_Log.push_back("OnTreeSelChanged " + std::to_string(pHdr->idFrom));
        *pResult = 0;
    }
    void OnSize(UINT nType, int cx, int cy) {
        m_Log.push_back("OnSize " + std::to_string(nType) + " " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    // A null scroll-bar widget means the dialog's own bar sent it, not a child control.
    void OnVScroll(UINT nSBCode, UINT, QWidget* pScrollBar) {
        m_Log.push_back("OnVScroll " + std::to_string(nSBCode) + (pScrollBar == nullptr ? " own" : " control"));
    }
};

TEST(DialogRun, MessageMapRoutesClicksMenusNotificationsAndPostedCommands) {
    CMainTestDlg xDlg;
    ASSERT_TRUE(xDlg.Create());
    ASSERT_NE(xDlg.m_Tree, nullptr);
    ASSERT_NE(xDlg.m_ComboPortSpeed, nullptr);
    CRect rcClient;
    xDlg.GetClientRect(&rcClient);
    // The first WM_SIZE comes with the template's size, before OnInitDialog.
    ASSERT_GE(xDlg.m_Log.size(), 2u);
    // The first entry must be an OnSize with type 0 and exactly the client size read above, and it
    // must precede OnInitDialog.
    EXPECT_EQ(xDlg.m_Log[0], "OnSize 0 " + std::to_string(rcClient.Width()) + "x" + std::to_string(rcClient.Height()));
    EXPECT_EQ(xDlg.m_Log[1], "OnInitDialog");
    xDlg.m_Log.clear();

    xDlg.GetDlgItemAs<QPushButton>(IDC_BTN_COMOPEN)->click();
    xDlg.GetDlgItemAs<QPushButton>(IDC_BTN_SEND)->click();  // not in the map: nothing
    FindMenuItem(xDlg.GetMenu(), ID_FILE_OPENTREE)->trigger();
    xDlg.m_ComboPortSpeed->addItems({QStringLiteral("19200 b/s"), QStringLiteral("38400 b/s")});
    // Only the activated signal below counts as a user choice, so both setCurrentIndex calls stay
    // silent.
    xDlg.m_ComboPortSpeed->setCurrentIndex(0);  // set by the program: no notification
    xDlg.m_ComboPortSpeed->setCurrentIndex(1);
    emit xDlg.m_ComboPortSpeed->activated(1);  // chosen by the user
    xDlg.m_Tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Group Addresses")}));
    xDlg.m_Tree->setCurrentItem(xDlg.m_Tree->topLevelItem(0));
    // MAKEWPARAM puts BN_CLICKED in the high word; the next post uses a zero high word, and both
    // must route as commands.
    EXPECT_TRUE(xDlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_CMD_ENABLECONTROLS, BN_CLICKED), 0));
    EXPECT_TRUE(xDlg.PostMessage(WM_COMMAND, IDC_CMD_FILEOPEN, 0));
    EXPECT_EQ(xDlg.m_Log.size(), 4u);  // posted ones wait for the event loop
    // Delivers the two posted commands in posting order, appending OnEnableControls and then
    // OnFileOpen.
    QCoreApplication::sendPostedEvents();

    std::vector<std::string> xWant = {"OnComOpen",        "OnFileOpen", "OnSpeedChange 1", "OnTreeSelChanged 1001",
                                      "OnEnableControls", "OnFileOpen"};
    // The sizes of the first showing are not part of this check.
    std::vector<std::string> xGot;
    // rfind with position 0 is a prefix test, dropping every OnSize entry whatever its count.
    for (const std::string& sz : xDlg.m_Log) {
        if (sz.rfind("OnSize", 0) != 0) xGot.push_back(sz);
    }
    EXPECT_EQ(xGot, xWant);

    xDlg.DestroyWindow();
    EXPECT_EQ(xDlg.m_Tree, nullptr);
    EXPECT_EQ(xDlg.m_ComboPortSpeed, nullptr);
    // With the window destroyed, posting fails instead of queuing.
    EXPECT_FALSE(xDlg.PostMessage(WM_COMMAND, IDC_CMD_FILEOPEN, 0));
}

// Enter with no default button is IDOK, which this dialog ignores; Esc is IDCANCEL.
TEST(DialogRun, EnterIssuesOkAndEscCancels) {
    CMainTestDlg xDlg;
    WhenRunning([&] {
        QWidget* pEdit = xDlg.GetDlgItem(IDC_EDIT_IP);
        pEdit->setFocus();
        PressKey(pEdit, Qt::Key_Return);
        // Key_Enter on the tree behaves like Key_Return on the edit: each yields one OnOK.
        PressKey(xDlg.GetDlgItem(IDC_ADDRTREE), Qt::Key_Enter);
        EXPECT_TRUE(xDlg.GetWindowWidget()->isVisible());
        PressKey(pEdit, Qt::Key_Escape);
    });
    EXPECT_EQ(xDlg.DoModal(), IDCANCEL);
    std::vector<std::string> xGot;
    for (const std::string& sz : xDlg.m_Log) {
        // Keeps only handler entries, skipping OnSize lines, whose number depends on how the
        // window is shown.
        if (sz.rfind("On", 0) == 0 && sz.rfind("OnSize", 0) != 0) xGot.push_back(sz);
    }
    EXPECT_EQ(xGot, (std::vector<std::string>{"OnInitDialog", "OnOK", "OnOK", "OnCancel"}));
}

TEST(DialogRun, DefaultButtonAndCloseBox) {
    {
        // Dialog 137 has OK as its default button: Enter in a field ends it with IDOK.
        CDialog xDlg(IDD_ADDR_DIALOG);
        WhenRunning([&] { PressKey(xDlg.GetDlgItem(IDC_EDIT_NAME), Qt::Key_Return); });
        EXPECT_EQ(xDlg.DoModal(), IDOK);
    }
    {
        CDialog xDlg(IDD_ADDR_DIALOG);
        // Closing the window through its close box ends DoModal with IDCANCEL, the same as Esc.
        WhenRunning([&] { xDlg.GetWindowWidget()->close(); });
        EXPECT_EQ(xDlg.DoModal(), IDCANCEL);
    }
    {
        // EndDialog inside OnInitDialog ends the dialog before it runs.
        class CQuickDlg : public CDialog {
        public:
            CQuickDlg() : CDialog(IDD_ABOUTBOX) {}
            BOOL OnInitDialog() override {
                CDialog::OnInitDialog();
                // Ending during OnInitDialog makes DoModal return this code without ever running
                // its loop.
                EndDialog(7);
                return TRUE;
            }
        } xDlg;
        EXPECT_EQ(xDlg.DoModal(), 7);
    }
}

// A worker thread started in OnInitDialog posts five user messages; the handler checks their order
// and thread, and ends the dialog on the last.
class CUploadTestDlg : public CDialog {
public:
    CUploadTestDlg() : CDialog(IDD_FIRMWARE_DIALOG) {}
    ~CUploadTestDlg() override {
        // A std::thread that is still joinable when destroyed calls std::terminate, so the worker
        // is joined here.
        if (m_xWorker.joinable()) m_xWorker.join();
    }

    std::vector<WPARAM> m_Received;
    bool m_bAllOnGuiThread = true;
    HWND m_hWndSeen = nullptr;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_hWndSeen = GetSafeHwnd();
        HWND hWnd = GetSafeHwnd();
        // Captures only the handle, by value; the worker never touches the dialog object itself.
        // The fifth message carries lParam 1 as the end marker.
        m_xWorker = std::thread([hWnd] {
            for (WPARAM n = 0; n < 5; ++n) ::PostMessage(hWnd, WM_USER + 34, n, n == 4 ? 1 : 0);
        });
        return TRUE;
    }
    std::vector<MSGMAP_ENTRY> GetMessageMap() const override {
        return {MapMessage(WM_USER + 34, &CUploadTestDlg::OnUploadMsg)};
    }

private:
    LRESULT OnUploadMsg(WPARAM wParam, LPARAM lParam) {
        // Stays true only if every delivery ran on the application's thread, not the worker's.
        m_bAllOnGuiThread = m_bAllOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        m_Received.push_back(wParam);
        // Ends the modal loop after the fifth message, so DoModal returns IDOK once all five have
        // arrived.
        if (lParam == 1) EndDialog(IDOK);
        return 0;
    }

    std::thread m_xWorker;
};

TEST(DialogRun, PostedMessagesArriveInOrderOnTheGuiThread) {
    CUploadTestDlg xDlg;
    EXPECT_EQ(xDlg.DoModal(), IDOK);
    EXPECT_TRUE(xDlg.m_bAllOnGuiThread);
    EXPECT_EQ(xDlg.m_Received, (std::vector<WPARAM>{0, 1, 2, 3, 4}));
    // The window is gone: its handle takes no more messages.
    EXPECT_EQ(xDlg.GetSafeHwnd(), nullptr);
    // The handle saved during OnInitDialog is stale now; posting to it, or to null, must fail.
    EXPECT_FALSE(PostMessage(xDlg.m_hWndSeen, WM_USER + 34, 0, 0));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER + 34, 0, 0));
}

TEST(DialogRun, OwnScrollBarAndUpDownReportWmVScroll) {
    CMainTestDlg xDlg;
    ASSERT_TRUE(xDlg.Create());
    CRect rcBefore;
    xDlg.GetClientRect(&rcBefore);
    // A nonempty range makes the dialog's own vertical bar visible and takes its width from the
    // client area.
    xDlg.SetScrollInfo(SB_VERT, 0, 100, 10, 0);
    QScrollBar* pBar = xDlg.GetWindowWidget()->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(pBar, nullptr);
    EXPECT_TRUE(pBar->isVisibleTo(xDlg.GetWindowWidget()));
    CRect rcAfter;
    xDlg.GetClientRect(&rcAfter);
    EXPECT_LT(rcAfter.Width(), rcBefore.Width());
    xDlg.m_Log.clear();
    // Sends SB_PAGEDOWN (3) to OnVScroll; the handler does not move the bar, so its position stays
    // 0.
    pBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The bar moves only when the dialog sets the position.
    EXPECT_EQ(xDlg.GetScrollPos(SB_VERT), 0);
    EXPECT_EQ(pBar->value(), 0);
    xDlg.SetScrollPos(SB_VERT, 20);
    EXPECT_EQ(pBar->value(), 20);
    EXPECT_EQ(xDlg.m_Log, (std::vector<std::string>{"OnVScroll 3 own"}));
    // An empty range hides the bar again.
    xDlg.SetScrollInfo(SB_VERT, 0, 0, 0, 0);
    EXPECT_FALSE(pBar->isVisibleTo(xDlg.GetWindowWidget()));

    CDialog xAddr(IDD_ADDR_DIALOG);
    ASSERT_TRUE(xAddr.Create());
    CUpDownCtrl* pSpin = xAddr.GetDlgItemAs<CUpDownCtrl>(IDC_SPIN_NUMBER);
    ASSERT_NE(pSpin, nullptr);
    std::vector<std::pair<UINT, int>> xReports;
    // Collects each (code, position) report the spin control sends.
    pSpin->SetNotify([&](UINT nCode, int nPos) { xReports.emplace_back(nCode, nPos); });
    pSpin->SetRange32(0, 255);
    pSpin->SetPos(254);
    // The first step moves 254 to 255 and reports SB_THUMBPOSITION then SB_ENDSCROLL; the second,
    // already at 255, reports only SB_ENDSCROLL.
    pSpin->Step(+1);
    pSpin->Step(+1);  // at the limit: the position stays
    EXPECT_EQ(pSpin->GetPos32(), 255);
    // 0x100FF is position 255 in the low word with 1 in the high word.
    EXPECT_EQ(pSpin->GetPos(), 0x100FFu);  // no buddy: the error flag in the high word
    EXPECT_EQ(xReports,
              (std::vector<std::pair<UINT, int>>{{SB_THUMBPOSITION, 255}, {SB_ENDSCROLL, 255}, {SB_ENDSCROLL, 255}}));
}

}  // namespace
