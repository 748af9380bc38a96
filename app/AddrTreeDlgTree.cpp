// The address tree as the project's model: reading item texts, finding children by number,
// the walk over all items (save, send, count, sort) and the insertion of received addresses.
#include "app/AddrTreeDlg.h"

#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"
#include "app/AddrTreeItem.h"
#include "common/CommonText.h"
#include "link/KnxComControl.h"

#include <QProgressBar>

// Reads the part from its fixed columns of the item text; it is FALSE only for an out-of-range
// part or a text too short for those columns, so a non-digit there still yields whatever _wtoi
// makes of it.
BOOL CAddrTreeDlg::GetAddrPart(const CString& szText, int nPart, int* pnValue) {
    return AddrItemGetPart(szText, nPart, pnValue);
}

BOOL CAddrTreeDlg::ParseAddr(const CString& szText, int* pnArea, int* pnLine, int* pnDevice) {
    return AddrItemParseAddr(szText, pnArea, pnLine, pnDevice);
}

int CAddrTreeDlg::GetAddrPartOr(const CString& szText, int nPart) { return AddrItemGetPartOr(szText, nPart); }

BOOL CAddrTreeDlg::ParseItemText(const CString& szText, CString* pszName, int* pnEis, CString* pszPrefix) {
    return AddrItemParseText(szText, pszName, pnEis, pszPrefix);
}

// Gives -1 while m_nFWVers is below FW_VERS_CONFIRM or the device text lacks a closed "[EIS…]"
// tag, 1 with a '*' after that tag, else 0; WalkTree passes it on as the send's confirm argument.
int CAddrTreeDlg::GetConfirmFlag(const CString& szText) { return AddrItemConfirmFlag(szText, m_nFWVers); }

// Linear search over the direct children only. For example, with nPart as the line part, the text
// "03/05 - x" reads columns 3-4, "05", giving 5. phChild may be null when only presence matters,
// as in AddGroupAddr's device check.
BOOL CAddrTreeDlg::FindChildByNumber(HTREEITEM hParent, int nNumber, int nPart, HTREEITEM* phChild) {
    if (hParent == nullptr) return FALSE;
    for (HTREEITEM hChild = m_Tree->GetChildItem(hParent); hChild != nullptr;
         hChild = m_Tree->GetNextSiblingItem(hChild)) {
        int nValue = 0;
        // A text too short for the part ends the search.
        if (!GetAddrPart(m_Tree->GetItemText(hChild), nPart, &nValue)) return FALSE;
        if (nValue == nNumber) {
            if (phChild != nullptr) *phChild = hChild;
            return TRUE;
        }
    }
    return FALSE;
}

