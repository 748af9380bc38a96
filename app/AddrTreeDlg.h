#pragma once
// The main dialog: the address tree (the project itself), the COM port and network
// controls, the converter's information and settings, Send and Receive with their progress
// bar, and the tree's editing controls. It owns the converter link and the firmware-upload
// dialog object. The other dialog code reads and writes its members directly.
//
// Enter never closes it; Esc, the close box and File > Exit ask first when the tree has
// unsaved changes. The contents scroll vertically when the window is made lower than it
// started.

#include "platform/CString.h"
#include "platform/Gdi.h"
#include "platform/Types.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/ImageResources.h"
#include "platform/qt/TreeCtrl.h"

#include <QIcon>

class CKnxComControl;
class CKNXFirmware;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The tree's look.
#define TREE_BK_COLOR RGB(255, 255, 255)
#define TREE_TEXT_COLOR RGB(0, 0, 255)
#define TREE_LINE_COLOR RGB(255, 0, 0)
#define TREE_IMAGE_MASK RGB(255, 0, 255)

// The root's name of a tree started without one.
#define DEFAULT_TREE_NAME u"Group Addresses"
// The converter's physical address in a new tree.
#define DEFAULT_PHYS_ADDR u"15.15.255"
// The network address that edit 1100 starts with (a private-network address, no port).
#define DEFAULT_NET_ADDRESS u"192.168.1.10"

// Modes of CAddrTreeDlg::WalkTree.
#define WALK_SAVE 0          // every item as a project-file line; result: area, line and device lines
#define WALK_DEVICE_LINES 1  // device lines only; result: lines written
#define WALK_SEND 2          // each device into the next converter slot; result: sent, -1 after a failure
#define WALK_COUNT 3         // result: devices
#define WALK_SORT 4          // sort every node's children; result: 0

// The question before Exit, Open and Receive let unsaved changes of the tree go.
inline const WCHAR g_szTreeLostQuery[] = u"Address Tree \"%s\" wasn't save. Press OK for continue but it will be lost.";

class CAddrTreeDlg : public CDialog {
public:
    // Creates the link that only scans COM1 to COM10; the dialog opens a port through it at
    // initialisation.
    explicit CAddrTreeDlg(CDialog* pParent = nullptr);
    ~CAddrTreeDlg() override;

    // A new tree with only its root: the given name, or "Group Addresses" when it is empty.
    // The caller has emptied the tree.
    void NewAddrTree(LPCWSTR szName);
    // The root's text; empty when the tree has no item.
    CString GetTreeName();
    // Fills the port, speed and EIS lists and the network address.
    void InitControls();
    // Selects type nEis in the EIS list. A type the list does not offer (0, 16-255) gets an
    // entry of its own after the standard ones, which goes when a listed type is shown.
    void ShowEisType(int nEis);
    // The EIS number of the list's selected entry; -1 when none is selected.
    int GetShownEisType() const;
    // Probes COM1 to COM10 and lists the openable ones in ascending order.
    void FillComPortList();
    void InitImageList();
    void SetTreeColors();

    // Converter information. ReadConverterInfo: TRUE when the firmware version was read; the
    // outputs (each may be null) get the texts or their placeholders.
    BOOL ReadConverterInfo(CString* pszFWVers = nullptr, CString* pszAddrCount = nullptr,
                           CString* pszPortSpeed = nullptr, CString* pszSpontTransfer = nullptr,
                           CString* pszHWVers = nullptr, CString* pszSerNum = nullptr,
                           CString* pszAddrSorted = nullptr);
    // The speed at which the converter answers on the COM port; TRUE when one was found.
    BOOL DetectPortSpeed();
    void ShowConverterInfo();
    void EnableControls();

    // The address tree: item texts (app/AddrTreeItem.h) and walks over all items.
    BOOL GetAddrPart(const CString& szText, int nPart, int* pnValue = nullptr);
    BOOL ParseAddr(const CString& szText, int* pnArea = nullptr, int* pnLine = nullptr, int* pnDevice = nullptr);
    int GetAddrPartOr(const CString& szText, int nPart);
    BOOL ParseItemText(const CString& szText, CString* pszName = nullptr, int* pnEis = nullptr,
                       CString* pszPrefix = nullptr);
    // 1 marked, 0 not marked, -1 not applicable (below firmware 3.0, or no item text).
    int GetConfirmFlag(const CString& szText);
    // The first child of hParent whose number at nPart is nNumber.
    BOOL FindChildByNumber(HTREEITEM hParent, int nNumber, int nPart, HTREEITEM* phChild = nullptr);
    // nMode: one of the WALK_* modes; *pnIndex gets the slots attempted (WALK_SEND).
    int WalkTree(int nMode, int* pnIndex = nullptr);
    // One project-file line to m_hFile with CR LF; a failed write closes m_hFile and says why
    // in m_szWriteError.
    BOOL WriteFileLine(const CString& szLine);
    // Save As's writing of the project to szPath; FALSE with the reason when the file was not
    // saved (a sentence, and a second one when the file on disk was left incomplete).
    BOOL WriteProjectFile(const CString& szPath, CString* pszReason);
    // The text of the first item from level nFromImage down (TREE_IMAGE_AREA: every area, line
    // and device; TREE_IMAGE_DEVICE: devices only) whose numbers no converter slot holds
    // (AddrItemInRange; for a device also its EIS item data), or an empty text.
    CString FindItemOutOfRange(int nFromImage);
    // A group address read from the converter, under its area and line (made when missing).
    // FALSE after a failed insertion or Abort in the duplicate question.
    BOOL AddGroupAddr(int nArea, int nLine, int nDevice, int nEis, int nConfirm);

