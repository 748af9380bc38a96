#pragma once
// The file search (FindFirstFile, FindNextFile, FindClose): the last element of the
// pattern may hold the wildcards '*' (any run of characters) and '?' (one character);
// "*.*" matches every name. Names compare exactly, as this system's file names do. A
// pattern without wildcards finds the path itself, a file or a directory. Wildcard matches
// come in name order, "." and ".." included, as the search lists them.

#include "platform/FileStatus.h"
#include "platform/Types.h"

#define ERROR_NO_MORE_FILES 18L

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    WCHAR cFileName[MAX_PATH];  // the name only, without the directory
};

// INVALID_HANDLE_VALUE when nothing matches (or the pattern is null, empty or ends in '/'),
// with the last error set (ERROR_FILE_NOT_FOUND, or the reason the directory cannot be read).
HANDLE FindFirstFileW(LPCWSTR szPattern, WIN32_FIND_DATAW* pData);
// FALSE with ERROR_NO_MORE_FILES when there is no further match.
BOOL FindNextFileW(HANDLE hFind, WIN32_FIND_DATAW* pData);
// Ends a search; FALSE with ERROR_INVALID_HANDLE for anything but a live search handle.
BOOL FindClose(HANDLE hFind);

// The wildcard test the search applies to one name.
BOOL MatchFileNamePattern(LPCWSTR szName, LPCWSTR szPattern);
