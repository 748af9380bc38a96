#pragma once
// The file-status query (the framework's CFile::GetStatus) and the attribute bits it and
// the file search report. A directory has a status too.

#include "platform/CString.h"
#include "platform/Types.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u  // the same definition as platform/CreateFile.h
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

class CFileStatus {
public:
    ULONGLONG m_size = 0;  // bytes; 0 for a directory
    DWORD m_attribute = 0;
    CString m_szFullName;  // the path as it was asked for
};

// TRUE when the path names an existing file or directory (symbolic links followed);
// the status is filled then and left alone otherwise, with the last error set.
BOOL GetFileStatus(LPCWSTR szPath, CFileStatus& xStatus);

// The attribute bits of the path, or INVALID_FILE_ATTRIBUTES with the last error set.
DWORD GetFileAttributesW(LPCWSTR szPath);
