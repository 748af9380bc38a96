#pragma once
// Moving and deleting files by path, with the Windows meaning: a move never replaces an
// existing file, and deletion takes files only. Failures set the last error. And the file a
// path really names, which is the one a save reaches.

#include "platform/CString.h"
#include "platform/Types.h"

// FALSE with ERROR_ALREADY_EXISTS when the target exists.
BOOL MoveFileW(LPCWSTR szExisting, LPCWSTR szNew);
#define MoveFile MoveFileW

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
// With MOVEFILE_REPLACE_EXISTING an existing file is replaced in one step (never a
// directory: ERROR_ACCESS_DENIED, with the words "Is a directory"); without it, as
// MoveFileW. MOVEFILE_WRITE_THROUGH returns only once the move is on the storage.
BOOL MoveFileExW(LPCWSTR szExisting, LPCWSTR szNew, DWORD dwFlags);
#define MoveFileEx MoveFileExW

// FALSE with ERROR_ACCESS_DENIED for a directory ("Is a directory").
BOOL DeleteFileW(LPCWSTR szPath);
#define DeleteFile DeleteFileW

// The path that writing to szPath reaches: symbolic links followed (a relative target from
// the link's folder), also a last link whose target does not exist yet; szPath itself when it
// is no link. FALSE with the last error set for links in a loop or a link that cannot be read.
BOOL ResolveLinkTarget(LPCWSTR szPath, CString* pszTarget);
