// Editing the address tree by hand: new areas, lines and devices under the selected item,
// removing, renaming and sorting items, the selected device's EIS type and confirmation mark,
// and the converter's physical address. Numbers and names come from the address-input
// dialog; every command gives the focus back to the tree.
#include "app/AddrTreeDlg.h"

#include "platform/MessageBox.h"
#include "platform/qt/WindowText.h"
#include "app/AddrDialog.h"
#include "app/AddrTreeItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The greatest numbers of a group address (area/line/device) and of a physical address.
const int kMaxArea = ADDR_MAX_AREA;
const int kMaxLine = ADDR_MAX_LINE;
const int kMaxDevice = ADDR_MAX_DEVICE;
const int kMaxPhysArea = PHYS_MAX_AREA;
const int kMaxPhysLine = PHYS_MAX_LINE;
const int kMaxPhysDevice = ADDR_MAX_DEVICE;

void EditError(CAddrTreeDlg& xDlg, const CString& szText) {
    ::MessageBox(xDlg.GetSafeHwnd(), szText, u"Error", MB_OK | MB_ICONERROR);
}

// The smallest number from nFrom to nMax that no child of hParent has at nPart; -1 when all
// are taken.
int FirstFreeNumber(CAddrTreeDlg& xDlg, HTREEITEM hParent, int nFrom, int nMax, int nPart) {
    for (int n = nFrom; n <= nMax; ++n) {
        if (!xDlg.FindChildByNumber(hParent, n, nPart)) return n;
    }
    return -1;
}

// Inserts szText as hParent's last child with the image of its level and sorts hParent's
// children; null when the tree refuses it.
HTREEITEM InsertSorted(CAddrTreeDlg& xDlg, HTREEITEM hParent, const CString& szText, int nImage) {
    HTREEITEM hItem = xDlg.m_Tree->InsertItem(szText, nImage, nImage, hParent, TVI_LAST);
    if (hItem != nullptr) xDlg.m_Tree->SortChildren(hParent);
    return hItem;
}

HTREEITEM NewArea(CAddrTreeDlg& xDlg, HTREEITEM hRoot) {
    int nNumber = FirstFreeNumber(xDlg, hRoot, 0, kMaxArea, ADDR_PART_AREA);
    if (nNumber < 0) {
        EditError(xDlg, u"There is no place for next area because is allowed max. 15 areas in the whole tree!");
        return nullptr;
    }
    CString szName(DEFAULT_AREA_NAME);
    CAddrDialog xInput(&xDlg);
    if (xInput.InputAddr(&nNumber, kMaxArea, &szName, u"Input new Area (0-15)", FALSE, FALSE) != IDOK) return nullptr;
    // The user may have changed the proposed number.
    if (xDlg.FindChildByNumber(hRoot, nNumber, ADDR_PART_AREA)) {
        CString szText;
        szText.Format(u"Area with address %02i already exists!", nNumber);
        EditError(xDlg, szText);
        return nullptr;
    }
    CString szText;
    szText.Format(u"%02i - %s", nNumber, szName);
    HTREEITEM hItem = InsertSorted(xDlg, hRoot, szText, TREE_IMAGE_AREA);
    if (hItem != nullptr) xDlg.m_bModified = TRUE;
    return hItem;
}

HTREEITEM NewLine(CAddrTreeDlg& xDlg, HTREEITEM hArea) {
    int nNumber = FirstFreeNumber(xDlg, hArea, 0, kMaxLine, ADDR_PART_LINE);
    if (nNumber < 0) {
        EditError(xDlg, u"There is no place for next line because is allowed max. 7 lines under an area!");
        return nullptr;
    }
    // The area's number as its text starts.
    CString szPrefix = xDlg.m_Tree->GetItemText(hArea).Left(2);
    CString szName(DEFAULT_LINE_NAME);
    CAddrDialog xInput(&xDlg);
    if (xInput.InputAddr(&nNumber, kMaxLine, &szName, u"Input new Line (0-7)", FALSE, FALSE) != IDOK) return nullptr;
    if (xDlg.FindChildByNumber(hArea, nNumber, ADDR_PART_LINE)) {
        CString szText;
        szText.Format(u"Line with address %s/%02i already exists!", szPrefix, nNumber);
        EditError(xDlg, szText);
        return nullptr;
    }
    CString szText;
    szText.Format(u"%s/%02i - %s", szPrefix, nNumber, szName);
    HTREEITEM hItem = InsertSorted(xDlg, hArea, szText, TREE_IMAGE_LINE);
    if (hItem != nullptr) xDlg.m_bModified = TRUE;
    return hItem;
}