    // Project files (File menu): New, Open and Save As; the reader's syntax of one line.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSaveAs();
    BOOL AddFileLine(const CString& szLine);
    // Up to 2047 bytes from m_hFileRead (which no command opens) as wide text.
    BOOL ReadFileBlock(CString* pszText);

    // The address table between the tree and the converter: Send and Receive (buttons 1048
    // and 1049) and Clear all (command 1050).
    void OnSend();
    void OnReceive();
    void OnClearAll();

    // Port and settings commands.
    void OnComOpen();
    void OnComClose();
    void OnRescan();
    void OnNetOpen();
    void OnNetClose();
    void OnPower();
    void OnDetect();
    void OnInfo();
    void OnApply();
    void OnPortSpeedSelChange();
    void OnSpontaneous();
    void OnUploadFirmware();

    void OnOK() override;
    void OnCancel() override;
    QIcon OnQueryDragIcon() const { return m_hIcon; }

    // Members; the controls among them are bound to their ids in DoDataExchange.
    HANDLE m_hFile;
    HANDLE m_hFileRead;
    QLabel* m_StaticPortSpeed = nullptr;
    CTreeCtrl* m_Tree = nullptr;
    QLineEdit* m_EditPhysAddr = nullptr;
    QLineEdit* m_EditFWVers = nullptr;
    QLineEdit* m_EditNumOfAddr = nullptr;
    QLineEdit* m_EditIP = nullptr;
    QLineEdit* m_EditAddrCount = nullptr;
    QComboBox* m_ComboEis = nullptr;
    QComboBox* m_ComboComPort = nullptr;
    QComboBox* m_ComboPortSpeed = nullptr;
    QProgressBar* m_Progress = nullptr;
    QPushButton* m_BtnComOpen = nullptr;
    QPushButton* m_BtnComClose = nullptr;
    QPushButton* m_BtnRescan = nullptr;
    QPushButton* m_BtnNetOpen = nullptr;
    QPushButton* m_BtnNetClose = nullptr;
    QCheckBox* m_CheckPower = nullptr;
    QPushButton* m_BtnApply = nullptr;
    QPushButton* m_BtnSend = nullptr;
    QPushButton* m_BtnReceive = nullptr;
    QCheckBox* m_CheckSpontTransfer = nullptr;
    QCheckBox* m_CheckReqConfirm = nullptr;
    CImageList m_ImageList;
    CKNXFirmware* m_pKNXFirmware;
    CRect m_rectTree;
    BOOL m_bModified;
    BOOL m_bPowerOn;
    BOOL m_bIgnoreDuplicates;
    CKnxComControl* m_pKnxComControl;
    int m_nTreeAddrCount;
    int m_nAddrCount;
    int m_nMaxAddrCount;
    CString m_szPhysAddr;
    CString m_szFileName;
    int m_nFWVers;
    int m_nPortSpeed;
    int m_nSpontTransfer;
    QIcon m_hIcon;
    int m_nClientHeight;
    int m_nScrollPos;
    CRect m_rectWnd;
    // The project-file reader's current area and line; both start empty with every load.
    HTREEITEM m_hReadArea = nullptr;
    HTREEITEM m_hReadLine = nullptr;
    // Why the last project-file line could not be written (the system's words).
    CString m_szWriteError;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    std::vector<MSGMAP_ENTRY> GetMessageMap() const override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnSize(UINT nType, int cx, int cy);
    void OnVScroll(UINT nSBCode, UINT nPos, QWidget* pScrollBar);

    // Tree editing commands (AddrTreeDlgEdit.cpp).
    void OnNewAddress();
    void OnRemove();
    void OnEditName();
    void OnSortSelected();
    void OnChangePhysAddr();
    void OnTreeSelChanged(NMHDR* pHdr, LRESULT* pResult);
    void OnEisSelChange();
    void OnRequireConfirmation();

private:
    // A port is open: the link exists with its COM port or its connection open.
    BOOL IsPortOpened() const;
    // Before Send and Receive: a port is open and the firmware version is known (read now when
    // it is not); otherwise the error box is shown and FALSE returned.
    BOOL PrepareTransfer();
    // Before a command that replaces the tree: TRUE when it is unmodified or the user lets the
    // changes go (szFormat names the tree with %s); otherwise the tree gets the focus back.
    BOOL AskToDropChanges(LPCWSTR szFormat);
    // Port and settings helpers: the speed chosen in list 1053; the link and the firmware-dialog
    // object deleted together; the converter values back to -1.
    int GetChosenPortSpeed() const;
    void DeleteLinkAndFirmware();
    void ResetConverterValues();
    // The firmware dialog is open or its upload runs: the link is not to be used or replaced.
    BOOL IsFirmwareBusy();
    // The three steps of Change (physical address), each confirmed one kept at once.
    void AskPhysAddr();
    // Handlers that the routing table names here.
    void OnCommandNothing() {}
    void OnEnableControlsCommand() { EnableControls(); }
    void OnTreeSelChanging(NMHDR* pHdr, LRESULT* pResult);
    void OnPhysAddrChange() {}
};
