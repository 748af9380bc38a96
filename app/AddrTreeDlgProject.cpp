// Project files: New, Open and Save As. A project file is the tree's item texts, one per
// line in the ANSI code page with CR LF, the root first, then depth first, the converter's
// physical address last.
#include "app/AddrTreeDlg.h"

#include "platform/FileDialog.h"
#include "platform/FileSave.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/qt/WindowText.h"
#include "app/AddrTreeItem.h"
#include "common/CommonPath.h"
#include "common/CommonText.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const WCHAR s_szFilter[] = u"Configuration files (*.tvc)|*.tvc|All files (*.*)|*.*||";
const WCHAR s_szDefExt[] = u"*.tvc";
// The file-name field's buffer, in characters.
const int kFileNameSize = 2048;

// Runs the project file dialog starting with szFileName; the chosen full path, or FALSE.
BOOL RunProjectFileDialog(BOOL bOpen, HWND hOwner, const CString& szFileName, CString* pszPath) {
    CFileDialog xDlg(bOpen, s_szDefExt, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, s_szFilter, hOwner);
    std::vector<WCHAR> xBuffer(kFileNameSize, 0);
    int nCopy = std::min(szFileName.GetLength(), kFileNameSize - 1);
    std::copy_n(szFileName.GetString(), nCopy, xBuffer.data());
    xDlg.m_ofn.lpstrFile = xBuffer.data();
    xDlg.m_ofn.nMaxFile = kFileNameSize;
    if (xDlg.DoModal() != IDOK) return FALSE;
    *pszPath = xDlg.GetPathName();
    return TRUE;
}

enum class ELineRead { Line, End, Bad };

// One line without its LF or CR LF (a last line without a line end is taken whole). A line
// with a NUL byte, a read error, and a line that would not fit with the CR LF that Save gives
// it (so that whatever Open takes can be saved again) are refused.
ELineRead ReadProjectLine(FILE* pFile, std::string* pszLine) {
    pszLine->clear();
    int ch;
    while ((ch = std::fgetc(pFile)) != EOF && ch != '\n') {
        // Room for a CR that may still come off.
        if (ch == 0 || pszLine->size() + 1 >= PROJECT_LINE_MAX_BYTES) return ELineRead::Bad;
        pszLine->push_back(static_cast<char>(ch));
    }
    if (std::ferror(pFile)) return ELineRead::Bad;
    if (ch == EOF && pszLine->empty()) return ELineRead::End;
    if (!pszLine->empty() && pszLine->back() == '\r') pszLine->pop_back();
    if (pszLine->size() + 2 > PROJECT_LINE_MAX_BYTES) return ELineRead::Bad;
    return ELineRead::Line;
}

enum class EProjectOpen { Opened, Missing, NotAFile };

// Opens the project for reading. Only a regular file is read: a FIFO would wait for a writer
// and hold the whole window, and a device or a directory is no project. The path is looked at
// before it is opened, and what was opened is checked again in case it was replaced meanwhile.
EProjectOpen OpenProjectFile(const CString& szPath, FILE** ppFile) {
    const std::string szNative = PathToNative(szPath);
    struct stat xStat;
    if (stat(szNative.c_str(), &xStat) == 0 && !S_ISREG(xStat.st_mode)) return EProjectOpen::NotAFile;
    int hFile = open(szNative.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (hFile < 0) return EProjectOpen::Missing;
    if (fstat(hFile, &xStat) != 0 || !S_ISREG(xStat.st_mode)) {
        close(hFile);
        return EProjectOpen::NotAFile;
    }
    *ppFile = fdopen(hFile, "rb");
    if (*ppFile == nullptr) {
        close(hFile);
        return EProjectOpen::Missing;
    }
    return EProjectOpen::Opened;
}

}  // namespace

