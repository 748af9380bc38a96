#include "platform/FileSaveAccess.h"

#include "platform/FileSystemKind.h"
#include "platform/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The kernel's own call, not the C library's: where the kernel has no faccessat2, the library
// answers from the mode bits alone (root may write everything, access lists are not seen).
int AccessAt(int hDir, const char* szName, int nFlags) {
#ifdef SYS_faccessat2
    return static_cast<int>(syscall(SYS_faccessat2, hDir, szName, W_OK, nFlags));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// The kernel's plain faccessat (kernels before 5.8 have no other), which judges by the real
// ids. It sees access lists, read-only mounts and immutable files as the open would, but
// only for a process whose real and effective ids are the same and that is not root: root's
// plain answer counts capabilities that this thread may have dropped.
int PlainAccessAt(int hDir, const char* szName) {
    if (getuid() != geteuid() || getgid() != getegid() || geteuid() == 0) {
        errno = ENOSYS;
        return -1;
    }
    return static_cast<int>(syscall(SYS_faccessat, hDir, szName, W_OK));
}

// Whether errno is what a sandbox's filter answers for a call it refuses or does not know, or
// a kernel without the call (EPERM stands for an immutable file too, which the open then
// refuses).
bool IsRefusedCall() { return errno == EPERM || errno == ENOSYS; }

}  // namespace

EMayWrite MayWrite(int hFile, int hDir, const std::string& szName) {
    const std::string szSelf = "/proc/self/fd/" + std::to_string(hFile);
    int nResult = AccessAt(AT_FDCWD, szSelf.c_str(), AT_EACCESS);
    // Without /proc, by its name.
    if (nResult != 0 && errno == ENOENT) nResult = AccessAt(hDir, szName.c_str(), AT_EACCESS | AT_SYMLINK_NOFOLLOW);
    if (nResult != 0 && IsRefusedCall()) {
        nResult = PlainAccessAt(AT_FDCWD, szSelf.c_str());
        if (nResult != 0 && errno == ENOENT) nResult = PlainAccessAt(hDir, szName.c_str());
        if (nResult != 0 && IsRefusedCall()) return EMayWrite::Unknown;
    }
    if (nResult != 0) {
        FailWithErrno();
        return EMayWrite::No;
    }
    // FUSE without default_permissions lets the question through to a file system that may
    // look at other rights only (sshfs: X_OK); the server decides at the open.
    return IsOnFuse(hFile) ? EMayWrite::Unknown : EMayWrite::Yes;
}

bool NameLeadsTo(int hDir, const std::string& szName, const struct stat& xFile) {
    struct stat xName;
    if (xFile.st_nlink == 0 || fstatat(hDir, szName.c_str(), &xName, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return xName.st_dev == xFile.st_dev && xName.st_ino == xFile.st_ino;
}

bool HasAccessList(int hFile) { return fgetxattr(hFile, "system.posix_acl_access", nullptr, 0) > 0; }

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
