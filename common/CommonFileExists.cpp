/*
 * Answers path tests by asking for the path's status (FileExists, PathExists, with an optional
 * size) or by a directory search (IsExistingFile). Every overload ends in FileExists(LPCWSTR,
 * ULONGLONG*) or IsExistingFile(LPCWSTR).
 */
#include "common/CommonFileExists.h"

#include "platform/FileFind.h"
#include "platform/FileStatus.h"

BOOL FileExists(LPCWSTR szPath) { return FileExists(szPath, nullptr); }
BOOL FileExists(const CString& szPath) { return FileExists(szPath.GetString(), nullptr); }

BOOL FileExists(LPCWSTR szPath, ULONGLONG* pSize) {
    ASSERT(szPath != nullptr);
    // The assert is gone in release builds, so a null path must still give FALSE here.
    if (szPath == nullptr) return FALSE;
    CFileStatus xStatus;
    if (!GetFileStatus(szPath, xStatus)) return FALSE;
    if (pSize != nullptr) *pSize = xStatus.m_size;
    return TRUE;
}

BOOL FileExists(const CString& szPath, ULONGLONG* pSize) { return FileExists(szPath.GetString(), pSize); }
BOOL PathExists(LPCWSTR szPath) { return FileExists(szPath, nullptr); }
BOOL PathExists(const CString& szPath) { return FileExists(szPath.GetString(), nullptr); }

BOOL IsExistingFile(LPCWSTR szPath) {
    ASSERT(szPath != nullptr);
    WIN32_FIND_DATAW xData;
    // A wildcard pattern yields its first match, and the handle is closed before its attributes
    // are read.
    HANDLE hFind = FindFirstFileW(szPath, &xData);
    if (hFind == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(hFind);
    // A directory gives FALSE here, while FileExists gives TRUE for it.
    return (xData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

BOOL IsExistingFile(const CString& szPath) { return IsExistingFile(szPath.GetString()); }
