/*
 * One global pointer, set by the constructor, links the free Afx functions to the program's
 * CWinApp object. AfxWinMain first calls AfxWinInit, which installs the string-table lookup and
 * the application's name. It then calls InitInstance, and after that either Run (the Qt event loop
 * followed by ExitInstance) or, when InitInstance fails, ExitInstance alone. OnCmdMsg looks a
 * command id up in the virtual message map and runs the matching handler.
 */
#include "platform/qt/WinApp.h"

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/StringTable.h"
#include "platform/Window.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/ImageResources.h"
#include "res/Resource.h"
#include "res/Resources.h"

#include <QApplication>

namespace {

// Constant-initialised, so it is valid before any global constructor runs.
CWinApp* s_pApp = nullptr;

}  // namespace

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(lpszAppName) { s_pApp = this; }

CWinApp::~CWinApp() {
    // The pointer is cleared only if it still points at this object, so destroying an older
    // application object does not undo a newer one's registration.
    if (s_pApp == this) s_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
    // When no QCoreApplication exists, the loop is skipped and only ExitInstance's code is
    // returned.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::exec();
    return ExitInstance();
}

BOOL CWinApp::OnCmdMsg(UINT nId) {
    // The map is rebuilt on every call, and the first entry with a matching id runs; a later
    // duplicate is never reached.
    for (const APPMSG_ENTRY& xEntry : GetMessageMap()) {
        if (xEntry.nId == nId) {
            xEntry.pfnHandler(this);
            return TRUE;
        }
    }
    return FALSE;
}

std::vector<APPMSG_ENTRY> CWinApp::GetMessageMap() const {
    return {MapAppCommand(ID_APP_EXIT, &CWinApp::OnAppExit), MapAppCommand(ID_HELP, &CWinApp::OnHelp)};
}

QIcon CWinApp::LoadIcon(UINT nIDResource) const { return LoadIconResource(nIDResource); }

void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey) {
    m_pszRegistryKey = lpszRegistryKey;
    ::SetRegistryKey(lpszRegistryKey);
}

void CWinApp::OnAppExit() {
    // With no main window, the exit command does nothing.
    if (m_pMainWnd != nullptr) m_pMainWnd->SendMessage(WM_CLOSE, 0, 0);
}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return s_pApp; }

CDialog* AfxGetMainWnd() { return s_pApp != nullptr ? s_pApp->m_pMainWnd : nullptr; }

BOOL AfxWinInit() {
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) return FALSE;
    SetStringTableLookup(FindStringResource);
    // The string table is asked only when the constructor was given no name; if it has none
    // either, AfxSetAppName is never called.
    if (pApp->m_pszAppName == nullptr) pApp->m_pszAppName = FindStringResource(IDS_APP_TITLE);
    if (pApp->m_pszAppName != nullptr) AfxSetAppName(pApp->m_pszAppName);
    return TRUE;
}

int AfxWinMain() {
    // -1 means that no application object was constructed.
    if (!AfxWinInit()) return -1;
    CWinApp* pApp = AfxGetApp();
    if (!pApp->InitInstance()) return pApp->ExitInstance();
    return pApp->Run();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* pInitCtrls) {
    // dwICC is not checked.
    return pInitCtrls != nullptr && pInitCtrls->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
