#include "app/TavelinApp.h"

#include "app/AboutDlg.h"
#include "app/AddrTreeDlg.h"
#include "res/Resource.h"

CTavelinApp::CTavelinApp() {}

std::vector<APPMSG_ENTRY> CTavelinApp::GetMessageMap() const {
    // ID_HELP keeps the framework's handler, and so does the exit command.
    std::vector<APPMSG_ENTRY> xMap = {MapAppCommand(ID_APP_ABOUT, &CTavelinApp::OnAppAbout)};
    for (APPMSG_ENTRY& xEntry : CWinApp::GetMessageMap()) xMap.push_back(std::move(xEntry));
    return xMap;
}

BOOL CTavelinApp::InitInstance() {
    INITCOMMONCONTROLSEX xInitCtrls;
    xInitCtrls.dwSize = sizeof(xInitCtrls);
    xInitCtrls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&xInitCtrls);

    CWinApp::InitInstance();

    SetRegistryKey(TAVELIN_REGISTRY_KEY);

    CAddrTreeDlg xDlg;
    m_pMainWnd = &xDlg;
    xDlg.DoModal();
    m_pMainWnd = nullptr;

    // No event loop after the dialog: the program ends.
    return FALSE;
}

void CTavelinApp::OnAppAbout() {
    CAboutDlg xAboutDlg;
    xAboutDlg.DoModal();
}
