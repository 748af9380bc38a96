#pragma once
// Files by path: moves that never replace, deletion, existence, a listing of a directory,
// and a handle for writing a file. Paths are wide text; they reach the system as UTF-8.

#include "platform/CString.h"
#include "platform/Types.h"

#include <vector>

// Moves or renames a file; fails when the target exists, as on Windows.
BOOL MoveFile(LPCWSTR szExisting, LPCWSTR szNew);
// Deletes a file (not a directory).
BOOL DeleteFile(LPCWSTR szPath);
// TRUE when the system reports a status for the path; the size goes to pnSize when given.
BOOL GetPathStatus(LPCWSTR szPath, ULONGLONG* pnSize = nullptr);
// The names of the entries of a directory (no "." or ".."), in no particular order.
BOOL ListDirectoryNames(LPCWSTR szDir, std::vector<CString>& aszNames);

// A file opened for writing: created when missing; an existing one is emptied, or with
// bAppend kept and written at its end. INVALID_HANDLE_VALUE on failure.
HANDLE FileCreateForWrite(LPCWSTR szPath, BOOL bAppend);
// Writes all nBytes; pnWritten receives what was written even on failure.
BOOL FileWrite(HANDLE hFile, const void* pData, DWORD nBytes, DWORD* pnWritten);
// Puts what was written onto the storage, as FlushFileBuffers does.
BOOL FileFlush(HANDLE hFile);
BOOL FileClose(HANDLE hFile);
