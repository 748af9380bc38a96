#include "platform/save/Access.h"

#include "platform/FileOpen.h"
#include "platform/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

namespace {

// The kernel's own faccessat2, not the C library's, which without it answers from the mode
// bits alone. Where it is refused, the plain faccessat judges by the real ids: its answer
// holds only for a process whose real and effective ids are the same and that is not root.
int AccessAt(int hAt, const char* szAt, int nAccess, int nFlags) {
    int nResult = static_cast<int>(syscall(SYS_faccessat2, hAt, szAt, nAccess, AT_EACCESS | nFlags));
    if (nResult != 0 && IsFilteredCall(errno) && getuid() == geteuid() && getgid() == getegid() && geteuid() != 0) {
        // The plain call follows a link of the name's own: the name is never one here.
        nResult = static_cast<int>(syscall(SYS_faccessat, hAt, szAt, nAccess));
    }
    return nResult;
}

// The kernel's answer for hFile, by the name /proc gives it, else (no /proc) by szName in hDir.
EMayWrite KernelMay(int hFile, int hDir, const char* szName, int nAccess, const CFileSystem& xFs) {
    int nResult = AccessAt(AT_FDCWD, SelfPath(hFile).c_str(), nAccess, 0);
    if (nResult != 0 && errno == ENOENT) nResult = AccessAt(hDir, szName, nAccess, AT_SYMLINK_NOFOLLOW);
    if (nResult != 0 && IsFilteredCall(errno)) return EMayWrite::Unknown;
    if (nResult != 0) {
        FailWithErrno();
        return EMayWrite::No;
    }
    return xFs.KernelJudgesAccess() ? EMayWrite::Yes : EMayWrite::Unknown;
}

}  // namespace

EMayWrite MayWrite(int hFile, int hDir, const std::string& szName, const CFileSystem& xFs) {
    return KernelMay(hFile, hDir, szName.c_str(), W_OK, xFs);
}

EMayWrite MayChangeFolder(int hDir, const CFileSystem& xFs) { return KernelMay(hDir, hDir, ".", W_OK | X_OK, xFs); }

EEnd LookAt(int hFile, int hDir, const std::string& szName, const CFileSystem& xFs, CLeaseDeadline* pDeadline) {
    struct stat xFile;
    if (fstat(hFile, &xFile) != 0 || !NameLeadsTo(hDir, szName, xFile)) return EEnd::StartOver;
    const EMayWrite eMay = MayWrite(hFile, hDir, szName, xFs);
    if (eMay != EMayWrite::Unknown) return eMay == EMayWrite::Yes ? EEnd::Done : EEnd::Failed;
    const int nAccess = fcntl(hFile, F_GETFL);
    if (nAccess >= 0 && (nAccess & O_PATH) == 0 && (nAccess & O_ACCMODE) != O_RDONLY) return EEnd::Done;
    const int nFlags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int hWrite = OpenNonBlockingAt(hDir, szName.c_str(), nFlags, 0, pDeadline);
    // Some bridges open an existing file for appending only, or not at all: the kernel's answer stands.
    if (hWrite < 0 && errno == EOPNOTSUPP)
        hWrite = OpenNonBlockingAt(hDir, szName.c_str(), nFlags | O_APPEND, 0, pDeadline);
    if (hWrite < 0) {
        if (errno == ENOENT) return EEnd::StartOver;
        return errno == EOPNOTSUPP ? EEnd::Done : FailEnd(errno);
    }
    struct stat xOpened;
    const bool bSame = fstat(hWrite, &xOpened) == 0 && IsSameFile(xOpened, xFile);
    close(hWrite);
    return bSame ? EEnd::Done : EEnd::StartOver;
}

bool NameLeadsTo(int hDir, const std::string& szName, const struct stat& xFile) {
    struct stat xName;
    if (xFile.st_nlink == 0 || fstatat(hDir, szName.c_str(), &xName, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return IsSameFile(xName, xFile);
}

bool ReadAttribute(int hFile, const char* szName, std::string* pszValue) {
    // No value and no list is longer than the kernel's limit.
    pszValue->resize(XATTR_SIZE_MAX);
    char* pBuffer = pszValue->data();
    ssize_t nSize = szName != nullptr ? fgetxattr(hFile, szName, pBuffer, XATTR_SIZE_MAX)
                                      : flistxattr(hFile, pBuffer, XATTR_LIST_MAX);
    // An O_PATH descriptor is asked through its name.
    if (nSize < 0 && errno == EBADF) {
        const std::string szSelf = SelfPath(hFile);
        nSize = szName != nullptr ? getxattr(szSelf.c_str(), szName, pBuffer, XATTR_SIZE_MAX)
                                  : listxattr(szSelf.c_str(), pBuffer, XATTR_LIST_MAX);
    }
    pszValue->resize(nSize > 0 ? static_cast<size_t>(nSize) : 0);
    return nSize >= 0;
}

EAccessList AccessListOf(int hFile) {
    std::string szList;
    if (ReadAttribute(hFile, kAccessListName, &szList)) {
        return szList.empty() ? EAccessList::None : EAccessList::Some;
    }
    return errno == ENODATA ? EAccessList::None : EAccessList::Unknown;
}

bool IsAppendOnly(int hDir) {
    struct statx xStat;
    if (statx(hDir, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &xStat) == 0 &&
        (xStat.stx_attributes_mask & STATX_ATTR_APPEND) != 0) {
        return (xStat.stx_attributes & STATX_ATTR_APPEND) != 0;
    }
    // Where statx is refused or does not tell, as chattr asks.
    const int hList = openat(hDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hList < 0) return true;
    int nFlags = 0;
    const int nResult = ioctl(hList, FS_IOC_GETFLAGS, &nFlags);
    const int nErrno = errno;
    close(hList);
    if (nResult == 0) return (nFlags & FS_APPEND_FL) != 0;
    // A file system without such flags has no append-only folders either.
    return nErrno != ENOTTY && nErrno != ENOTSUP && nErrno != EINVAL;
}

bool WaitWhileBusy(const CFileSystem& xFs, int nErrno, int nTry) {
    // 1 + 2 + ... + 512 ms; the kernel's own file systems answer EBUSY for good.
    const bool bAgain = nErrno == EBUSY && nTry < 10 && xFs.bCaches;
    if (bAgain) {
        const timespec xWait{0, (1L << nTry) * 1000000L};
        nanosleep(&xWait, nullptr);
    }
    errno = nErrno;
    return bAgain;
}