HTREEITEM NewDevice(CAddrTreeDlg& xDlg, HTREEITEM hLine) {
    // Area and line as the line's text starts ("%02i/%02i").
    CString szPrefix = xDlg.m_Tree->GetItemText(hLine).Left(5);
    // Group address 0/0/0 is not allowed, so under line 00/00 the first proposal is 001.
    BOOL bZeroLine =
        xDlg.GetAddrPartOr(szPrefix, ADDR_PART_AREA) == 0 && xDlg.GetAddrPartOr(szPrefix, ADDR_PART_LINE) == 0;
    int nNumber = FirstFreeNumber(xDlg, hLine, bZeroLine ? 1 : 0, kMaxDevice, ADDR_PART_DEVICE);
    if (nNumber < 0) {
        EditError(xDlg, u"There is no place for next device because is allowed max. 255 devices under a line!");
        return nullptr;
    }
    // Every device takes one slot of the converter. While no converter has told its slot
    // count (-1), a project can still be prepared: Send checks the count anyway.
    if (xDlg.m_nAddrCount >= 0 && xDlg.m_nTreeAddrCount >= xDlg.m_nAddrCount) {
        CString szText;
        szText.Format(u"There is no place for next device because is allowed max. %i devices in the whole tree!",
                      xDlg.m_nAddrCount);
        EditError(xDlg, szText);
        return nullptr;
    }
    CString szName(DEFAULT_DEVICE_NAME);
    CAddrDialog xInput(&xDlg);
    if (xInput.InputAddr(&nNumber, kMaxDevice, &szName, u"Input new Device (0-255)", FALSE, FALSE) != IDOK) {
        return nullptr;
    }
    if (xDlg.FindChildByNumber(hLine, nNumber, ADDR_PART_DEVICE)) {
        CString szText;
        szText.Format(u"Device with address %s/%03i already exists!", szPrefix, nNumber);
        EditError(xDlg, szText);
        return nullptr;
    }
    if (bZeroLine && nNumber == 0) {
        CString szText;
        szText.Format(u"Input device with address %s/%03i isn't allowed!", szPrefix, nNumber);
        EditError(xDlg, szText);
        return nullptr;
    }
    // Exactly the type the list shows, also one it holds only for a device of that type. It
    // always has a selection; without one the first type is the list's own default.
    int nEis = xDlg.GetShownEisType();
    if (nEis < 0) nEis = 1;
    CString szText;
    szText.Format(u"%s/%03i - %s [EIS%i]", szPrefix, nNumber, szName, nEis);
    HTREEITEM hItem = xDlg.m_Tree->InsertItem(szText, TREE_IMAGE_DEVICE, TREE_IMAGE_DEVICE, hLine, TVI_LAST);
    if (hItem == nullptr) return nullptr;
    xDlg.m_Tree->SetItemData(hItem, static_cast<DWORD_PTR>(nEis));
    xDlg.m_Tree->SortChildren(hLine);
    ++xDlg.m_nTreeAddrCount;
    xDlg.m_bModified = TRUE;
    return hItem;
}

// Whether a device text carries the confirmation mark, whatever the converter's firmware:
// editing a name or a type keeps the mark as it stands.
BOOL HasConfirmMark(const CString& szText) { return AddrItemConfirmFlag(szText, FW_VERS_CONFIRM) == 1; }

}  // namespace

void CAddrTreeDlg::OnNewAddress() {
    HTREEITEM hSelected = m_Tree->GetSelectedItem();
    int nImage = -1;
    int nSelectedImage = -1;
    if (hSelected == nullptr || !m_Tree->GetItemImage(hSelected, nImage, nSelectedImage)) {
        m_Tree->setFocus();
        return;
    }
    // The selected item's level says what comes under it; nothing comes under a device.
    HTREEITEM hNew = nullptr;
    if (nImage == TREE_IMAGE_ROOT) {
        hNew = NewArea(*this, hSelected);
    } else if (nImage == TREE_IMAGE_AREA) {
        hNew = NewLine(*this, hSelected);
    } else if (nImage == TREE_IMAGE_LINE) {
        hNew = NewDevice(*this, hSelected);
    }
    if (hNew != nullptr) {
        // So that the new child can be seen.
        m_Tree->SelectItem(hSelected);
        m_Tree->Expand(hSelected, TVE_EXPAND);
    }
    m_Tree->setFocus();
    ShowConverterInfo();
}

void CAddrTreeDlg::OnRemove() {
    HTREEITEM hSelected = m_Tree->GetSelectedItem();
    // The project itself cannot be removed.
    if (hSelected != nullptr && hSelected != m_Tree->GetRootItem()) {
        if (m_Tree->DeleteItem(hSelected)) {
            m_bModified = TRUE;
            m_nTreeAddrCount = WalkTree(WALK_COUNT);
        } else {
            EditError(*this, u"I can not remove the item!");
        }
    }
    m_Tree->setFocus();
    ShowConverterInfo();
}

