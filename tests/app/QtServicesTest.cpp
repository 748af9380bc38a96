// The window system's side of the platform services: the application base and its command
// routing, the cursor handler, the file dialog's filters and the tree control's items.
#include "platform/Cursor.h"
#include "platform/Path.h"
#include "platform/MessageBoxScript.h"
#include "platform/StringTable.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/ImageResources.h"
#include "platform/qt/MenuBar.h"
#include "platform/qt/QtCursor.h"
#include "platform/qt/QtFileDialog.h"
#include "platform/qt/TreeCtrl.h"
#include "platform/qt/WinApp.h"
#include "res/Resource.h"
#include "tests/TestTempDir.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An application that logs calls to its overridables and routes ID_APP_ABOUT to OnAbout through
// its own message map.
class CRecordingApp : public CWinApp {
public:
    CRecordingApp() : CWinApp(nullptr) {}
    // Declining here makes AfxWinMain go straight on to ExitInstance without a message loop, as
    // the logged order shows.
    BOOL InitInstance() override {
        m_Log.push_back("InitInstance");
        return FALSE;
    }
    int ExitInstance() override {
        m_Log.push_back("ExitInstance");
        // AfxWinMain has to hand this value back as its own result.
        return 3;
    }
    void OnAbout() { m_Log.push_back("OnAbout"); }
    std::vector<std::string> m_Log;

protected:
    std::vector<APPMSG_ENTRY> GetMessageMap() const override {
        std::vector<APPMSG_ENTRY> xMap = {MapAppCommand(ID_APP_ABOUT, &CRecordingApp::OnAbout)};
        // The base class's entries are appended after the application's own, so commands the base
        // maps still resolve.
        for (APPMSG_ENTRY& xEntry : CWinApp::GetMessageMap()) xMap.push_back(std::move(xEntry));
        return xMap;
    }
};

