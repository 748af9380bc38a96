#include "platform/FileOps.h"

#include "platform/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SystemPath(LPCWSTR szPath) { return Utf16ToUtf8(szPath); }

int HandleToFd(HANDLE hFile) {
    if (hFile == INVALID_HANDLE_VALUE) return -1;
    return static_cast<int>(reinterpret_cast<intptr_t>(hFile));
}

}  // namespace

BOOL MoveFile(LPCWSTR szExisting, LPCWSTR szNew) {
    if (szExisting == nullptr || szNew == nullptr) return FALSE;
    std::string szFrom = SystemPath(szExisting), szTo = SystemPath(szNew);
    if (renameat2(AT_FDCWD, szFrom.c_str(), AT_FDCWD, szTo.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    if (errno != EINVAL && errno != ENOSYS) return FALSE;
    // A file system without the no-replace move: check first, then move.
    struct stat xStat;
    if (lstat(szTo.c_str(), &xStat) == 0) return FALSE;
    return rename(szFrom.c_str(), szTo.c_str()) == 0;
}

BOOL DeleteFile(LPCWSTR szPath) {
    if (szPath == nullptr) return FALSE;
    std::string sz = SystemPath(szPath);
    struct stat xStat;
    if (lstat(sz.c_str(), &xStat) != 0 || S_ISDIR(xStat.st_mode)) return FALSE;
    return unlink(sz.c_str()) == 0;
}

BOOL GetPathStatus(LPCWSTR szPath, ULONGLONG* pnSize) {
    if (szPath == nullptr) return FALSE;
    struct stat xStat;
    if (stat(SystemPath(szPath).c_str(), &xStat) != 0) return FALSE;
    if (pnSize != nullptr) *pnSize = static_cast<ULONGLONG>(xStat.st_size);
    return TRUE;
}

BOOL ListDirectoryNames(LPCWSTR szDir, std::vector<CString>& aszNames) {
    aszNames.clear();
    if (szDir == nullptr) return FALSE;
    DIR* pDir = opendir(SystemPath(szDir).c_str());
    if (pDir == nullptr) return FALSE;
    while (struct dirent* pEntry = readdir(pDir)) {
        std::string szName = pEntry->d_name;
        if (szName == "." || szName == "..") continue;
        aszNames.push_back(CString(Utf8ToUtf16(szName)));
    }
    closedir(pDir);
    return TRUE;
}

HANDLE FileCreateForWrite(LPCWSTR szPath, BOOL bAppend) {
    if (szPath == nullptr) return INVALID_HANDLE_VALUE;
    int nFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (bAppend ? O_APPEND : O_TRUNC);
    int fd = open(SystemPath(szPath).c_str(), nFlags, 0666);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

BOOL FileWrite(HANDLE hFile, const void* pData, DWORD nBytes, DWORD* pnWritten) {
    if (pnWritten != nullptr) *pnWritten = 0;
    int fd = HandleToFd(hFile);
    if (fd < 0 || (pData == nullptr && nBytes > 0)) return FALSE;
    const char* p = static_cast<const char*>(pData);
    DWORD nDone = 0;
    while (nDone < nBytes) {
        ssize_t n = write(fd, p + nDone, nBytes - nDone);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        nDone += static_cast<DWORD>(n);
    }
    if (pnWritten != nullptr) *pnWritten = nDone;
    return nDone == nBytes;
}

BOOL FileFlush(HANDLE hFile) {
    int fd = HandleToFd(hFile);
    if (fd < 0) return FALSE;
    // Devices and pipes have nothing to put on storage.
    return fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

BOOL FileClose(HANDLE hFile) {
    int fd = HandleToFd(hFile);
    if (fd < 0) return FALSE;
    // Linux releases the descriptor even when close reports EINTR.
    return close(fd) == 0 || errno == EINTR;
}
