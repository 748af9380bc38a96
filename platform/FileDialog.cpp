/*
 * Runs the file dialog through a replaceable, process-wide handler guarded by s_xLock. CFileDialog
 * keeps its settings in m_ofn, which points at the object's own buffers. DoModal turns m_ofn into
 * a CFileDialogRequest and asks the installed handler, or the default one, which logs and returns
 * a default answer. It then writes the chosen path back into m_ofn with the name and extension
 * offsets. The Get accessors read only that stored path.
 */
#include "platform/FileDialog.h"

#include "platform/Path.h"
#include "platform/Utf8.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

std::mutex s_xLock;
FileDialogHandler s_fnHandler;

// "name\0pattern\0...\0\0" into pairs; an odd name at the end has no pattern and is dropped.
std::vector<CFileDialogFilter> ParseFilterList(LPCWSTR szList) {
    std::vector<CFileDialogFilter> xFilters;
    if (szList == nullptr) return xFilters;
    LPCWSTR p = szList;
    // The list ends at the first empty name, so the double null ends it; for example,
    // "Text\0*.txt\0\0" gives one pair.
    while (*p != 0) {
        CString szName(p);
        p += szName.GetLength() + 1;
        if (*p == 0) break;
        CString szPattern(p);
        p += szPattern.GetLength() + 1;
        xFilters.push_back({szName, szPattern});
    }
    return xFilters;
}

CString CurrentDirectory() {
    std::string szDir(4096, '\0');
    // A failed getcwd falls back to the root.
    if (getcwd(szDir.data(), szDir.size()) == nullptr) return CString(u"/");
    szDir.resize(szDir.find('\0'));
    return PathFromNative(szDir);
}

}  // namespace

FileDialogHandler SetFileDialogHandler(FileDialogHandler fnHandler) {
    std::lock_guard<std::mutex> xGuard(s_xLock);
    FileDialogHandler fnOld = std::move(s_fnHandler);
    s_fnHandler = std::move(fnHandler);
    return fnOld;
}

// Logs the request to standard error and returns a default-constructed answer.
CFileDialogAnswer DefaultFileDialogHandler(const CFileDialogRequest& xRequest) {
    std::string szLine = std::string(xRequest.bOpen ? "[file dialog: open] " : "[file dialog: save] ") +
                         Utf16ToUtf8(xRequest.szFileName.Str()) + " -> Cancel\n";
    std::fputs(szLine.c_str(), stderr);
    return CFileDialogAnswer();
}

std::vector<CFileDialogFilter> ParseFileDialogFilter(LPCWSTR szFilter) {
    if (szFilter == nullptr) return {};
    std::u16string szList(szFilter);
    // The framework's "|" separators become nulls and two more nulls close the list;
    // "Text|*.txt||" ends in four nulls, which ParseFilterList reads as one pair.
    std::replace(szList.begin(), szList.end(), u'|', u'\0');
    szList.push_back(u'\0');
    szList.push_back(u'\0');
    return ParseFilterList(szList.c_str());
}

CString NormalizeDefaultExt(LPCWSTR szDefExt) {
    if (szDefExt == nullptr) return CString();
    CString szExt(szDefExt);
    // For example, "*.txt" and ".txt" both give "txt"; "*.*" leaves "*" and so gives no extension.
    if (szExt.Left(2) == CString(u"*.")) {
        szExt = szExt.Mid(2);
    } else if (szExt.Left(1) == CString(u".")) {
        szExt = szExt.Mid(1);
    }
    // A pattern is no extension to add.
    if (szExt.FindOneOf(u"*?/") >= 0) return CString();
    return szExt;
}

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags,
                         LPCWSTR lpszFilter, HWND hParentWnd, DWORD /*dwSize*/, BOOL /*bVistaStyle*/)
    : m_bOpenFileDialog(bOpenFileDialog) {
    if (lpszFilter != nullptr) {
        m_szFilter = lpszFilter;
        // One null is appended; the string's own terminator, which lpstrFilter reaches through
        // c_str, is the second one ending the list.
        std::replace(m_szFilter.begin(), m_szFilter.end(), u'|', u'\0');
        m_szFilter.push_back(u'\0');
        m_ofn.lpstrFilter = m_szFilter.c_str();
    }
    if (lpszDefExt != nullptr) {
        m_szDefExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_szDefExt.c_str();
    }
    if (lpszFileName != nullptr) {
        std::u16string_view szName(lpszFileName);
        // Longer names are cut to FILEDIALOG_NAME_SIZE - 1 characters so the terminator fits.
        size_t nCount = std::min(szName.size(), static_cast<size_t>(FILEDIALOG_NAME_SIZE - 1));
        std::copy_n(szName.begin(), nCount, m_szFileName);
        m_szFileName[nCount] = 0;
    }
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = FILEDIALOG_NAME_SIZE;
    m_ofn.Flags = dwFlags;
    m_ofn.hwndOwner = hParentWnd;
}

