// The main dialog: construction, the command routing, initialisation, Enter and Esc.
#include "app/AddrTreeDlg.h"

#include "platform/MessageBox.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/WinApp.h"
#include "platform/qt/WindowText.h"
#include "app/FirmwareDlg.h"
#include "app/TavelinVersion.h"
#include "link/KnxComControl.h"
#include "res/Resource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

CAddrTreeDlg::CAddrTreeDlg(CDialog* pParent)
    : CDialog(IDD_ADDRTREE_DIALOG, pParent),
      m_hFile(INVALID_HANDLE_VALUE),
      m_hFileRead(INVALID_HANDLE_VALUE),
      m_pKNXFirmware(nullptr),
      m_bModified(FALSE),
      m_bPowerOn(FALSE),
      m_bIgnoreDuplicates(FALSE),
      m_pKnxComControl(nullptr),
      m_nTreeAddrCount(0),
      m_nAddrCount(-1),
      m_nMaxAddrCount(1000),
      m_nFWVers(-1),
      m_nPortSpeed(-1),
      m_nSpontTransfer(-1),
      m_nClientHeight(-1),
      m_nScrollPos(-1) {
    CWinApp* pApp = AfxGetApp();
    m_hIcon = pApp != nullptr ? pApp->LoadIcon(IDR_MAINFRAME) : LoadIconResource(IDR_MAINFRAME);
    // Scans the ports and opens nothing; initialisation opens the first free one through it.
    m_pKnxComControl = new CKnxComControl(FALSE, CString(), -1, this, TRUE);
    // The firmware-upload dialog shares this link; both are replaced together.
    m_pKNXFirmware = new CKNXFirmware(this, m_pKnxComControl, nullptr);
}

CAddrTreeDlg::~CAddrTreeDlg() {
    delete m_pKnxComControl;
    m_pKnxComControl = nullptr;
    delete m_pKNXFirmware;
    m_pKNXFirmware = nullptr;
}

void CAddrTreeDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ADDRTREE, m_Tree);
    DDX_Control(pDX, IDC_EDIT_PHYSADDR, m_EditPhysAddr);
    DDX_Control(pDX, IDC_COMBO_EIS, m_ComboEis);
    DDX_Control(pDX, IDC_COMBO_COMPORT, m_ComboComPort);
    DDX_Control(pDX, IDC_COMBO_PORTSPEED, m_ComboPortSpeed);
    DDX_Control(pDX, IDC_PROGRESS, m_Progress);
    DDX_Control(pDX, IDC_CHECK_POWER, m_CheckPower);
    DDX_Control(pDX, IDC_BTN_COMOPEN, m_BtnComOpen);
    DDX_Control(pDX, IDC_BTN_COMCLOSE, m_BtnComClose);
    DDX_Control(pDX, IDC_BTN_RESCAN, m_BtnRescan);
    DDX_Control(pDX, IDC_EDIT_IP, m_EditIP);
    DDX_Control(pDX, IDC_BTN_NETOPEN, m_BtnNetOpen);
    DDX_Control(pDX, IDC_BTN_NETCLOSE, m_BtnNetClose);
    DDX_Control(pDX, IDC_BTN_APPLY, m_BtnApply);
    DDX_Control(pDX, IDC_STATIC_PORTSPEED, m_StaticPortSpeed);
    DDX_Control(pDX, IDC_EDIT_NUMOFADDR, m_EditNumOfAddr);
    DDX_Control(pDX, IDC_CHECK_SPONTTRANSFER, m_CheckSpontTransfer);
    DDX_Control(pDX, IDC_CHECK_REQCONFIRM, m_CheckReqConfirm);
    DDX_Control(pDX, IDC_EDIT_ADDRCOUNT, m_EditAddrCount);
    DDX_Control(pDX, IDC_BTN_SEND, m_BtnSend);
    DDX_Control(pDX, IDC_BTN_RECEIVE, m_BtnReceive);
    DDX_Control(pDX, IDC_EDIT_FWVERS, m_EditFWVers);
}

