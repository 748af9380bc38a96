#pragma once
// What the tests of the application's dialogs share: a port directory of their own in
// $TAVELIN_PORT_DIR (every COM1 to COM10 linked, so no test ever reaches a real serial device
// of the machine), the converter simulator on a pseudo-terminal as one of those ports, the
// application object named as at start-up, and helpers to drive modal dialogs.

#include "app/TavelinApp.h"
#include "platform/Path.h"
#include "platform/Utf8.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/TreeCtrl.h"
#include "platform/qt/WinApp.h"
#include "tests/TestTempDir.h"
#include "tests/sim/ConverterSim.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Where the tests leave pictures of the dialogs for a person to look at.
#ifndef TAVELIN_TEST_OUTPUT_DIR
#define TAVELIN_TEST_OUTPUT_DIR "."
#endif

// COM1 to COM10 all lead nowhere until a test links one of them to a simulator.
class CAppPortDir {
public:
    CAppPortDir() {
        m_szDir = PathToNative(m_xTemp.Path());
        setenv("TAVELIN_PORT_DIR", m_szDir.c_str(), 1);
        for (int n = 1; n <= 10; ++n) LinkCom(n, m_szDir + "/no-such-device");
    }
    ~CAppPortDir() { unsetenv("TAVELIN_PORT_DIR"); }
    CAppPortDir(const CAppPortDir&) = delete;
    CAppPortDir& operator=(const CAppPortDir&) = delete;

    void LinkCom(int n, const std::string& szTarget) {
        std::string szLink = m_szDir + "/com" + std::to_string(n);
        std::error_code xError;
        std::filesystem::remove(szLink, xError);
        std::filesystem::create_symlink(szTarget, szLink, xError);
    }

private:
    CTestTempDir m_xTemp;
    std::string m_szDir;
};

// A port directory, a simulator (started on demand) and the application object.
class CAppTest : public ::testing::Test {
protected:
    CAppTest() { AfxWinInit(); }

    // Starts the simulator with these settings and links it as COMn.
    void StartConverter(const CSimSettings& xSettings, int nCom = 1) {
        m_pSim = std::make_unique<CConverterSim>(xSettings);
        std::string szError;
        ASSERT_TRUE(m_pSim->StartPty(&szError)) << szError;
        m_xPorts.LinkCom(nCom, m_pSim->GetPtyPath());
    }

    CAppPortDir m_xPorts;
    CTavelinApp m_xApp;
    std::unique_ptr<CConverterSim> m_pSim;
};

// Wide text as UTF-8, for comparisons that print readably.
inline std::string U8(const CString& sz) { return Utf16ToUtf8(sz.Str()); }

// Every item's text of a tree, depth first, indented by level.
inline std::vector<std::string> TreeLines(CTreeCtrl* pTree) {
    std::vector<std::string> xLines;
    std::function<void(HTREEITEM, int)> fnAdd = [&](HTREEITEM hItem, int nLevel) {
        for (; hItem != nullptr; hItem = pTree->GetNextSiblingItem(hItem)) {
            xLines.push_back(std::string(static_cast<size_t>(nLevel), ' ') + U8(pTree->GetItemText(hItem)));
            fnAdd(pTree->GetChildItem(hItem), nLevel + 1);
        }
    };
    fnAdd(pTree->GetRootItem(), 0);
    return xLines;
}

// Runs pfn once the next modal loop is going.
inline void WhenRunning(std::function<void()> pfn) { QTimer::singleShot(0, std::move(pfn)); }

inline void PressKey(QWidget* pTarget, int nKey) {
    QKeyEvent xPress(QEvent::KeyPress, nKey, Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &xPress);
}

// Saves a picture of a window into the build folder.
inline bool SavePicture(QWidget* pWindow, const char* szName) {
    return pWindow != nullptr && pWindow->grab().save(QString::fromUtf8(TAVELIN_TEST_OUTPUT_DIR "/") + szName);
}
