/*
 * Turns a POSIX stat result into Windows-style attribute bits and answers the status and attribute
 * queries from it. GetFileStatus calls stat on the native form of the path, so symbolic links are
 * followed, and GetFileAttributesW only wraps it; FailWithFileType picks the error for what is no
 * regular file.
 */
#include "platform/FileStatus.h"

#include "platform/FileStatusNative.h"
#include "platform/LastError.h"
#include "platform/Path.h"

#include <cerrno>
#include <sys/stat.h>

DWORD FileAttributesFromStat(const struct stat& xStat, LPCWSTR szName) {
    DWORD dwAttr = 0;
    if (S_ISDIR(xStat.st_mode)) dwAttr |= FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner's write bit counts, so a file with mode 0444 or 0455 is read-only whatever
    // group or others may do.
    if ((xStat.st_mode & S_IWUSR) == 0) dwAttr |= FILE_ATTRIBUTE_READONLY;
    // Names that begin with a point are the hidden ones here ("." and ".." are not).
    if (szName != nullptr && szName[0] == u'.' && szName[1] != 0 && !(szName[1] == u'.' && szName[2] == 0))
        dwAttr |= FILE_ATTRIBUTE_HIDDEN;
    // With no bit set the answer is FILE_ATTRIBUTE_NORMAL, never 0, so a plain writable file reads
    // as 0x80.
    return dwAttr != 0 ? dwAttr : FILE_ATTRIBUTE_NORMAL;
}

BOOL GetFileStatus(LPCWSTR szPath, CFileStatus& xStatus) {
    ASSERT(szPath != nullptr);
    if (szPath == nullptr || *szPath == 0) return FailWith(ERROR_PATH_NOT_FOUND);
    struct stat xStat;
    if (stat(PathToNative(szPath).c_str(), &xStat) != 0) return FailWithErrno();
    xStatus.m_attribute = FileAttributesFromStat(xStat, PathFindFileNameW(szPath));
    xStatus.m_size = S_ISDIR(xStat.st_mode) ? 0 : static_cast<ULONGLONG>(xStat.st_size);
    xStatus.m_szFullName = szPath;
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR szPath) {
    CFileStatus xStatus;
    return GetFileStatus(szPath, xStatus) ? xStatus.m_attribute : INVALID_FILE_ATTRIBUTES;
}

BOOL FailWithFileType(const struct stat& xStat) {
    return S_ISDIR(xStat.st_mode) ? FailWithErrno(EISDIR) : FailWith(ERROR_BAD_FILE_TYPE);
}
