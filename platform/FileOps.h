#pragma once
// Moving and deleting files by path, with the Windows meaning: a move never replaces an
// existing file, and deletion takes files only. Failures set the last error.

#include "platform/Types.h"

// FALSE with ERROR_ALREADY_EXISTS when the target exists.
BOOL MoveFileW(LPCWSTR szExisting, LPCWSTR szNew);
#define MoveFile MoveFileW

// FALSE with ERROR_ACCESS_DENIED for a directory.
BOOL DeleteFileW(LPCWSTR szPath);
#define DeleteFile DeleteFileW
