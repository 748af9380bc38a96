#include "platform/save/Access.h"

#include "platform/FileOpen.h"
#include "platform/save/FileSystem.h"
#include "platform/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

namespace {

// Where the kernel keeps a file's access list.
const char kAccessListName[] = "system.posix_acl_access";

// The path through which the kernel reaches an open descriptor by name.
std::string SelfPath(int hFile) { return "/proc/self/fd/" + std::to_string(hFile); }

// The kernel's own call, not the C library's: where the kernel has no faccessat2, the library
// answers from the mode bits alone (root may write everything, access lists are not seen).
int AccessAt(int hDir, const char* szName, int nAccess, int nFlags) {
#ifdef SYS_faccessat2
    return static_cast<int>(syscall(SYS_faccessat2, hDir, szName, nAccess, nFlags));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Whether the kernel's plain faccessat (kernels before 5.8 have no other), which judges by the
// real ids, answers for this process. It sees access lists, read-only mounts and immutable
// files as the open would, but only for a process whose real and effective ids are the same
// and that is not root: root's plain answer counts capabilities that this thread may have
// dropped.
bool PlainAccessHolds() { return getuid() == geteuid() && getgid() == getegid() && geteuid() != 0; }

// The kernel's answer for the file hFile, which is szName in hDir: by the name /proc gives the
// descriptor, else (without /proc) by szName.
EMayWrite KernelMay(int hFile, int hDir, const std::string& szName, int nAccess) {
    const std::string szSelf = SelfPath(hFile);
    auto fnAsk = [&](auto fnAccess) {
        int nResult = fnAccess(AT_FDCWD, szSelf.c_str(), 0);
        if (nResult != 0 && errno == ENOENT) {
            nResult = fnAccess(hDir, szName.c_str(), AT_SYMLINK_NOFOLLOW);
        }
        return nResult;
    };
    int nResult = fnAsk(
        [nAccess](int hAt, const char* szAt, int nFlags) { return AccessAt(hAt, szAt, nAccess, AT_EACCESS | nFlags); });
    if (nResult != 0 && IsFilteredCall(errno)) {
        if (!PlainAccessHolds()) return EMayWrite::Unknown;
        // The plain call follows a link of the name's own: the name is never one here.
        nResult = fnAsk([nAccess](int hAt, const char* szAt, int) {
            return static_cast<int>(syscall(SYS_faccessat, hAt, szAt, nAccess));
        });
        if (nResult != 0 && IsFilteredCall(errno)) return EMayWrite::Unknown;
    }
    if (nResult == 0) return EMayWrite::Yes;
    FailWithErrno();
    return EMayWrite::No;
}

}  // namespace

bool IsFilteredCall(int nErrno) { return nErrno == EPERM || nErrno == ENOSYS; }
bool IsDenied(int nErrno) { return nErrno == EACCES || nErrno == EPERM; }

bool TryAgainWhileBusy(int hDir, int nErrno, int nTry) {
    // 1 + 2 + ... + 512 ms: about a second.
    const int kTries = 10;
    const bool bAgain = nErrno == EBUSY && nTry < kTries && MayAnswerFromACache(hDir);
    if (bAgain) {
        const timespec xWait{0, (1L << nTry) * 1000000L};
        nanosleep(&xWait, nullptr);
    }
    errno = nErrno;
    return bAgain;
}

EMayWrite MayWrite(int hFile, int hDir, const std::string& szName) {
    const EMayWrite eMay = KernelMay(hFile, hDir, szName, W_OK);
    // FUSE without default_permissions lets the question through to a file system that may
    // look at other rights only (sshfs: X_OK); the server decides at the open.
    return eMay == EMayWrite::Yes && !KernelJudgesAccess(hFile) ? EMayWrite::Unknown : eMay;
}

ELook LookAt(int hFile, int hDir, const std::string& szName, CLeaseDeadline* pDeadline) {
    struct stat xFile;
    if (fstat(hFile, &xFile) != 0 || !NameLeadsTo(hDir, szName, xFile)) return ELook::Replaced;
    const EMayWrite eMay = MayWrite(hFile, hDir, szName);
    if (eMay != EMayWrite::Unknown) return eMay == EMayWrite::Yes ? ELook::Same : ELook::NotWritable;
    const int nAccess = fcntl(hFile, F_GETFL);
    if (nAccess >= 0 && (nAccess & O_PATH) == 0 && (nAccess & O_ACCMODE) != O_RDONLY) return ELook::Same;
    const int nFlags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int hWrite = OpenNonBlockingAt(hDir, szName.c_str(), nFlags, 0, pDeadline);
    if (hWrite < 0 && errno == EOPNOTSUPP)
        hWrite = OpenNonBlockingAt(hDir, szName.c_str(), nFlags | O_APPEND, 0, pDeadline);
    if (hWrite < 0) {
        if (errno == ENOENT) return ELook::Replaced;
        if (errno == EOPNOTSUPP) return ELook::Same;
        FailWithErrno();
        return ELook::NotWritable;
    }
    struct stat xOpened;
    const bool bSame = fstat(hWrite, &xOpened) == 0 && xOpened.st_dev == xFile.st_dev && xOpened.st_ino == xFile.st_ino;
    close(hWrite);
    return bSame ? ELook::Same : ELook::Replaced;
}

EMayWrite MayChangeFolder(int hDir) {
    const EMayWrite eMay = KernelMay(hDir, hDir, ".", W_OK | X_OK);
    return eMay == EMayWrite::Yes && !KernelJudgesAccess(hDir) ? EMayWrite::Unknown : eMay;
}

bool NameLeadsTo(int hDir, const std::string& szName, const struct stat& xFile) {
    struct stat xName;
    if (xFile.st_nlink == 0 || fstatat(hDir, szName.c_str(), &xName, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return xName.st_dev == xFile.st_dev && xName.st_ino == xFile.st_ino;
}

EAccessList AccessListOf(int hFile) {
    ssize_t nSize = fgetxattr(hFile, kAccessListName, nullptr, 0);
    // An O_PATH descriptor is asked through the name the kernel gives it.
    if (nSize < 0 && errno == EBADF) nSize = getxattr(SelfPath(hFile).c_str(), kAccessListName, nullptr, 0);
    if (nSize > 0) return EAccessList::Some;
    return nSize == 0 || errno == ENODATA ? EAccessList::None : EAccessList::Unknown;
}

bool RemoveAccessList(int hFile) { return fremovexattr(hFile, kAccessListName) == 0; }

bool IsAppendOnly(int hDir) {
    struct statx xStat;
    if (statx(hDir, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &xStat) == 0 &&
        (xStat.stx_attributes_mask & STATX_ATTR_APPEND) != 0) {
        return (xStat.stx_attributes & STATX_ATTR_APPEND) != 0;
    }
    // Where statx is refused (the C library then answers without the attributes) or does not
    // tell, as chattr asks; a folder that cannot be asked at all may be one.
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