void CAddrTreeDlg::OnFileSaveAs() {
    CString szPath;
    if (RunProjectFileDialog(FALSE, GetSafeHwnd(), m_szFileName, &szPath) && m_hFile == INVALID_HANDLE_VALUE) {
        CString szName = GetFileNameFromPath(szPath, FALSE);
        CString szReason;
        if (WriteProjectFile(szPath, &szReason)) {
            m_szFileName = szName;
            m_bModified = FALSE;
        } else {
            CString szText;
            szText.Format(u"Project \"%s\" can't be saved to file \"%s\"! %s", GetTreeName(), szName, szReason);
            ::MessageBox(GetSafeHwnd(), szText, u"Error", MB_ICONERROR);
        }
    }
    m_Tree->setFocus();
}

BOOL CAddrTreeDlg::WriteProjectFile(const CString& szPath, CString* pszReason) {
    auto fnFail = [pszReason](const CString& szWhy) {
        pszReason->Format(u"%s.", szWhy);
        return FALSE;
    };
    // What Open would refuse is not written.
    CString szRefused = FindItemOutOfRange(TREE_IMAGE_AREA);
    if (szRefused.IsEmpty() && !PhysAddrInRange(m_szPhysAddr)) szRefused = m_szPhysAddr;
    if (!szRefused.IsEmpty()) {
        pszReason->Format(u"Item \"%s\" is out of range.", szRefused);
        return FALSE;
    }
    // The lines are gathered by the save and reach the disk only whole, in one commit that
    // either replaces the old file or leaves it as it was (or says that it could not).
    m_hFile = BeginFileSave(szPath);
    if (m_hFile == INVALID_HANDLE_VALUE) return fnFail(GetLastErrorText());
    m_szWriteError.Empty();
    WalkTree(WALK_SAVE);
    WriteFileLine(m_szPhysAddr);
    // A failed line has closed m_hFile, which drops the save.
    if (!m_szWriteError.IsEmpty()) return fnFail(m_szWriteError);
    BOOL bIncomplete = FALSE;
    BOOL bSaved = CommitFileSave(m_hFile, &bIncomplete);
    m_hFile = INVALID_HANDLE_VALUE;
    if (bSaved) return TRUE;
    fnFail(GetLastErrorText());
    if (bIncomplete) *pszReason += u" The file on disk is now incomplete.";
    return FALSE;
}

void CAddrTreeDlg::OnFileOpen() {
    if (!AskToDropChanges(g_szTreeLostQuery)) return;

    // A cancelled file dialog keeps the tree, so it keeps its unsaved mark too: the changes
    // are dropped only once a file is chosen and the tree is emptied for it.
    CString szPath;
    if (!RunProjectFileDialog(TRUE, GetSafeHwnd(), m_szFileName, &szPath)) {
        m_Tree->setFocus();
        return;
    }
    m_bModified = FALSE;
    CString szName = GetFileNameFromPath(szPath, FALSE);

    m_Tree->DeleteAllItems();
    m_hReadArea = nullptr;
    m_hReadLine = nullptr;

    FILE* pFile = nullptr;
    EProjectOpen eOpen = OpenProjectFile(szPath, &pFile);
    if (eOpen != EProjectOpen::Opened) {
        CString szText;
        if (eOpen == EProjectOpen::NotAFile) {
            szText.Format(u"File \"%s\" can't be opened because it isn't a regular file!", szName);
        } else {
            szText.Format(u"File \"%s\" can't be opened because it doesn't exist!", szName);
        }
        ::MessageBox(GetSafeHwnd(), szText, u"Error", MB_ICONERROR);
    } else {
        std::string szLine;
        ELineRead eRead;
        int nLine = 0;
        while ((eRead = ReadProjectLine(pFile, &szLine)) != ELineRead::End) {
            ++nLine;
            if (eRead == ELineRead::Bad || !AddFileLine(AnsiStringToCString(CStringA(szLine)))) {
                CString szText;
                szText.Format(u"Syntax error while reading from file \"%s\"! Line %i isn't valid.", szName, nLine);
                ::MessageBox(GetSafeHwnd(), szText, u"Error", MB_ICONERROR);
                m_Tree->DeleteAllItems();
                NewAddrTree(u"");
                break;
            }
        }
        std::fclose(pFile);
        m_szFileName = szName;
    }

    HTREEITEM hRoot = m_Tree->GetRootItem();
    if (hRoot == nullptr) {
        CString szText;
        szText.Format(u"Syntax error while reading from file \"%s\"! It contains empty address tree!", szName);
        ::MessageBox(GetSafeHwnd(), szText, u"Error", MB_ICONERROR);
        m_Tree->DeleteAllItems();
        NewAddrTree(u"");
    }
    m_hReadArea = nullptr;
    m_hReadLine = nullptr;

    m_nTreeAddrCount = WalkTree(WALK_COUNT);
    WalkTree(WALK_SORT);
    if (hRoot != nullptr) m_Tree->Expand(hRoot, TVE_EXPAND);
    m_Tree->setFocus();
    ShowConverterInfo();
}