// Walks exactly three levels below the root, area, line and device, with one behaviour per mode.
// It returns the lines written, the devices sent or the devices counted. A failed send gives -1
// and stops the walk, and *pnIndex then holds the slots attempted. Device slots are numbered in
// tree order from 0, so a sort first changes which slot each device takes.
int CAddrTreeDlg::WalkTree(int nMode, int* pnIndex) {
    HTREEITEM hRoot = m_Tree->GetRootItem();
    if (hRoot == nullptr) return 0;

    int nCounter = 0, nIndex = 0;
    BOOL bGoOn = TRUE;
    // The root's own line is written but never counted.
    if (nMode == WALK_SAVE) WriteFileLine(m_Tree->GetItemText(hRoot));

    for (HTREEITEM hArea = m_Tree->GetChildItem(hRoot); hArea != nullptr && bGoOn;
         hArea = m_Tree->GetNextSiblingItem(hArea)) {
        if (nMode == WALK_SAVE && WriteFileLine(m_Tree->GetItemText(hArea))) ++nCounter;
        for (HTREEITEM hLine = m_Tree->GetChildItem(hArea); hLine != nullptr && bGoOn;
             hLine = m_Tree->GetNextSiblingItem(hLine)) {
            if (nMode == WALK_SAVE && WriteFileLine(m_Tree->GetItemText(hLine))) ++nCounter;
            for (HTREEITEM hDevice = m_Tree->GetChildItem(hLine); hDevice != nullptr && bGoOn;
                 hDevice = m_Tree->GetNextSiblingItem(hDevice)) {
                CString szText = m_Tree->GetItemText(hDevice);
                int nArea = 0, nLine = 0, nDev = 0;
                // A device text too short to parse is skipped in every mode, so it is neither
                // counted nor given a slot.
                if (!ParseAddr(szText, &nArea, &nLine, &nDev)) continue;
                // The EIS sent and saved comes from the item data, not from the "[EIS…]" in the
                // text.
                int nEis = static_cast<int>(m_Tree->GetItemData(hDevice));
                int nConfirm = GetConfirmFlag(szText);
                switch (nMode) {
                    case WALK_SAVE:
                    case WALK_DEVICE_LINES:
                        if (WriteFileLine(szText)) ++nCounter;
                        break;
                    case WALK_SEND:
                        if (m_pKnxComControl != nullptr &&
                            m_pKnxComControl->SendAddrAndReadAnsw(nIndex, nArea, nLine, nDev, nEis, KNX_ADDR_GROUP,
                                                                  nConfirm)) {
                            ++nCounter;
                        } else {
                            nCounter = -1;
                            bGoOn = FALSE;
                        }
                        // Raised after a failure too, so the index reported includes the failing
                        // slot. For progress, slot 1 of 64 gives 1*100/63 = 1.
                        ++nIndex;
                        m_Progress->setValue(SlotProgressPos(nIndex, m_nAddrCount));
                        break;
                    case WALK_COUNT:
                        ++nCounter;
                        break;
                    default:
                        break;
                }
            }
            // Each line's devices are sorted once its walk is done, then the area's lines, and
            // finally the root's areas.
            if (nMode == WALK_SORT) m_Tree->SortChildren(hLine);
        }
        if (nMode == WALK_SORT) m_Tree->SortChildren(hArea);
    }
    if (nMode == WALK_SORT) m_Tree->SortChildren(hRoot);

    if (pnIndex != nullptr) *pnIndex = nIndex;
    return nCounter;
}

// Area and line texts are checked only when nFromImage is at or below their image value, while
// device texts are always checked. It returns the first text that fails, or an empty string when
// none fails or the tree is empty.
CString CAddrTreeDlg::FindItemOutOfRange(int nFromImage) {
    HTREEITEM hRoot = m_Tree->GetRootItem();
    if (hRoot == nullptr) return CString();
    for (HTREEITEM hArea = m_Tree->GetChildItem(hRoot); hArea != nullptr; hArea = m_Tree->GetNextSiblingItem(hArea)) {
        CString szText = m_Tree->GetItemText(hArea);
        if (nFromImage <= TREE_IMAGE_AREA && !AddrItemInRange(szText, TREE_IMAGE_AREA)) return szText;
        for (HTREEITEM hLine = m_Tree->GetChildItem(hArea); hLine != nullptr;
             hLine = m_Tree->GetNextSiblingItem(hLine)) {
            szText = m_Tree->GetItemText(hLine);
            if (nFromImage <= TREE_IMAGE_LINE && !AddrItemInRange(szText, TREE_IMAGE_LINE)) return szText;
            for (HTREEITEM hDevice = m_Tree->GetChildItem(hLine); hDevice != nullptr;
                 hDevice = m_Tree->GetNextSiblingItem(hDevice)) {
                szText = m_Tree->GetItemText(hDevice);
                // The item data is checked as well as the text, because the send takes its EIS
                // from the data.
                const DWORD_PTR nEis = m_Tree->GetItemData(hDevice);
                if (!AddrItemInRange(szText, TREE_IMAGE_DEVICE) || nEis > ENTRY_EIS_MAX) return szText;
            }
        }
    }
    return CString();
}

