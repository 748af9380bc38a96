#include "platform/FileSaveAccess.h"

#include "platform/FileSystemKind.h"
#include "platform/LastError.h"

#include <cerrno>
#include <fcntl.h>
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

}  // namespace

EMayWrite MayWrite(int hFile, int hDir, const std::string& szName) {
    const std::string szSelf = "/proc/self/fd/" + std::to_string(hFile);
    int nResult = AccessAt(AT_FDCWD, szSelf.c_str(), AT_EACCESS);
    // Without /proc, by its name.
    if (nResult != 0 && errno == ENOENT) nResult = AccessAt(hDir, szName.c_str(), AT_EACCESS | AT_SYMLINK_NOFOLLOW);
    if (nResult != 0) {
        // What a sandbox's filter answers for a call it does not know (EPERM stands for an
        // immutable file too, which the open then refuses).
        if (errno == EPERM || errno == ENOSYS) return EMayWrite::Unknown;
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
    if (statx(hDir, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &xStat) != 0) return false;
    return (xStat.stx_attributes_mask & xStat.stx_attributes & STATX_ATTR_APPEND) != 0;
}
