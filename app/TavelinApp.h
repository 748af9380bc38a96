#pragma once
// The application object: it runs the main dialog modally as the program's only window and
// answers the Help menu's About command. The program has exactly one, the global theApp
// (app/main.cpp).

#include "platform/qt/WinApp.h"

class CTavelinApp : public CWinApp {
public:
    // No name: the framework takes it from the string table ("Tavelin").
    CTavelinApp();

    // Runs the main dialog and returns FALSE, so the program ends when the dialog closes.
    BOOL InitInstance() override;
    void OnAppAbout();

protected:
    std::vector<APPMSG_ENTRY> GetMessageMap() const override;
};

// The key under which the framework keeps the application's settings.
#define TAVELIN_REGISTRY_KEY u"Local AppWizard-Generated Applications"
