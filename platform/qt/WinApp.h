#pragma once
// The application base. The program defines exactly one global object of a class derived
// from CWinApp; its constructor only registers it (AfxGetApp), so it may be constructed
// before every other global object. The entry point creates the QApplication, installs the
// window system's handlers and calls AfxWinMain, which installs the string table, names the
// application (string 57344 unless the constructor was given a name), runs InitInstance and,
// when that returns TRUE, the event loop; ExitInstance gives the exit code.
//
// Commands that no dialog handles go to the application's own message map (a table of
// command id and handler): the base answers ID_APP_EXIT by sending WM_CLOSE to the main
// window and ID_HELP by doing nothing (there is no help file).

#include "platform/Types.h"

#include <QIcon>

#include <functional>
#include <type_traits>
#include <vector>

class CDialog;
class CWinApp;

struct APPMSG_ENTRY {
    UINT nId;
    std::function<void(CWinApp* pApp)> pfnHandler;
};

template <class T>
APPMSG_ENTRY MapAppCommand(UINT nId, void (T::*pfn)()) {
    static_assert(std::is_base_of_v<CWinApp, T>, "application commands belong to the application");
    return {nId, [pfn](CWinApp* pApp) { (static_cast<T*>(pApp)->*pfn)(); }};
}

class CWinApp {
public:
    // A null name: the application takes its name from the string table (57344).
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    // The process's exit code.
    virtual int ExitInstance();
    // The event loop, then ExitInstance.
    virtual int Run();

    // Runs the application's handler of a command; FALSE when it has none.
    BOOL OnCmdMsg(UINT nId);

    // The program's icon resource.
    QIcon LoadIcon(UINT nIDResource) const;
    // Names the registry key under which the framework keeps the application's settings
    // (the registry service's application key, platform/Registry.h).
    void SetRegistryKey(LPCWSTR lpszRegistryKey);

    // Default command handlers.
    void OnAppExit();
    void OnHelp();

    CDialog* m_pMainWnd = nullptr;
    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;

protected:
    // The application's command routing; derived maps add the base's entries.
    virtual std::vector<APPMSG_ENTRY> GetMessageMap() const;
};

// The application object, or null before it is constructed and after it is destroyed.
CWinApp* AfxGetApp();
CDialog* AfxGetMainWnd();

// The framework's start: the program's string table for the string loads and the
// application's name for the message boxes. TRUE when an application object exists.
BOOL AfxWinInit();
// AfxWinInit, InitInstance, then Run or ExitInstance; returns the exit code.
int AfxWinMain();

// The common control classes need no registration here; the call succeeds for a record
// that gives its own size.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
#define ICC_WIN95_CLASSES 0x000000FFu
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* pInitCtrls);
