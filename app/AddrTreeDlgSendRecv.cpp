// Moving the address table between the tree and the converter: Send writes the tree's
// devices from slot 0 in the tree's order, empties the other slots and writes the physical
// address; Receive reads every slot and the physical address into a new tree; Clear all
// empties every slot. Each runs on the dialog's thread, one link exchange per slot.
#include "app/AddrTreeDlg.h"

#include "platform/Comm.h"
#include "platform/MessageBox.h"
#include "platform/qt/WindowText.h"
#include "app/AddrTreeItem.h"
#include "common/CommonSystem.h"
#include "link/KnxComControl.h"

#include <QLineEdit>
#include <QProgressBar>

namespace {

// Writes an empty entry into one slot.
BOOL SendEmptySlot(CKnxComControl* pLink, int nSlot) {
    return pLink->SendAddrAndReadAnsw(nSlot, 0, 0, 0, 0, KNX_ADDR_EMPTY, -1);
}

BOOL PurgeLink(CKnxComControl* pLink) {
    return PurgeComm(pLink->m_hCom, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
}

}  // namespace

BOOL CAddrTreeDlg::PrepareTransfer() {
    if (!IsPortOpened()) {
        AfxMessageBox(u"Serial or net port isn't opened!", MB_ICONERROR);
        return FALSE;
    }
    if (m_nFWVers < 0) {
        CString szFWVers;
        if (!ReadConverterInfo(&szFWVers)) {
            CString szText;
            szText.Format(u"Error receiving FW version from converter:\n\n%s\n", m_pKnxComControl->m_szLastError);
            AfxMessageBox(szText, MB_ICONERROR);
            ShowConverterInfo();
            return FALSE;
        }
    }
    ShowConverterInfo();
    return TRUE;
}

void CAddrTreeDlg::OnSend() {
    if (!PrepareTransfer()) return;
    CKnxComControl* pLink = m_pKnxComControl;
    // What no slot holds would be masked by the link into another address: refused before
    // anything is written, so the converter keeps its table. The type sent is the item data.
    CString szText;
    const CString szDevice = FindItemOutOfRange(TREE_IMAGE_DEVICE);
    if (!szDevice.IsEmpty()) {
        szText.Format(
            u"Group address \"%s\" can't be sent to converter (area 0-15, line 0-7, device 0-255, EIS 0-255)!",
            szDevice);
    } else if (!PhysAddrInRange(m_szPhysAddr)) {
        szText.Format(u"Physical address \"%s\" can't be sent to converter (area 0-15, line 0-15, device 0-255)!",
                      m_szPhysAddr);
    }
    if (!szText.IsEmpty()) {
        AfxMessageBox(szText, MB_ICONERROR);
        m_Tree->setFocus();
        return;
    }
    if (pLink->m_bComOpened && !PurgeLink(pLink)) {
        AfxMessageBox(u"Cannot clear receiving or sending buffer!", MB_ICONERROR);
        return;
    }
    const int nDevices = WalkTree(WALK_COUNT);
    m_nTreeAddrCount = nDevices;
    if (m_nAddrCount < nDevices) {
        szText.Format(u"Warning, count of devices is %i but maximum supported is %i! Continue?", nDevices,
                      m_nAddrCount);
        if (AfxMessageBox(szText, MB_ICONWARNING | MB_OKCANCEL) != IDOK) return;
    }

    SetStandardCursor(IDC_WAIT);
    int nIndex = 0;
    int nSent = WalkTree(WALK_SEND, &nIndex);
    int nEmptied = 0;
    if (nSent < 0) {
        // The index counts the slots attempted, the failing one included.
        szText.Format(u"Error sending group addresses (address=%i) to converter:\n\n%s\n", nIndex,
                      pLink->m_szLastError);
    } else {
        for (int nSlot = nSent; nSlot < m_nAddrCount; ++nSlot) {
            if (!SendEmptySlot(pLink, nSlot)) {
                nEmptied = -1;
                szText.Format(u"Error sending group addresses (address=%i) to converter:\n\n%s\n", nSlot,
                              pLink->m_szLastError);
                break;
            }
            ++nEmptied;
            m_Progress->setValue(SlotProgressPos(nSlot, m_nAddrCount));
        }
    }
    if (nSent >= 0 && nEmptied >= 0) {
        // Checked before the tree phase: the numbers are there.
        int nArea = -1, nLine = -1, nDevice = -1;
        ParseAddr(m_szPhysAddr, &nArea, &nLine, &nDevice);
        if (pLink->SendAddrAndReadAnsw(KNX_PHYS_ADDR_INDEX, nArea, nLine, nDevice, 0, KNX_ADDR_PHYS, -1)) {
            ++nSent;
        } else {
            nSent = -1;
            szText.Format(u"Error sending physical address to converter:\n\n%s\n", pLink->m_szLastError);
        }
    }
    m_Progress->setValue(0);
    SetStandardCursor(IDC_ARROW);

    const BOOL bFailed = nSent < 0 || nEmptied < 0;
    // nSent counts the physical address too.
    if (!bFailed) szText.Format(u"It was sent %i addresses (%i group addresses added).", nEmptied + nSent, nSent - 1);
    ::MessageBox(GetSafeHwnd(), szText, bFailed ? u"Error" : u"Info", MB_ICONINFORMATION);
    m_Tree->setFocus();
    ShowConverterInfo();
}

void CAddrTreeDlg::OnReceive() {
    if (!PrepareTransfer()) return;
    CKnxComControl* pLink = m_pKnxComControl;
    CString szText;
    const BOOL bConfirmSupported = m_nFWVers >= FW_VERS_CONFIRM;
    if (!AskToDropChanges(g_szTreeLostQuery)) return;
    // A failed purge only warns here: the reads that follow check every reply anyway.
    if (pLink->m_bComOpened && !PurgeLink(pLink))
        AfxMessageBox(u"Cannot clear receiving or sending buffer!", MB_ICONERROR);

    m_Tree->DeleteAllItems();
    NewAddrTree(u"");
    m_bIgnoreDuplicates = FALSE;
    SetStandardCursor(IDC_WAIT);

    int nReceived = 0;
    for (int i = 0; i < m_nAddrCount; ++i) {
        int nArea = 0, nLine = 0, nDevice = 0, nEis = 0, nValid = 0, nReqConfirm = -1;
        if (!pLink->QueryForAddrAndReadAnsw(i, &nArea, &nLine, &nDevice, &nEis, &nValid, KNX_ADDR_GROUP,
                                            bConfirmSupported, &nReqConfirm)) {
            szText.Format(u"Error receiving group addresses (address=%i) from converter:\n\n%s\n", i,
                          pLink->m_szLastError);
            nReceived = -1;
            break;
        }
        ++nReceived;
        m_Progress->setValue(SlotProgressPos(i, m_nAddrCount));
        if (nValid && !AddGroupAddr(nArea, nLine, nDevice, nEis, bConfirmSupported ? nReqConfirm : -1)) {
            szText.Format(u"Error inserting received group address (%i).", i);
            nReceived = -1;
            break;
        }
    }
    if (nReceived >= 0) {
        int nArea = 0, nLine = 0, nDevice = 0, nEis = 0, nValid = 0;
        if (pLink->QueryForAddrAndReadAnsw(KNX_PHYS_ADDR_INDEX, &nArea, &nLine, &nDevice, &nEis, &nValid, KNX_ADDR_PHYS,
                                           FALSE, nullptr)) {
            ++nReceived;
            m_szPhysAddr = FormatPhysAddr(nArea, nLine, nDevice);
            ::SetWindowText(m_EditPhysAddr, m_szPhysAddr);
        } else {
            nReceived = -1;
            szText.Format(u"Error receiving physical address from converter:\n\n%s\n", pLink->m_szLastError);
        }
    }
    // Every slot read, valid or empty, and the physical address.
    if (nReceived >= 0) szText.Format(u"It was received %i addresses.", nReceived);
    ::MessageBox(GetSafeHwnd(), szText, nReceived < 0 ? u"Error" : u"Info", MB_ICONINFORMATION);
    m_Progress->setValue(0);
    SetStandardCursor(IDC_ARROW);

    // What was received stands in the tree, also after a failure, and is not saved yet.
    m_bModified = TRUE;
    m_nTreeAddrCount = WalkTree(WALK_COUNT);
    WalkTree(WALK_SORT);
    m_Tree->Expand(m_Tree->GetRootItem(), TVE_EXPAND);
    m_Tree->setFocus();
    ShowConverterInfo();
}

void CAddrTreeDlg::OnClearAll() {
    if (!IsPortOpened()) {
        AfxMessageBox(u"Failed to open serial or net port!", MB_ICONERROR);
        return;
    }
    CString szText;
    int nCleared = 0;
    for (int i = 0; i < m_nAddrCount; ++i) {
        if (!SendEmptySlot(m_pKnxComControl, i)) {
            szText.Format(u"Error clearing all addresses:\n\n%s\n", m_pKnxComControl->m_szLastError);
            ::MessageBox(GetSafeHwnd(), szText, u"Error", MB_ICONINFORMATION);
            break;
        }
        ++nCleared;
    }
    szText.Format(u"It was sended %i addresses (all addresses were setting to FFFFh, eis=0).", nCleared);
    ::MessageBox(GetSafeHwnd(), szText, u"Info", MB_ICONINFORMATION);
}