// Appends CRLF and converts the line to the ANSI code page. On any failure it sets m_szWriteError
// and closes the handle, so every later call in the same walk returns FALSE at once.
BOOL CAddrTreeDlg::WriteFileLine(const CString& szLine) {
    if (m_hFile == INVALID_HANDLE_VALUE) return FALSE;
    CStringA szBytes = CStringToAnsi(szLine + u"\r\n");
    DWORD nLength = static_cast<DWORD>(szBytes.GetLength());
    DWORD nWritten = 0;
    // A line longer than the reader takes would make a file that cannot be loaded again.
    if (nLength > PROJECT_LINE_MAX_BYTES || !WriteFile(m_hFile, szBytes.GetString(), nLength, &nWritten, nullptr) ||
        nWritten != nLength) {
        if (nLength > PROJECT_LINE_MAX_BYTES) {
            // The 2 bytes taken off are the CRLF appended above.
            m_szWriteError.Format(u"A line is longer than %i bytes", PROJECT_LINE_MAX_BYTES - 2);
        } else {
            m_szWriteError = GetLastErrorText();
        }
        // A save must never count as done with a line missing: closing the save's handle
        // drops it before anything reached the disk, so the old file stays as it was.
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
        return FALSE;
    }
    return TRUE;
}

// Finds or appends the area and the line under the root, then the device, always at the end.
// OnReceive sorts the tree afterwards. FALSE stops OnReceive's loop.
BOOL CAddrTreeDlg::AddGroupAddr(int nArea, int nLine, int nDevice, int nEis, int nConfirm) {
    HTREEITEM hRoot = m_Tree->GetRootItem();
    if (hRoot == nullptr) return FALSE;

    HTREEITEM hArea = nullptr;
    if (!FindChildByNumber(hRoot, nArea, ADDR_PART_AREA, &hArea)) {
        // The area text starts "%02i", so area 3 becomes "03 - …", which is the column pair
        // FindChildByNumber reads on the next call.
        hArea = m_Tree->InsertItem(FormatAreaText(nArea, DEFAULT_AREA_NAME), TREE_IMAGE_AREA, TREE_IMAGE_AREA, hRoot,
                                   TVI_LAST);
        if (hArea == nullptr) return FALSE;
    }
    HTREEITEM hLine = nullptr;
    if (!FindChildByNumber(hArea, nLine, ADDR_PART_LINE, &hLine)) {
        hLine = m_Tree->InsertItem(FormatLineText(nArea, nLine, DEFAULT_LINE_NAME), TREE_IMAGE_LINE, TREE_IMAGE_LINE,
                                   hArea, TVI_LAST);
        if (hLine == nullptr) return FALSE;
    }
    if (!FindChildByNumber(hLine, nDevice, ADDR_PART_DEVICE)) {
        HTREEITEM hDevice =
            m_Tree->InsertItem(FormatDeviceText(nArea, nLine, nDevice, DEFAULT_DEVICE_NAME, nEis, nConfirm == 1),
                               TREE_IMAGE_DEVICE, TREE_IMAGE_DEVICE, hLine, TVI_LAST);
        if (hDevice == nullptr) return FALSE;
        // WalkTree and FindItemOutOfRange read the EIS from this data.
        m_Tree->SetItemData(hDevice, static_cast<DWORD_PTR>(nEis));
        ++m_nTreeAddrCount;
    } else if (!m_bIgnoreDuplicates) {
        // The item already there stays as it is; the received entry is dropped.
        CString szText;
        szText.Format(u"Warning, device with address %02i/%02i/%03i already exist!", nArea, nLine, nDevice);
        int nAnswer = ::MessageBox(GetSafeHwnd(), szText, u"Warning", MB_ICONWARNING | MB_ABORTRETRYIGNORE);
        // Only Abort or Cancel stop the insertion. Ignore suppresses the question for the rest of
        // this receive, because OnReceive resets the flag before its loop. Any other answer goes
        // on and asks again at the next duplicate.
        if (nAnswer == IDABORT || nAnswer == IDCANCEL) return FALSE;
        if (nAnswer == IDIGNORE) m_bIgnoreDuplicates = TRUE;
    }
    return TRUE;
}