void CAddrTreeDlg::OnEditName() {
    HTREEITEM hSelected = m_Tree->GetSelectedItem();
    HTREEITEM hRoot = m_Tree->GetRootItem();
    if (hSelected == nullptr || hRoot == nullptr) {
        m_Tree->setFocus();
        return;
    }

    if (hSelected == hRoot) {
        CString szName = m_Tree->GetItemText(hRoot);
        int nNumber = 0;
        CAddrDialog xInput(this);
        // A project keeps its name rather than take an empty one.
        if (xInput.InputAddr(&nNumber, 0, &szName, u"Edit Project Name", TRUE, FALSE) == IDOK && !szName.IsEmpty()) {
            if (m_Tree->SetItemText(hRoot, szName)) m_bModified = TRUE;
        }
        m_Tree->setFocus();
        return;
    }

    CString szText = m_Tree->GetItemText(hSelected);
    CString szName;
    int nDash = AddrItemDashPos(szText);
    if (nDash < ADDR_DASH_AREA || !ParseItemText(szText, &szName)) {
        m_Tree->setFocus();
        return;
    }
    // Only the name changes: the number is shown but cannot be edited here.
    int nArea = 0, nLine = 0, nDevice = 0;
    int nNumber = 0, nMax = 0, nPart = 0;
    LPCWSTR szCaption = nullptr;
    if (nDash == ADDR_DASH_AREA) {
        GetAddrPart(szText, ADDR_PART_AREA, &nArea);
        nNumber = nArea;
        nMax = kMaxArea;
        nPart = ADDR_PART_AREA;
        szCaption = u"Edit Area Name";
    } else if (nDash == ADDR_DASH_LINE) {
        GetAddrPart(szText, ADDR_PART_AREA, &nArea);
        GetAddrPart(szText, ADDR_PART_LINE, &nLine);
        nNumber = nLine;
        nMax = kMaxLine;
        nPart = ADDR_PART_LINE;
        szCaption = u"Edit Line Name";
    } else if (nDash == ADDR_DASH_DEVICE && ParseAddr(szText, &nArea, &nLine, &nDevice)) {
        nNumber = nDevice;
        nMax = kMaxDevice;
        nPart = ADDR_PART_DEVICE;
        szCaption = u"Edit Device Name";
    }
    if (szCaption != nullptr) {
        // The dialog takes a number beyond its greatest as the greatest; the item keeps the
        // number its text has (none out of range is loaded, but the tree does not rely on that).
        int nShown = nNumber;
        CAddrDialog xInput(this);
        if (xInput.InputAddr(&nShown, nMax, &szName, szCaption, TRUE, FALSE) == IDOK) {
            CString szNew;
            if (nPart == ADDR_PART_AREA) {
                szNew = FormatAreaText(nNumber, szName);
            } else if (nPart == ADDR_PART_LINE) {
                szNew = FormatLineText(nArea, nNumber, szName);
            } else {
                int nEis = static_cast<int>(m_Tree->GetItemData(hSelected));
                szNew = FormatDeviceText(nArea, nLine, nNumber, szName, nEis, HasConfirmMark(szText));
            }
            if (FindChildByNumber(m_Tree->GetParentItem(hSelected), nNumber, nPart) &&
                m_Tree->SetItemText(hSelected, szNew)) {
                m_bModified = TRUE;
            }
        }
    }
    m_Tree->setFocus();
}

void CAddrTreeDlg::OnSortSelected() {
    HTREEITEM hSelected = m_Tree->GetSelectedItem();
    if (hSelected != nullptr) m_Tree->SortChildren(hSelected);
    m_Tree->setFocus();
}

void CAddrTreeDlg::OnChangePhysAddr() {
    const CString szBefore = m_szPhysAddr;
    AskPhysAddr();
    // The address is saved with the project, so a changed one must not be lost unasked.
    if (m_szPhysAddr != szBefore) m_bModified = TRUE;
}

