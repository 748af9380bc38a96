// The main dialog's lists, the new empty tree and the tree's look.
#include "app/AddrTreeDlg.h"

#include "platform/MessageBox.h"
#include "platform/qt/WindowText.h"
#include "app/AddrTreeItem.h"
#include "link/KnxComControl.h"
#include "res/Resource.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>

void CAddrTreeDlg::InitControls() {
    FillComPortList();

    m_ComboPortSpeed->clear();
    m_ComboPortSpeed->insertItem(0, QStringLiteral("19200 b/s"));
    m_ComboPortSpeed->insertItem(1, QStringLiteral("38400 b/s"));
    m_ComboPortSpeed->setCurrentIndex(0);

    // Index i stands for EIS number i + 1.
    static const char16_t* const s_aszEis[] = {
        u"EIS1: switch",
        u"EIS2: dimming control",
        u"EIS3: time",
        u"EIS4: date",
        u"EIS5: value (EIB-Float)",
        u"EIS6: scaling",
        u"EIS7: drive",
        u"EIS8: priority control",
        u"EIS9: IEEE-Float",
        u"EIS10: 16-Bit (signed/unsigned)",
        u"EIS11: 32-Bit (signed/unsigned)",
        u"EIS12: access control",
        u"EIS13: ASCII character",
        u"EIS14: 8-Bit (signed/unsigned)",
        u"EIS15: 14 ASCII character",
    };
    // Each entry carries its EIS number, so that an entry of a type the list does not offer
    // reads the same way.
    m_ComboEis->clear();
    int nEis = 1;
    for (const char16_t* szEis : s_aszEis) m_ComboEis->addItem(QString::fromUtf16(szEis), nEis++);
    m_ComboEis->setCurrentIndex(0);

    ::SetWindowText(m_EditIP, DEFAULT_NET_ADDRESS);
}

void CAddrTreeDlg::ShowEisType(int nEis) {
    if (nEis >= 1 && nEis <= EIS_MAX) {
        m_ComboEis->setCurrentIndex(nEis - 1);
        // Removed only once it is no longer selected, so that the list never passes through
        // another selection.
        while (m_ComboEis->count() > EIS_MAX) m_ComboEis->removeItem(EIS_MAX);
    } else {
        // A converter's table or a project file may hold any byte: that type stays pickable,
        // so a device changed by mistake can get it back.
        CString szEntry;
        szEntry.Format(u"EIS%i", nEis);
        QString szText = QString::fromUtf16(szEntry.GetString(), szEntry.GetLength());
        if (m_ComboEis->count() > EIS_MAX) {
            m_ComboEis->setItemText(EIS_MAX, szText);
            m_ComboEis->setItemData(EIS_MAX, nEis);
        } else {
            m_ComboEis->addItem(szText, nEis);
        }
        m_ComboEis->setCurrentIndex(EIS_MAX);
    }
    // The field shows the entry even where the selection stayed and text was typed over it.
    m_ComboEis->setEditText(m_ComboEis->itemText(m_ComboEis->currentIndex()));
}

int CAddrTreeDlg::GetShownEisType() const {
    QVariant xData = m_ComboEis->currentData();
    bool bOk = false;
    int nEis = xData.toInt(&bOk);
    return xData.isValid() && bOk ? nEis : -1;
}

void CAddrTreeDlg::FillComPortList() {
    WCHAR szPresent[KNX_SCAN_PORT_COUNT + 1] = {};
    CKnxComControl::FindPresentPorts(szPresent);
    m_ComboComPort->clear();
    // Inserting each at the front from COM10 down leaves the list ascending.
    for (int n = KNX_SCAN_PORT_COUNT; n >= 1; --n) {
        if (szPresent[n - 1] == u'a') {
            CString szPort;
            szPort.Format(u"COM%i", n);
            m_ComboComPort->insertItem(0, QString::fromUtf16(szPort.GetString(), szPort.GetLength()));
        }
    }
    // Nothing is selected when the list is empty.
    m_ComboComPort->setCurrentIndex(m_ComboComPort->count() > 0 ? 0 : -1);
}

void CAddrTreeDlg::NewAddrTree(LPCWSTR szName) {
    InitImageList();
    SetTreeColors();
    CString szRoot(szName);
    if (szRoot.IsEmpty()) szRoot = DEFAULT_TREE_NAME;
    m_Tree->InsertItem(szRoot, 0, 0, TVI_ROOT, TVI_LAST);

    m_szPhysAddr = DEFAULT_PHYS_ADDR;
    ::SetWindowText(m_EditPhysAddr, m_szPhysAddr);

    m_Progress->setValue(0);
    m_Tree->setFocus();

    m_nTreeAddrCount = 0;
    m_szFileName.Empty();
    m_bModified = FALSE;
}

CString CAddrTreeDlg::GetTreeName() {
    if (m_Tree == nullptr) return CString();
    HTREEITEM hRoot = m_Tree->GetRootItem();
    return hRoot != nullptr ? m_Tree->GetItemText(hRoot) : CString();
}

void CAddrTreeDlg::InitImageList() {
    BOOL bHaveList = m_ImageList.GetSafeHandle() != nullptr;
    if (!bHaveList) bHaveList = m_ImageList.Create(IDB_TREE_IMAGES, 16, 2, TREE_IMAGE_MASK);
    if (bHaveList) {
        m_Tree->SetImageList(&m_ImageList, TVSIL_NORMAL);
    } else {
        // The tree works on without images.
        ::MessageBox(GetSafeHwnd(), u"I can not create an ImageList", u"Error", MB_ICONERROR);
    }
}

void CAddrTreeDlg::SetTreeColors() {
    m_Tree->SetBkColor(TREE_BK_COLOR);
    m_Tree->SetTextColor(TREE_TEXT_COLOR);
    m_Tree->SetLineColor(TREE_LINE_COLOR);
}
