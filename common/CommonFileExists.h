#pragma once
// File tests. FileExists and PathExists ask for the path's status, which a directory has
// as well; IsExistingFile wants a file (a pattern with wildcards: its first match).

#include "platform/CString.h"
#include "platform/Types.h"

BOOL FileExists(LPCWSTR szPath);
BOOL FileExists(const CString& szPath);
// On success the size in bytes goes through pSize (when given); otherwise it is untouched.
BOOL FileExists(LPCWSTR szPath, ULONGLONG* pSize);
BOOL FileExists(const CString& szPath, ULONGLONG* pSize);
BOOL PathExists(LPCWSTR szPath);
BOOL PathExists(const CString& szPath);
BOOL IsExistingFile(LPCWSTR szPath);
BOOL IsExistingFile(const CString& szPath);