void CAddrTreeDlg::AskPhysAddr() {
    int nArea = kMaxPhysArea, nLine = kMaxPhysLine, nDevice = kMaxPhysDevice;
    if (!ParseAddr(m_szPhysAddr, &nArea, &nLine, &nDevice)) return;
    const CString szBefore = m_szPhysAddr;

    // Area, line and device one after another; each confirmed step is kept at once.
    BOOL bStored = FALSE;   // a step was confirmed, so the address is the command's own
    BOOL bRefused = FALSE;  // the device step asked for 00.00.000
    CAddrDialog xInputArea(this);
    if (xInputArea.InputAddr(&nArea, kMaxPhysArea, nullptr, u"Input Area (0-15)", FALSE, TRUE) == IDOK) {
        bStored = TRUE;
        m_szPhysAddr = FormatPhysAddr(nArea, nLine, nDevice);
        ::SetWindowText(m_EditPhysAddr, m_szPhysAddr);
        CAddrDialog xInputLine(this);
        if (xInputLine.InputAddr(&nLine, kMaxPhysLine, nullptr, u"Input Line (0-15)", FALSE, TRUE) == IDOK) {
            m_szPhysAddr = FormatPhysAddr(nArea, nLine, nDevice);
            ::SetWindowText(m_EditPhysAddr, m_szPhysAddr);
            int nDeviceAsked = nDevice;
            CAddrDialog xInputDevice(this);
            if (xInputDevice.InputAddr(&nDeviceAsked, kMaxPhysDevice, nullptr, u"Input Device (0-255)", FALSE, TRUE) ==
                IDOK) {
                if (nArea != 0 || nLine != 0 || nDeviceAsked != 0) {
                    m_szPhysAddr = FormatPhysAddr(nArea, nLine, nDeviceAsked);
                    ::SetWindowText(m_EditPhysAddr, m_szPhysAddr);
                    m_Tree->setFocus();
                    return;
                }
                bRefused = TRUE;
            }
        }
    }
    // The kept steps hold the old device number. Whichever step ended the command, it must not
    // leave 00.00.000 behind: that is refused like the device step's, and the address goes
    // back to what it was before the command. An address of 00.00.000 that came from a
    // project file or the converter stays when no step was confirmed.
    BOOL bZeroKept = bStored && nArea == 0 && nLine == 0 && nDevice == 0;
    if (bRefused || bZeroKept) {
        CString szText;
        szText.Format(u"Input device with address %02i.%02i.%03i isn't allowed!", 0, 0, 0);
        EditError(*this, szText);
        if (bZeroKept) m_szPhysAddr = szBefore;
    }
    ::SetWindowText(m_EditPhysAddr, m_szPhysAddr);
    m_Tree->setFocus();
}

void CAddrTreeDlg::OnTreeSelChanged(NMHDR* /*pHdr*/, LRESULT* pResult) {
    HTREEITEM hSelected = m_Tree->GetSelectedItem();
    CString szText = hSelected != nullptr ? m_Tree->GetItemText(hSelected) : CString();
    int nEis = -1;
    if (!ParseItemText(szText, nullptr, &nEis)) nEis = -1;
    // A device shows its type, also one the list does not offer (as an entry of its own, so
    // that it can be picked back); the list keeps its choice for the other items.
    if (nEis >= 0) ShowEisType(nEis);
    // The mark can be set only on a device and only from firmware 3.0 on.
    int nConfirm = nEis < 0 ? -1 : GetConfirmFlag(szText);
    m_CheckReqConfirm->setEnabled(nConfirm == 0 || nConfirm == 1);
    m_CheckReqConfirm->setChecked(nConfirm == 1);
    if (pResult != nullptr) *pResult = 0;
}

void CAddrTreeDlg::OnEisSelChange() {
    // The picked entry's own number: the standard entries stand for EIS1 to EIS15, the extra
    // one for the type it was made for.
    int nEis = GetShownEisType();
    HTREEITEM hSelected = m_Tree->GetSelectedItem();
    if (hSelected != nullptr && nEis >= 0) {
        CString szText = m_Tree->GetItemText(hSelected);
        CString szPrefix;
        int nOldEis = -1;
        if (ParseItemText(szText, nullptr, &nOldEis, &szPrefix) && nOldEis >= 0) {
            CString szNew;
            szNew.Format(u"%s [EIS%i]%s", szPrefix, nEis, HasConfirmMark(szText) ? u" *" : u"");
            // Send takes the type from the item's data, the text shows it: both or neither.
            if (m_Tree->SetItemData(hSelected, static_cast<DWORD_PTR>(nEis)) && m_Tree->SetItemText(hSelected, szNew)) {
                m_bModified = TRUE;
            }
        }
    }
    m_Tree->setFocus();
}

void CAddrTreeDlg::OnRequireConfirmation() {
    BOOL bWanted = m_CheckReqConfirm->isChecked();
    HTREEITEM hSelected = m_Tree->GetSelectedItem();
    if (hSelected != nullptr && m_nFWVers >= FW_VERS_CONFIRM) {
        CString szText = m_Tree->GetItemText(hSelected);
        CString szPrefix;
        int nEis = -1;
        if (ParseItemText(szText, nullptr, &nEis, &szPrefix) && nEis >= 0) {
            CString szNew;
            szNew.Format(u"%s [EIS%i]%s", szPrefix, nEis, bWanted ? u" *" : u"");
            if (m_Tree->SetItemText(hSelected, szNew)) m_bModified = TRUE;
        }
    }
    m_Tree->setFocus();
}