// The window system creates, paints and destroys the window itself, so WM_CREATE, WM_PAINT,
// WM_QUERYDRAGICON and WM_DESTROY have no entries (a minimised window shows m_hIcon, the
// window's icon). WM_CLOSE keeps the base handling: it becomes the Cancel command. The Help
// menu's About (57664) and File > Exit (57665) go on to the application.
std::vector<MSGMAP_ENTRY> CAddrTreeDlg::GetMessageMap() const {
    return {
        {WM_SYSCOMMAND, 0, 0,
         [](CDialog* p, WPARAM wParam, LPARAM lParam) -> LRESULT {
             static_cast<CAddrTreeDlg*>(p)->OnSysCommand(static_cast<UINT>(wParam), lParam);
             return 0;
         }},
        MapSize(&CAddrTreeDlg::OnSize),
        MapVScroll(&CAddrTreeDlg::OnVScroll),
        MapCommand(IDC_BTN_NEWADDRESS, &CAddrTreeDlg::OnNewAddress),
        MapCommand(IDC_BTN_REMOVE, &CAddrTreeDlg::OnRemove),
        MapCommand(IDC_BTN_EDITNAME, &CAddrTreeDlg::OnEditName),
        MapCommand(IDC_CMD_SORTSELECTED, &CAddrTreeDlg::OnSortSelected),
        MapCommand(IDC_BTN_CHANGEPHYSADDR, &CAddrTreeDlg::OnChangePhysAddr),
        MapCommand(IDC_CHECK_REQCONFIRM, &CAddrTreeDlg::OnRequireConfirmation),
        MapNotify(TVN_SELCHANGED, IDC_ADDRTREE, &CAddrTreeDlg::OnTreeSelChanged),
        MapNotify(CBN_SELCHANGE, IDC_COMBO_EIS, &CAddrTreeDlg::OnEisSelChange),
        // Project file.
        MapCommand(IDC_CMD_FILEOPEN, &CAddrTreeDlg::OnFileOpen),
        MapCommand(ID_FILE_OPENTREE, &CAddrTreeDlg::OnFileOpen),
        MapCommand(IDC_CMD_FILESAVEAS, &CAddrTreeDlg::OnFileSaveAs),
        MapCommand(ID_FILE_SAVETREEAS, &CAddrTreeDlg::OnFileSaveAs),
        MapCommand(IDC_CMD_FILENEW, &CAddrTreeDlg::OnFileNew),
        MapCommand(ID_FILE_NEWTREE, &CAddrTreeDlg::OnFileNew),
        // Send and Receive.
        MapCommand(IDC_BTN_SEND, &CAddrTreeDlg::OnSend),
        MapCommand(IDC_BTN_RECEIVE, &CAddrTreeDlg::OnReceive),
        MapCommand(IDC_CMD_CLEARALL, &CAddrTreeDlg::OnClearAll),
        // Port and settings.
        MapCommand(ID_TOOLS_UPLOADFIRMWARE, &CAddrTreeDlg::OnUploadFirmware),
        MapCommand(IDC_BTN_COMOPEN, &CAddrTreeDlg::OnComOpen),
        MapCommand(IDC_BTN_COMCLOSE, &CAddrTreeDlg::OnComClose),
        MapCommand(IDC_BTN_RESCAN, &CAddrTreeDlg::OnRescan),
        MapCommand(IDC_BTN_NETOPEN, &CAddrTreeDlg::OnNetOpen),
        MapCommand(IDC_BTN_NETCLOSE, &CAddrTreeDlg::OnNetClose),
        MapCommand(IDC_CHECK_POWER, &CAddrTreeDlg::OnPower),
        MapCommand(IDC_BTN_INFO, &CAddrTreeDlg::OnInfo),
        MapCommand(IDC_BTN_APPLY, &CAddrTreeDlg::OnApply),
        MapNotify(CBN_SELCHANGE, IDC_COMBO_PORTSPEED, &CAddrTreeDlg::OnPortSpeedSelChange),
        MapCommand(IDC_CHECK_SPONTTRANSFER, &CAddrTreeDlg::OnSpontaneous),
        MapCommand(IDC_BTN_DETECT, &CAddrTreeDlg::OnDetect),
        MapCommand(IDC_CMD_NOTHING, &CAddrTreeDlg::OnCommandNothing),
        MapCommand(IDC_CMD_ENABLECONTROLS, &CAddrTreeDlg::OnEnableControlsCommand),
        MapNotify(TVN_SELCHANGING, IDC_ADDRTREE, &CAddrTreeDlg::OnTreeSelChanging),
        MapNotify(EN_CHANGE, IDC_EDIT_PHYSADDR, &CAddrTreeDlg::OnPhysAddrChange),
    };
}

BOOL CAddrTreeDlg::OnInitDialog() {
    // The window system keeps the window menu to itself: there is no system menu to fetch,
    // so the About item with command 16 is not added (its command would do nothing anyway).
    CDialog::OnInitDialog();

    CString szTitle;
    szTitle.Format(u"%s v.%s", TAVELIN_APP_NAME, TAVELIN_VERSION);
    szTitle += TAVELIN_PLATFORM_SUFFIX;
    SetWindowText(szTitle);

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    GetWindowRect(&m_rectWnd);
    m_nScrollPos = 0;

    CRect rectDlg;
    GetClientRect(&rectDlg);
    QRect xTreeClient = m_Tree->contentsRect();
    m_Tree->setGeometry(10, 10, xTreeClient.width(), rectDlg.Height() - 20);

    m_Progress->setRange(0, 100);

    xTreeClient = m_Tree->contentsRect();
    m_rectTree = CRect(0, 0, xTreeClient.width(), xTreeClient.height());

    InitControls();
    NewAddrTree(u"");

    if (m_bPowerOn) m_CheckPower->setChecked(true);

    CString szPort(u"com1");
    for (int i = 0; i < KNX_SCAN_PORT_COUNT; ++i) {
        if (m_pKnxComControl->m_szPresentPorts[i] == u'a') {
            szPort.Format(u"COM%i", i + 1);
            break;
        }
    }
    ::SetWindowText(m_ComboComPort, szPort);
    // When the port cannot be opened, the link shows its own error box.
    m_pKnxComControl->OpenCom(szPort, 19200, FALSE);

    DetectPortSpeed();
    ReadConverterInfo();
    ShowConverterInfo();
    EnableControls();
    return TRUE;
}

void CAddrTreeDlg::OnSysCommand(UINT nID, LPARAM /*lParam*/) {
    // The system menu's About item is consumed without effect.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) return;
    DefWindowProc(WM_SYSCOMMAND, nID, 0);
}

void CAddrTreeDlg::OnTreeSelChanging(NMHDR* /*pHdr*/, LRESULT* pResult) { *pResult = 0; }

void CAddrTreeDlg::OnOK() {
    // Enter never closes the main dialog.
}

BOOL CAddrTreeDlg::AskToDropChanges(LPCWSTR szFormat) {
    if (!m_bModified) return TRUE;
    CString szText;
    szText.Format(szFormat, GetTreeName());
    if (::MessageBox(GetSafeHwnd(), szText, u"Query", MB_ICONINFORMATION | MB_OKCANCEL) == IDOK) return TRUE;
    m_Tree->setFocus();
    return FALSE;
}

void CAddrTreeDlg::OnCancel() {
    if (!AskToDropChanges(g_szTreeLostQuery)) return;
    CDialog::OnCancel();
}
