/*
 * Passes path work on to the shell's Path...W functions, which change the caller's buffer in
 * place. It also takes the file name from a CString path by splitting at '/'.
 */
#include "common/CommonPath.h"

#include "platform/Path.h"

// Each pair of overloads returns a pointer into the same buffer, so a caller with a writable path
// gets a writable pointer back.
LPCWSTR FindPathFileName(LPCWSTR szPath) { return PathFindFileNameW(szPath); }
LPWSTR FindPathFileName(LPWSTR szPath) { return PathFindFileNameW(szPath); }
LPCWSTR FindPathExtension(LPCWSTR szPath) { return PathFindExtensionW(szPath); }
LPWSTR FindPathExtension(LPWSTR szPath) { return PathFindExtensionW(szPath); }
void RemovePathExtension(LPWSTR szPath) { PathRemoveExtensionW(szPath); }
BOOL AppendPath(LPWSTR szPath, LPCWSTR szMore) { return PathAppendW(szPath, szMore); }
BOOL RemovePathFileSpec(LPWSTR szPath) { return PathRemoveFileSpecW(szPath); }
BOOL RenamePathExtension(LPWSTR szPath, LPCWSTR szExt) { return PathRenameExtensionW(szPath, szExt); }

CString GetFileNameFromPath(const CString& szPath, BOOL bNoExtension) {
    CString szName = szPath;
    const int nSep = szPath.ReverseFind(u'/');
    // Only '/' splits here. Example: "dir/file.tar.gz" with bNoExtension gives "file.tar".
    if (nSep >= 0) szName = szPath.Mid(nSep + 1);
    if (bNoExtension) {
        const int nDot = szName.ReverseFind(u'.');
        if (nDot >= 0) szName = szName.Left(nDot);
    }
    return szName;
}
