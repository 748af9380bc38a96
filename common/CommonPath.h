#pragma once
// Paths: the shell's path functions under the program's names, and the file name of a
// path. Paths are zero-terminated wide texts in buffers of at least MAX_PATH characters,
// changed in place; '/' separates directories.

#include "platform/CString.h"
#include "platform/Types.h"

LPCWSTR FindPathFileName(LPCWSTR szPath);
LPWSTR FindPathFileName(LPWSTR szPath);
// The '.' of the extension, or the terminating zero when there is none.
LPCWSTR FindPathExtension(LPCWSTR szPath);
LPWSTR FindPathExtension(LPWSTR szPath);
void RemovePathExtension(LPWSTR szPath);
BOOL AppendPath(LPWSTR szPath, LPCWSTR szMore);
// TRUE when something was removed.
BOOL RemovePathFileSpec(LPWSTR szPath);
// szExt brings its '.'.
BOOL RenamePathExtension(LPWSTR szPath, LPCWSTR szExt);

// The part after the last '/' (empty when the path ends with one); with bNoExtension also
// without its last '.' and what follows, so ".profile" gives an empty name.
CString GetFileNameFromPath(const CString& szPath, BOOL bNoExtension);
