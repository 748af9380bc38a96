#pragma once
// File dialogs: the framework's CFileDialog over one service with a replaceable handler, as
// with message boxes. The window layer installs a handler that shows a real dialog; tests
// install a scripted one (platform/FileDialogScript.h). Without a handler the dialog is
// written to standard error and answers Cancel.
//
// The caller's side keeps the Windows shape: m_ofn with the file-name buffer (lpstrFile,
// nMaxFile), the filter as "name|pattern|name|pattern||" (or a NUL-separated list in
// m_ofn.lpstrFilter), the 1-based filter index, the flags and the default extension.

#include "platform/CString.h"
#include "platform/MessageBox.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <functional>
#include <string>
#include <vector>

// Flags (the Windows values).
#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_NOREADONLYRETURN 0x00008000u
#define OFN_EXPLORER 0x00080000u
#define OFN_ENABLESIZING 0x00800000u

// The size of the dialog's own file-name buffer.
#define FILEDIALOG_NAME_SIZE 260

struct OPENFILENAMEW {
    DWORD lStructSize = sizeof(OPENFILENAMEW);
    HWND hwndOwner = nullptr;
    LPCWSTR lpstrFilter = nullptr;  // "name\0pattern\0...\0\0"
    DWORD nFilterIndex = 1;         // 1-based
    LPWSTR lpstrFile = nullptr;     // in: the starting name; out: the chosen full path
    DWORD nMaxFile = 0;             // characters in lpstrFile, terminator included
    LPCWSTR lpstrInitialDir = nullptr;
    LPCWSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;     // where the file name starts in lpstrFile
    WORD nFileExtension = 0;  // where the extension starts (after the dot), 0 without one
    LPCWSTR lpstrDefExt = nullptr;
};

// One entry of the filter list.
struct CFileDialogFilter {
    CString szName;     // "Configuration files (*.tvc)"
    CString szPattern;  // "*.tvc"; several patterns are separated by ';'
};

// One dialog as it is asked for.
struct CFileDialogRequest {
    HWND hOwner = nullptr;
    BOOL bOpen = TRUE;  // open or save
    CString szTitle;    // empty: the dialog's own
    CString szInitialDir;
    CString szFileName;  // the starting text of the file-name field
    CString szDefExt;    // without a leading "*." or ".": "tvc"; empty for none
    std::vector<CFileDialogFilter> xFilters;
    int nFilterIndex = 1;  // 1-based, as given
    DWORD dwFlags = 0;
};

// What the person chose.
struct CFileDialogAnswer {
    int nResult = IDCANCEL;  // IDOK or IDCANCEL
    CString szPath;          // the chosen path (IDOK)
    int nFilterIndex = 0;    // the filter in use at the end, 1-based; 0 keeps the request's
};

using FileDialogHandler = std::function<CFileDialogAnswer(const CFileDialogRequest& xRequest)>;

// Installs a handler for every later dialog and returns the one it replaces; an empty
// handler brings back the default.
FileDialogHandler SetFileDialogHandler(FileDialogHandler fnHandler);
// The handler in use without a window system: the request goes to standard error, Cancel.
CFileDialogAnswer DefaultFileDialogHandler(const CFileDialogRequest& xRequest);

// Filters from the framework's form "name|pattern|...||" (a missing final bar is accepted).
std::vector<CFileDialogFilter> ParseFileDialogFilter(LPCWSTR szFilter);
// A default extension as the dialog uses it: "*.tvc", ".tvc" and "tvc" all give "tvc".
CString NormalizeDefaultExt(LPCWSTR szDefExt);

class CFileDialog {
public:
    CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt = nullptr, LPCWSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR lpszFilter = nullptr,
                HWND hParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    virtual ~CFileDialog() = default;
    // m_ofn points into the object.
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK with the full path in m_ofn.lpstrFile, or IDCANCEL. A relative answer is taken
    // from the initial folder (else the current one); a name without an extension gets the
    // default one. A path that does not fit the file-name buffer is refused (IDCANCEL), never
    // cut.
    virtual INT_PTR DoModal();

    // The path in the file-name buffer and its parts: the chosen one after DoModal answered
    // IDOK, else the starting name.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;

    OPENFILENAMEW m_ofn;

private:
    BOOL m_bOpenFileDialog;
    std::u16string m_szFilter;  // the filter with its bars turned into terminators
    std::u16string m_szDefExt;
    WCHAR m_szFileName[FILEDIALOG_NAME_SIZE] = {};
};
