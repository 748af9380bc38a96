#pragma once
// The firmware-upload dialog: shows the converter's versions, loads an Intel-HEX file and
// shows its facts, asks before every risky step of Start, switches the converter into its
// bootloader and lets the link's upload worker send the rows, following its reports.
//
// The main dialog owns one object per converter link and deletes it together with the link;
// the object keeps a loaded file between openings of the dialog. The link is not owned.
//
// From the start of the upload worker until its final report the worker uses the link, the
// row list and the error text of this object: meanwhile Open HEX File, Start and OK stay
// disabled, and the dialog refuses to close (Esc, the close box), so that nothing can delete
// or change them before the worker is done.

#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/Types.h"
#include "platform/qt/Dialog.h"

class CAddrTreeDlg;
class CKnxComControl;
class QLabel;
class QProgressBar;
class QPushButton;

// Upload states shown by ShowUploadState.
#define FW_STATE_SWITCHING (-2)
#define FW_STATE_UPLOADING (-1)
#define FW_STATE_NOT_UPLOADED 0
#define FW_STATE_UPLOADED 1
#define FW_STATE_FAILED 2
#define FW_STATE_STOPPED 3

// How long a final state waits before the buttons come back.
#define FW_STATE_WAIT_MS 2500

class CKNXFirmware : public CDialog {
public:
    CKNXFirmware(CAddrTreeDlg* pAddrTreeDlg, CKnxComControl* pKnxComControl, CDialog* pParent = nullptr);
    ~CKNXFirmware() override;

    INT_PTR DoModal() override;

    // Button handlers.
    void OnOpenHexFile();
    void OnStart();
    void OnStop();
    // The Start flow: the questions, the switch into the bootloader and the worker's start.
    void StartUpload();
    // Reads and shows firmware version, serial number and hardware version; TRUE when all
    // three were read.
    BOOL ShowConverterVersions();
    // Shows a state (FW_STATE_*); szReason is used by FW_STATE_FAILED only.
    void ShowUploadState(int nState, CString szReason);
    // The upload worker's report (WM_UPLOADFW_MSG); returns 0.
    LRESULT OnUploadMsg(WPARAM wParam, LPARAM lParam);
    // TRUE from the worker's start until its final report has been taken.
    BOOL IsUploading() const { return m_bUploading; }

    // Members; the controls among them are bound to their ids in DoDataExchange.
    QProgressBar* m_ProgressFW = nullptr;
    QPushButton* m_BtnOpenHex = nullptr;
    QPushButton* m_BtnStart = nullptr;
    QPushButton* m_BtnStop = nullptr;
    QPushButton* m_BtnOK = nullptr;
    QLabel* m_StaticHexFile = nullptr;
    QLabel* m_StaticFWVers = nullptr;
    QLabel* m_StaticSerNum = nullptr;
    QLabel* m_StaticHWVers = nullptr;
    QLabel* m_StaticMemory = nullptr;
    QLabel* m_StaticNewVersFW = nullptr;
    QLabel* m_StaticTargetUnit = nullptr;
    QLabel* m_StaticStatus = nullptr;
    CKnxComControl* m_pKnxComControl;
    CAddrTreeDlg* m_pAddrTreeDlg;
    CString m_szUploadError;
    CList<CString, CString&> m_HexRowList;
    int m_nImageSize;
    CString m_szNewVersFW;
    CString m_szTargetUnit;
    CString m_szHexFileName;
    // The wait of a final state (FW_STATE_WAIT_MS); tests shorten it.
    int m_nStateWaitMs;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    std::vector<MSGMAP_ENTRY> GetMessageMap() const override;
    // OK, Enter, Esc and the close box do nothing while the worker runs.
    void OnOK() override;
    void OnCancel() override;
    // The load pass of a chosen file: its rows into m_HexRowList; FALSE with the error text.
    // The file may have changed since its check pass (tests change it here).
    virtual BOOL LoadHexRows(const CString& szPath, CString* pszError);

private:
    // Shows a question (warning icon, OK and Cancel); TRUE for OK.
    static BOOL AskToContinue(const CString& szText);
    // The steps of Start up to the worker's start; the state to end in.
    int RunStartSteps();
    // Start and Stop enabled while there are rows to send, disabled otherwise.
    void EnableSendButtons();
    // Label 1004 names the file whose rows Start would send, or says that none is loaded.
    void ShowLoadedFile();

    BOOL m_bUploading;
    // Label 1004's text from the template, shown while no file is loaded.
    CString m_szNoFileText;
};