BOOL CAddrTreeDlg::AddFileLine(const CString& szLine) {
    HTREEITEM hRoot = m_Tree->GetRootItem();
    if (hRoot == nullptr) {
        if (szLine.IsEmpty()) return FALSE;
        NewAddrTree(szLine);
        return TRUE;
    }
    // Numbers that no converter slot holds would go out as another address: such a file is
    // refused here.
    const int p = AddrItemDashPos(szLine);
    if (p < ADDR_DASH_AREA) {
        if (!PhysAddrInRange(szLine)) return FALSE;
        m_szPhysAddr = szLine;
        ::SetWindowText(m_EditPhysAddr, m_szPhysAddr);
        return TRUE;
    }
    const int nImage =
        p == ADDR_DASH_AREA ? TREE_IMAGE_AREA : (p == ADDR_DASH_LINE ? TREE_IMAGE_LINE : TREE_IMAGE_DEVICE);
    if (!AddrItemInRange(szLine, nImage)) return FALSE;
    switch (p) {
        case ADDR_DASH_AREA:
            m_hReadArea = m_Tree->InsertItem(szLine, TREE_IMAGE_AREA, TREE_IMAGE_AREA, hRoot, TVI_LAST);
            return m_hReadArea != nullptr;
        case ADDR_DASH_LINE:
            if (m_hReadArea == nullptr) return FALSE;
            m_hReadLine = m_Tree->InsertItem(szLine, TREE_IMAGE_LINE, TREE_IMAGE_LINE, m_hReadArea, TVI_LAST);
            return m_hReadLine != nullptr;
        case ADDR_DASH_DEVICE: {
            if (m_hReadLine == nullptr) return FALSE;
            int nEis = -1;
            if (!ParseItemText(szLine, nullptr, &nEis, nullptr) || nEis < 0) return FALSE;
            HTREEITEM hDevice = m_Tree->InsertItem(szLine, TREE_IMAGE_DEVICE, TREE_IMAGE_DEVICE, m_hReadLine, TVI_LAST);
            if (hDevice == nullptr) return FALSE;
            m_Tree->SetItemData(hDevice, static_cast<DWORD_PTR>(nEis));
            return TRUE;
        }
        default:
            return FALSE;
    }
}

void CAddrTreeDlg::OnFileNew() {
    if (!AskToDropChanges(u"Address tree \"%s\" wasn't saved. Press OK to discard changes.")) return;
    if (m_Tree->DeleteAllItems()) {
        NewAddrTree(u"");
    } else {
        ::MessageBox(GetSafeHwnd(), u"I can not remove all items!", u"Error", MB_ICONERROR);
    }
    m_Tree->setFocus();
    ShowConverterInfo();
}

BOOL CAddrTreeDlg::ReadFileBlock(CString* pszText) {
    if (pszText == nullptr || m_hFileRead == INVALID_HANDLE_VALUE) return FALSE;
    char szBuffer[PROJECT_LINE_MAX_BYTES] = {};
    DWORD nRead = 0;
    if (!ReadFile(m_hFileRead, szBuffer, PROJECT_LINE_MAX_BYTES - 1, &nRead, nullptr)) {
        CloseHandle(m_hFileRead);
        m_hFileRead = INVALID_HANDLE_VALUE;
        return FALSE;
    }
    szBuffer[nRead] = 0;
    *pszText = AnsiToCString(szBuffer);
    return TRUE;
}