TEST(WinApp, StartNamesTheApplicationAndEndsWhenInitInstanceDeclines) {
    {
        CRecordingApp xApp;
        // Constructing the application makes it the current one; the braces end its life so the
        // checks after them see it unregistered.
        EXPECT_EQ(AfxGetApp(), &xApp);
        EXPECT_EQ(AfxWinMain(), 3);
        EXPECT_EQ(xApp.m_Log, (std::vector<std::string>{"InitInstance", "ExitInstance"}));
        EXPECT_EQ(AfxGetAppName(), CString(u"Tavelin"));
        CString szTitle;
        EXPECT_TRUE(LoadStringResource(IDS_APP_TITLE, &szTitle));
        EXPECT_EQ(szTitle, CString(u"Tavelin"));
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    // With no application left, AfxWinMain returns -1.
    EXPECT_EQ(AfxWinMain(), -1);
    INITCOMMONCONTROLSEX xInit{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    EXPECT_TRUE(InitCommonControlsEx(&xInit));
}

TEST(WinApp, CommandsNoDialogHandlesGoToTheApplication) {
    CRecordingApp xApp;
    CMessageBoxScript xBoxes;
    // The main dialog's template with no handlers of its own.
    CDialog xDlg(IDD_ADDRTREE_DIALOG);
    ASSERT_TRUE(xDlg.Create());
    // Commands the dialog does not handle reach the application only once it is the main window.
    xApp.m_pMainWnd = &xDlg;
    FindMenuItem(xDlg.GetMenu(), ID_APP_ABOUT)->trigger();
    // Through the window handle too: the message runs at once.
    EXPECT_EQ(::SendMessage(xDlg.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(ID_APP_ABOUT, 0), 0), 0);
    // The menu and SendMessage routes each reach OnAbout once.
    EXPECT_EQ(xApp.m_Log, (std::vector<std::string>{"OnAbout", "OnAbout"}));
    WCHAR szTitle[16] = {};
    // The returned length excludes the terminator: the application name's 7 characters, which fit
    // in the 16-character buffer.
    EXPECT_EQ(::GetWindowText(xDlg.GetSafeHwnd(), szTitle, 16), 7);
    EXPECT_EQ(CString(szTitle), CString(u"Tavelin"));
    // The application maps no handler for Open, so OnCmdMsg reports the command as unhandled.
    EXPECT_FALSE(xApp.OnCmdMsg(ID_FILE_OPENTREE));
    // Exit closes the main window, which by default is Cancel: the dialog ends.
    xDlg.GetWindowWidget()->show();
    FindMenuItem(xDlg.GetMenu(), ID_APP_EXIT)->trigger();
    EXPECT_FALSE(xDlg.GetWindowWidget()->isVisible());
    // Cleared because xDlg is destroyed before xApp, which would otherwise still point at it.
    xApp.m_pMainWnd = nullptr;
}

// Brings the cursor's display counter to nCount and returns the count it had.
int SetShowCount(int nCount) {
    // ShowCursor returns the counter after its change, so showing once and subtracting 1 reads the
    // old counter; for example, from -2 with a target of 0 it returns -1, nWas is -2, and the
    // second loop raises the counter to 0.
    const int nWas = ShowCursor(TRUE) - 1;
    int nNow = nWas + 1;
    while (nNow > nCount) nNow = ShowCursor(FALSE);
    while (nNow < nCount) nNow = ShowCursor(TRUE);
    // The caller keeps this to put the counter back at the end.
    return nWas;
}

TEST(QtCursor, TheServicesCursorBecomesTheOverrideCursor) {
    // The counter and the cursor are the process's: earlier code may have left them anywhere.
    const int nWasCount = SetShowCount(0);
    HCURSOR hOld = SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // The handler in place is swapped for an empty one and restored at the end, so the test leaves
    // process-wide cursor handling as it found it.
    CursorHandler fnPrevious = SetCursorHandler(CursorHandler());
    // With an empty handler SetCursor must not have set any override cursor.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);

    InstallQtCursorHandler();
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Hiding turns the override into a blank cursor instead of removing it, and showing again
    // brings the wait shape back.
    ShowCursor(FALSE);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    ShowCursor(TRUE);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // The arrow is the normal cursor, so the override is removed altogether rather than set to an
    // arrow.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    SetCursorHandler(fnPrevious);
    SetCursor(hOld);
    SetShowCount(nWasCount);
}

TEST(QtFileDialog, WindowsFiltersBecomeQtNameFilters) {
    std::vector<CFileDialogFilter> xFilters = {{u"Configuration files (*.tvc)", u"*.tvc"},
                                               {u"All files (*.*)", u"*.*"},
                                               {u"Hex files", u"*.hex; *.ihx"},
                                               {u"Nothing", u""}};
    // Patterns separated by "; " become a space-separated list in parentheses, and "*.*" or an
    // empty pattern becomes "*"; a text already ending in that list is kept, while "All files
    // (*.*)" gets "(*)" added because its pattern changed.
    EXPECT_EQ(QtNameFilters(xFilters), (QStringList{"Configuration files (*.tvc)", "All files (*.*) (*)",
                                                    "Hex files (*.hex *.ihx)", "Nothing (*)"}));
}

// A chosen name that is no UTF-8, which Qt shows with U+FFFD, names the real file: in a
// folder whose name is no UTF-8 either, beside a name that Qt shows otherwise.
TEST(QtFileDialog, AChosenNameThatIsNoUtf8NamesTheRealFile) {
    CTestTempDir xDir;
    const std::string szBase = PathToNative(xDir.Path());
    // The folder's own name holds a byte that is no valid UTF-8, so the whole path has to be
    // matched as bytes.
    xDir.MakeDir("d\xF8r");
    // The neighbour r\xE8.tv differs from r\xE9.tvc in its extension as well, so the match must
    // not settle on it.
    for (const char* szName : {"d\xF8r/r\xE9.tvc", "d\xF8r/r\xE8.tv", "d\xF8r/plain.tvc"}) xDir.WriteFile(szName, "x");
    const struct {
        const char* szReal;
        const char* szNamed;
    } axCases[] = {{"/d\xF8r/r\xE9.tvc", "/d\xF8r/r\xE9.tvc"},
                   {"/d\xF8r/plain.tvc", "/d\xF8r/plain.tvc"},
                   // A new name: nothing there to match, kept as shown.
                   {"/d\xF8r/n\xE9w.tvc", "/d\xF8r/n\xEF\xBF\xBDw.tvc"}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szNamed);
        // Decoding the real bytes yields the text a dialog would hand back for that file.
        const QString szShown = QFile::decodeName(QByteArray::fromStdString(szBase + xCase.szReal));
        EXPECT_EQ(PathToNative(QtChosenPath(szShown)), szBase + xCase.szNamed);
    }
}

TEST(TreeCtrl, ItemsInsertNavigateAndDelete) {
    CTreeCtrl xTree(nullptr, 0);
    HTREEITEM hRoot = xTree.InsertItem(u"Root", 0, 0);
    HTREEITEM hB = xTree.InsertItem(u"B", 1, 1, hRoot);
    // TVI_FIRST puts A ahead of B even though it is inserted later, and inserting after hB below
    // gives the order A, B, C.
    HTREEITEM hA = xTree.InsertItem(u"A", 1, 1, hRoot, TVI_FIRST);
    HTREEITEM hC = xTree.InsertItem(u"C", 1, 1, hRoot, hB);
    // The item to insert after is a second root, not a child of hRoot, so insertion fails; "Other"
    // itself counts, making five items.
    EXPECT_EQ(xTree.InsertItem(u"X", 1, 1, hRoot, xTree.InsertItem(u"Other")), nullptr);
    EXPECT_EQ(xTree.GetCount(), 5u);
    // The first root inserted is returned, not "Other".
    EXPECT_EQ(xTree.GetRootItem(), hRoot);
    EXPECT_EQ(xTree.GetChildItem(hRoot), hA);
    EXPECT_EQ(xTree.GetNextSiblingItem(hA), hB);
    EXPECT_EQ(xTree.GetNextSiblingItem(hB), hC);
    EXPECT_EQ(xTree.GetNextSiblingItem(hC), nullptr);
    EXPECT_EQ(xTree.GetPrevSiblingItem(hA), nullptr);
    EXPECT_EQ(xTree.GetParentItem(hC), hRoot);
    EXPECT_EQ(xTree.GetParentItem(hRoot), nullptr);
    EXPECT_TRUE(xTree.ItemHasChildren(hRoot));
    EXPECT_EQ(xTree.GetItemText(hC), CString(u"C"));
    EXPECT_TRUE(xTree.SetItemText(hC, u"D"));
    EXPECT_EQ(xTree.GetItemText(hC), CString(u"D"));
    EXPECT_TRUE(xTree.SetItemData(hB, 42));
    EXPECT_EQ(xTree.GetItemData(hB), 42u);

    // Images come from the list once it is attached.
    EXPECT_TRUE(hA->icon(0).isNull());
    CImageList xImages;
    // Each image is 16 pixels wide, with magenta taken as transparent.
    ASSERT_TRUE(xImages.Create(IDB_TREE_IMAGES, 16, 2, RGB(255, 0, 255)));
    // No list was attached before, so there is no previous one to return.
    EXPECT_EQ(xTree.SetImageList(&xImages, TVSIL_NORMAL), nullptr);
    // A was given image index 1 when inserted, so it gets an icon once the list is attached.
    EXPECT_FALSE(hA->icon(0).isNull());
    EXPECT_TRUE(xTree.SetItemImage(hA, 3, 2));
    int nImage = 0;
    int nSelected = 0;
    EXPECT_TRUE(xTree.GetItemImage(hA, nImage, nSelected));
    EXPECT_EQ(nImage, 3);
    EXPECT_EQ(nSelected, 2);

    EXPECT_TRUE(xTree.SelectItem(hB));
    EXPECT_EQ(xTree.GetSelectedItem(), hB);
    EXPECT_TRUE(xTree.DeleteItem(hB));
    EXPECT_EQ(xTree.GetNextSiblingItem(hA), hC);
    // Deleting the root removes its children A and C with it.
    EXPECT_TRUE(xTree.DeleteItem(hRoot));
    EXPECT_EQ(xTree.GetCount(), 1u);  // "Other" is left
    EXPECT_TRUE(xTree.DeleteAllItems());
    EXPECT_EQ(xTree.GetRootItem(), nullptr);
    EXPECT_EQ(xTree.GetItemText(nullptr), CString());
    // Detached because xImages is destroyed before xTree.
    xTree.SetImageList(nullptr, TVSIL_NORMAL);
}

}  // namespace