INT_PTR CFileDialog::DoModal() {
    CFileDialogRequest xRequest;
    xRequest.hOwner = m_ofn.hwndOwner;
    xRequest.bOpen = m_bOpenFileDialog;
    xRequest.szTitle = CString(m_ofn.lpstrTitle);
    xRequest.szInitialDir = CString(m_ofn.lpstrInitialDir);
    if (m_ofn.lpstrFile != nullptr && m_ofn.nMaxFile > 0) {
        // Only the text before the first null within nMaxFile characters is the starting name.
        std::u16string_view szStart(m_ofn.lpstrFile, m_ofn.nMaxFile);
        xRequest.szFileName = CString(szStart.substr(0, szStart.find(u'\0')));
    }
    xRequest.szDefExt = NormalizeDefaultExt(m_ofn.lpstrDefExt);
    xRequest.xFilters = ParseFilterList(m_ofn.lpstrFilter);
    xRequest.nFilterIndex = static_cast<int>(m_ofn.nFilterIndex);
    xRequest.dwFlags = m_ofn.Flags;

    FileDialogHandler fnHandler;
    {
        std::lock_guard<std::mutex> xGuard(s_xLock);
        // The handler is copied and called after the lock is released, so it may install another
        // handler without blocking.
        fnHandler = s_fnHandler;
    }
    CFileDialogAnswer xAnswer = fnHandler ? fnHandler(xRequest) : DefaultFileDialogHandler(xRequest);
    // Anything but IDOK with a non-empty path counts as a cancel, and m_ofn is then left
    // unchanged.
    if (xAnswer.nResult != IDOK || xAnswer.szPath.IsEmpty()) return IDCANCEL;

    CString szPath = xAnswer.szPath;
    // A relative answer is joined to the initial folder, or to the current directory when none was
    // given.
    if (szPath[0] != u'/') {
        CString szDir = xRequest.szInitialDir.IsEmpty() ? CurrentDirectory() : xRequest.szInitialDir;
        if (szDir.Right(1) != CString(u"/")) szDir += u'/';
        szPath = szDir + szPath;
    }
    // A name typed without an extension gets the default one, as on Windows.
    LPCWSTR szName = PathFindFileNameW(szPath.GetString());
    // The test on *szName skips a path ending in "/", which has no file name to extend.
    if (!xRequest.szDefExt.IsEmpty() && *PathFindExtensionW(szName) == 0 && *szName != 0) {
        szPath += u'.';
        szPath += xRequest.szDefExt;
    }
    // The path must fit with its terminator; otherwise the dialog reports a cancel and the buffer
    // is not touched.
    if (m_ofn.lpstrFile == nullptr || static_cast<DWORD>(szPath.GetLength()) + 1 > m_ofn.nMaxFile) {
        std::fputs("[file dialog] the chosen path does not fit the file-name buffer\n", stderr);
        return IDCANCEL;
    }
    std::copy_n(szPath.GetString(), szPath.GetLength() + 1, m_ofn.lpstrFile);
    LPCWSTR szFile = PathFindFileNameW(m_ofn.lpstrFile);
    LPCWSTR szExt = PathFindExtensionW(szFile);
    m_ofn.nFileOffset = static_cast<WORD>(szFile - m_ofn.lpstrFile);
    // Offsets count characters from the buffer start: "/home/a/b.txt" gives nFileOffset 8 and
    // nFileExtension 10, the character after the dot; a name without an extension gives 0.
    m_ofn.nFileExtension = *szExt == 0 ? 0 : static_cast<WORD>(szExt + 1 - m_ofn.lpstrFile);
    // A handler that leaves the filter index at 0 or less keeps the one the caller set.
    if (xAnswer.nFilterIndex > 0) m_ofn.nFilterIndex = static_cast<DWORD>(xAnswer.nFilterIndex);
    return IDOK;
}

CString CFileDialog::GetPathName() const { return m_ofn.lpstrFile != nullptr ? CString(m_ofn.lpstrFile) : CString(); }

CString CFileDialog::GetFileName() const {
    CString szPath = GetPathName();
    return CString(PathFindFileNameW(szPath.GetString()));
}

CString CFileDialog::GetFileExt() const {
    CString szName = GetFileName();
    LPCWSTR szExt = PathFindExtensionW(szName.GetString());
    return *szExt == 0 ? CString() : CString(szExt + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString szName = GetFileName();
    LPCWSTR szExt = PathFindExtensionW(szName.GetString());
    return szName.Left(static_cast<int>(szExt - szName.GetString()));
}

CString CFileDialog::GetFolderPath() const {
    CString szPath = GetPathName();
    int nSlash = szPath.ReverseFind(u'/');
    if (nSlash < 0) return CString();
    // A path directly under the root keeps "/" as its folder; a path without a slash has no
    // folder.
    return nSlash == 0 ? CString(u"/") : szPath.Left(nSlash);
}
