// The application: start-up, the About box, and how the main dialog closes (Enter, Esc, the
// close box and File > Exit, with the unsaved-changes question).
#include "app/AboutDlg.h"
#include "app/AddrTreeDlg.h"
#include "app/TavelinApp.h"

#include "platform/MessageBoxScript.h"
#include "platform/Registry.h"
#include "platform/qt/MenuBar.h"
#include "res/Resource.h"
#include "tests/app/AppTestKit.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>

namespace {

using AppStart = CAppTest;

// The exact prompt the main dialog shows before it drops a modified address tree; every box raised
// in the unsaved-changes test must match it word for word.
const char* const kUnsavedText =
    "Address Tree \"Group Addresses\" wasn't save. Press OK for continue but it will be lost.";

// InitInstance runs the main dialog modally and returns FALSE once it closes, so the program ends
// instead of going on; afterwards the main window pointer must be null again.
TEST_F(AppStart, InitInstanceRunsTheMainDialogAndEndsTheProgram) {
    EXPECT_EQ(U8(AfxGetAppName()), "Tavelin");
    CMessageBoxScript xBoxes;
    bool bSeen = false;
    // The callback sees the dialog already visible and closes it with Esc; without that key press
    // the modal run inside InitInstance would not end.
    WhenRunning([&] {
        auto* pDlg = dynamic_cast<CAddrTreeDlg*>(AfxGetMainWnd());
        ASSERT_NE(pDlg, nullptr);
        bSeen = pDlg->GetWindowWidget()->isVisible();
        PressKey(pDlg->GetWindowWidget(), Qt::Key_Escape);
    });
    EXPECT_FALSE(m_xApp.InitInstance());
    EXPECT_TRUE(bSeen);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    ASSERT_NE(m_xApp.m_pszRegistryKey, nullptr);
    EXPECT_EQ(U8(m_xApp.m_pszRegistryKey), "Local AppWizard-Generated Applications");
    EXPECT_EQ(U8(GetRegistryKey()), "Local AppWizard-Generated Applications");
    // Only the failed open of the start port asked anything.
    EXPECT_EQ(xBoxes.GetCount(), 1);
}

TEST_F(AppStart, AboutBoxShowsNameAndVersion) {
    CAboutDlg xAbout;
    ASSERT_TRUE(xAbout.Create());
    EXPECT_EQ(U8(xAbout.GetWindowText()), "About Program");
    EXPECT_EQ(U8(xAbout.GetDlgItemText(IDC_ABOUT_APPNAME)), "Tavelin");
    EXPECT_EQ(U8(xAbout.GetDlgItemText(IDC_ABOUT_VERSION)), "Version: 1.4.4.1 x64");
    xAbout.GetWindowWidget()->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(SavePicture(xAbout.GetWindowWidget(), "about-box.png"));
}

// The About box is found as the modal widget named 100 and its version label by the name 1024; the
// text is copied while the box is still open, before Esc closes it.
TEST_F(AppStart, HelpMenuAboutIsAnsweredByTheApplication) {
    CMessageBoxScript xBoxes;
    CAddrTreeDlg xDlg;
    ASSERT_TRUE(xDlg.Create());
    QString szVersion;
    WhenRunning([&] {
        QWidget* pModal = QApplication::activeModalWidget();
        ASSERT_NE(pModal, nullptr);
        EXPECT_EQ(pModal->objectName(), QStringLiteral("100"));
        auto* pVersion = pModal->findChild<QLabel*>(QStringLiteral("1024"));
        if (pVersion != nullptr) szVersion = pVersion->text();
        PressKey(pModal, Qt::Key_Escape);
    });
    QAction* pAbout = FindMenuItem(xDlg.GetMenu(), ID_APP_ABOUT);
    ASSERT_NE(pAbout, nullptr);
    // The About box is modal, so trigger returns only after the callback has closed it and
    // szVersion is already filled in.
    pAbout->trigger();
    EXPECT_EQ(szVersion.toStdString(), "Version: 1.4.4.1 x64");
}

// Return or Enter from the edit, the tree or the combo must leave the dialog open; only the Esc
// ends it, and with nothing modified no question is asked.
TEST_F(AppStart, EnterNeverClosesAndEscClosesAtOnceWithoutChanges) {
    CMessageBoxScript xBoxes;
    CAddrTreeDlg xDlg;
    bool bOpenAfterEnter = false;
    WhenRunning([&] {
        // Clear drops any box raised before the callback runs, so the count below holds only boxes
        // caused by the key presses.
        xBoxes.Clear();
        QWidget* pEdit = xDlg.GetDlgItem(IDC_EDIT_IP);
        pEdit->setFocus();
        PressKey(pEdit, Qt::Key_Return);
        PressKey(xDlg.GetDlgItem(IDC_ADDRTREE), Qt::Key_Enter);
        PressKey(xDlg.GetDlgItem(IDC_COMBO_EIS), Qt::Key_Return);
        bOpenAfterEnter = xDlg.GetWindowWidget()->isVisible();
        PressKey(pEdit, Qt::Key_Escape);
    });
    EXPECT_EQ(xDlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(bOpenAfterEnter);
    EXPECT_EQ(xBoxes.GetCount(), 0);
}

TEST_F(AppStart, UnsavedChangesAreAskedAboutOnEscCloseBoxAndExit) {
    CMessageBoxScript xBoxes;
    CAddrTreeDlg xDlg;
    // The dialog is made the main window for the Exit command and reset after DoModal, because
    // xDlg goes away when the test ends.
    m_xApp.m_pMainWnd = &xDlg;
    bool bStayed = false;
    bool bTreeFocused = false;
    WhenRunning([&] {
        xBoxes.Clear();
        xDlg.m_bModified = TRUE;
        QWidget* pEdit = xDlg.GetDlgItem(IDC_EDIT_IP);
        pEdit->setFocus();
        // Three answers for three routes: Cancel after Esc and after the close box keeps the
        // dialog open, and OK after Exit lets it close.
        xBoxes.PlanAnswers({IDCANCEL, IDCANCEL, IDOK});
        PressKey(pEdit, Qt::Key_Escape);
        bStayed = xDlg.GetWindowWidget()->isVisible();
        // After the refused Esc, focus is expected on the tree rather than on the edit that had
        // it.
        bTreeFocused = xDlg.GetWindowWidget()->focusWidget() == xDlg.m_Tree;
        xDlg.GetWindowWidget()->close();  // the close box: asked and refused again
        FindMenuItem(xDlg.GetMenu(), ID_APP_EXIT)->trigger();
    });
    EXPECT_EQ(xDlg.DoModal(), IDCANCEL);
    m_xApp.m_pMainWnd = nullptr;
    EXPECT_TRUE(bStayed);
    EXPECT_TRUE(bTreeFocused);
    ASSERT_EQ(xBoxes.GetCount(), 3);
    // All three routes must ask the same question, with the same caption, icon and OK/Cancel
    // buttons.
    for (const CMessageBoxShown& xBox : xBoxes.GetAll()) {
        EXPECT_EQ(U8(xBox.szText), kUnsavedText);
        EXPECT_EQ(U8(xBox.szCaption), "Query");
        EXPECT_EQ(xBox.nType, MB_ICONINFORMATION | MB_OKCANCEL);
    }
}

}  // namespace
