#include "platform/FileOps.h"

#include "platform/LastError.h"
#include "platform/Path.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

BOOL MoveFileW(LPCWSTR szExisting, LPCWSTR szNew) {
    if (szExisting == nullptr || szNew == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    std::string szFrom = PathToNative(szExisting), szTo = PathToNative(szNew);
    if (renameat2(AT_FDCWD, szFrom.c_str(), AT_FDCWD, szTo.c_str(), RENAME_NOREPLACE) == 0) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    if (errno == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
    if (errno != EINVAL && errno != ENOSYS) return FailWithErrno();
    // A file system without the no-replace move: look first, then move.
    struct stat xStat;
    if (lstat(szTo.c_str(), &xStat) == 0) return FailWith(ERROR_ALREADY_EXISTS);
    if (rename(szFrom.c_str(), szTo.c_str()) != 0) return FailWithErrno();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR szExisting, LPCWSTR szNew, DWORD dwFlags) {
    if ((dwFlags & MOVEFILE_REPLACE_EXISTING) == 0) {
        if (!MoveFileW(szExisting, szNew)) return FALSE;
    } else {
        if (szExisting == nullptr || szNew == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
        std::string szFrom = PathToNative(szExisting), szTo = PathToNative(szNew);
        struct stat xStat;
        if (stat(szTo.c_str(), &xStat) == 0 && S_ISDIR(xStat.st_mode)) return FailWithErrno(EISDIR);
        if (rename(szFrom.c_str(), szTo.c_str()) != 0) return FailWithErrno();
    }
    if ((dwFlags & MOVEFILE_WRITE_THROUGH) != 0) {
        // The move is an entry of the target's directory: that is what must reach the storage.
        std::string szTo = PathToNative(szNew);
        size_t nSep = szTo.rfind('/');
        std::string szDir = nSep == std::string::npos ? std::string(".") : (nSep == 0 ? "/" : szTo.substr(0, nSep));
        int nFd = open(szDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (nFd >= 0) {
            fsync(nFd);
            close(nFd);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR szPath) {
    if (szPath == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    std::string sz = PathToNative(szPath);
    struct stat xStat;
    if (lstat(sz.c_str(), &xStat) != 0) return FailWithErrno();
    if (S_ISDIR(xStat.st_mode)) return FailWithErrno(EISDIR);
    if (unlink(sz.c_str()) != 0) return FailWithErrno();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace {

// More links in a row than this are taken as a loop, as the system takes them.
const int kMaxLinks = 40;

}  // namespace

BOOL ResolveLinkTarget(LPCWSTR szPath, CString* pszTarget) {
    if (szPath == nullptr || pszTarget == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    std::string sz = PathToNative(szPath);
    for (int i = 0; i <= kMaxLinks; ++i) {
        struct stat xStat;
        // A path that does not exist (or cannot be looked at) is the one to write; the write
        // itself reports what is wrong with it.
        if (lstat(sz.c_str(), &xStat) != 0 || !S_ISLNK(xStat.st_mode)) {
            *pszTarget = PathFromNative(sz);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        std::error_code xError;
        std::filesystem::path xTarget = std::filesystem::read_symlink(sz, xError);
        if (xError) return FailWithErrno(xError.value());
        if (xTarget.is_relative()) {
            size_t nSep = sz.rfind('/');
            if (nSep != std::string::npos) xTarget = std::filesystem::path(sz.substr(0, nSep + 1)) / xTarget;
        }
        sz = xTarget.string();
    }
    return FailWithErrno(ELOOP);
}
