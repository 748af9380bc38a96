#pragma once
// What the firmware dialog's tests share: small firmware files (comment lines, data records
// of 16 bytes from address 0 and the end record) and a fixture with the simulator on COM1, a
// link opened on it and the dialog on that link.

#include "app/FirmwareDlg.h"

#include "platform/FileDialogScript.h"
#include "platform/MessageBoxScript.h"
#include "link/KnxComControl.h"
#include "tests/app/AppTestKit.h"
#include "tests/link/HexRows.h"

#include <QCoreApplication>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

// The file's text: ";version ..." and ";unit ..." when given, nRecords data records of 16
// bytes (an image of nRecords * 16 bytes), the end record; lines end with CR LF.
inline std::string MakeFirmwareText(const std::string& szVersion, const std::string& szUnit, int nRecords) {
    std::string szText;
    if (!szVersion.empty()) szText += ";version " + szVersion + "\r\n";
    if (!szUnit.empty()) szText += ";unit " + szUnit + "\r\n";
    for (int n = 0; n < nRecords; ++n) {
        std::string szData;
        for (int i = 0; i < 16; ++i) szData += static_cast<char>((n * 16 + i) & 0xFF);
        szText += MakeHexRecord(0, static_cast<uint16_t>(n * 16), szData) + "\r\n";
    }
    szText += ":00000001FF\r\n";
    return szText;
}

class CFirmwareDlgTest : public CAppTest {
protected:
    // The simulator on COM1, a link opened on it with a short flash-erase wait, and the dialog
    // on that link with no wait before its final states.
    void OpenLink(const CSimSettings& xSettings = CSimSettings()) {
        StartConverter(xSettings, 1);
        m_pLink = std::make_unique<CKnxComControl>(FALSE, CString(u"COM1"), 19200, nullptr, FALSE);
        ASSERT_TRUE(m_pLink->m_bComOpened);
        m_pLink->m_nUploadEraseWaitMs = 20;
        m_pDlg = std::make_unique<CKNXFirmware>(nullptr, m_pLink.get());
        m_pDlg->m_nStateWaitMs = 0;
    }

    std::string Text(int nId) const { return U8(m_pDlg->GetDlgItemText(nId)); }
    bool Enabled(int nId) const { return m_pDlg->GetDlgItem(nId)->isEnabled(); }
    void Click(int nId) {
        QPushButton* pButton = m_pDlg->GetDlgItemAs<QPushButton>(nId);
        ASSERT_NE(pButton, nullptr);
        ASSERT_TRUE(pButton->isEnabled()) << nId;
        pButton->click();
    }
    // Writes a firmware file into the test's folder and plans it as the file dialog's answer.
    CString PlanFile(const std::string& szName, const std::string& szText) {
        m_xDir.WriteFile(szName, szText);
        m_xFiles.PlanPath(m_xDir.Path(szName));
        return m_xDir.Path(szName);
    }
    // Handles the worker's reports until its final one was taken; false on time-out.
    bool WaitForUploadEnd(int nTimeoutMs = 10000) {
        auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (m_pDlg->IsUploading()) {
            if (std::chrono::steady_clock::now() > tEnd) return false;
            QCoreApplication::sendPostedEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QCoreApplication::sendPostedEvents();
        return true;
    }

    CTestTempDir m_xDir;
    CMessageBoxScript m_xBoxes;
    CFileDialogScript m_xFiles;
    std::unique_ptr<CKnxComControl> m_pLink;
    std::unique_ptr<CKNXFirmware> m_pDlg;
};
