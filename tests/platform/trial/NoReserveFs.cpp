// tavelin-noreserve-fs: a FUSE file system that passes everything through to a folder, but
// answers a reservation of room past a file's end (fallocate with FALLOC_FL_KEEP_SIZE) with
// success and reserves nothing, as some network file systems do. The save trials
// (tests/platform/save-on-filesystems.sh) mount it to see that a save does not trust such an
// answer.
//
//   tavelin-noreserve-fs [--locks] [--no-user-attributes] FOLDER MOUNTPOINT [FUSE options]
//
// Run as root with -o allow_other,default_permissions: the kernel then judges every access by
// the modes and owners of FOLDER's files, and what a user makes belongs to that user.
// --locks: it keeps fcntl locks itself, as passthrough file systems that take POSIX locks do,
// instead of leaving them to the kernel: a table of locks by file and lock owner, the locks of
// an owner dropped at a flush of that owner and never at a release (libfuse keeps a table of
// its own the same way, from which it answers F_GETLK first). The kernel asks a flush for the
// closing process's owner only, so an open-file-description lock (F_OFD_SETLK) stays until the
// file system ends, also after its process was killed. flock stays the kernel's.
// --no-user-attributes: extended attributes of the user.* kind are refused ("not supported")
// and left out of the list, and all others passed through, as NFS does without its extension
// for them, where the list still holds a file's access list: system.nfs4_acl, kept here as a
// trusted attribute of the folder's file.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder passed through, opened once.
int g_hRoot = -1;
std::string g_szRoot;

// A path of the mount as a name relative to the folder.
std::string Rel(const char* szPath) {
    while (*szPath == '/') ++szPath;
    return *szPath == 0 ? std::string(".") : std::string(szPath);
}
// The same as a path of this process, for calls that take no folder descriptor.
std::string Full(const char* szPath) { return g_szRoot + "/" + Rel(szPath); }

int Result(int nResult) { return nResult < 0 ? -errno : 0; }

// What a user makes is that user's, as on any file system.
int GiveToCaller(const std::string& szRel) {
    const fuse_context* pCaller = fuse_get_context();
    return Result(fchownat(g_hRoot, szRel.c_str(), pCaller->uid, pCaller->gid, AT_SYMLINK_NOFOLLOW));
}

// One fcntl lock of the table: a byte range of one file, inclusive, held by one lock owner.
struct CRangeLock {
    dev_t nDevice;
    ino_t nInode;
    uint64_t nOwner;
    off_t nStart;
    off_t nEnd;
    short nType;
    pid_t nPid;
};

bool g_bLocks = false;
// Whether user.* attributes are refused (--no-user-attributes).
bool g_bNoUserAttributes = false;

bool IsUsersAttribute(const char* szName) { return std::strncmp(szName, "user.", 5) == 0; }

// Where the access list of --no-user-attributes is kept on the folder's file.
const char kAccessListShown[] = "system.nfs4_acl";
const char kAccessListKept[] = "trusted.tavelin.nfs4_acl";
const char* KeptName(const char* szName) {
    return g_bNoUserAttributes && std::strcmp(szName, kAccessListShown) == 0 ? kAccessListKept : szName;
}
std::mutex g_xLocksMutex;
std::vector<CRangeLock> g_axLocks;

// Whether xHeld, another owner's, stands in the way of xWanted.
bool Conflicts(const CRangeLock& xHeld, const CRangeLock& xWanted) {
    return xHeld.nDevice == xWanted.nDevice && xHeld.nInode == xWanted.nInode && xHeld.nOwner != xWanted.nOwner &&
           xHeld.nStart <= xWanted.nEnd && xWanted.nStart <= xHeld.nEnd &&
           (xHeld.nType == F_WRLCK || xWanted.nType == F_WRLCK);
}

// Takes the range of xRange away from its owner's locks on its file, splitting what overlaps.
void Unlock(const CRangeLock& xRange) {
    std::vector<CRangeLock> axKept;
    for (const CRangeLock& xLock : g_axLocks) {
        if (xLock.nDevice != xRange.nDevice || xLock.nInode != xRange.nInode || xLock.nOwner != xRange.nOwner ||
            xLock.nEnd < xRange.nStart || xRange.nEnd < xLock.nStart) {
            axKept.push_back(xLock);
            continue;
        }
        if (xLock.nStart < xRange.nStart) {
            CRangeLock xBefore = xLock;
            xBefore.nEnd = xRange.nStart - 1;
            axKept.push_back(xBefore);
        }
        if (xRange.nEnd < xLock.nEnd) {
            CRangeLock xAfter = xLock;
            xAfter.nStart = xRange.nEnd + 1;
            axKept.push_back(xAfter);
        }
    }
    g_axLocks.swap(axKept);
}

// The kernel hands the range over from l_start (SEEK_SET), l_len 0 meaning up to the end.
CRangeLock RangeOf(const struct stat& xStat, uint64_t nOwner, const struct flock& xFlock) {
    const off_t nEnd = xFlock.l_len == 0 ? INT64_MAX : xFlock.l_start + xFlock.l_len - 1;
    return {xStat.st_dev, xStat.st_ino, nOwner, xFlock.l_start, nEnd, xFlock.l_type, xFlock.l_pid};
}

// F_GETLK answers the first lock of another owner in the way, or F_UNLCK; F_SETLK and
// F_SETLKW take or refuse at once (EAGAIN), as the kernel's F_SETLK does; no waiting.
int Lock(const char*, fuse_file_info* pFile, int nCommand, struct flock* pFlock) {
    struct stat xStat;
    if (fstat(static_cast<int>(pFile->fh), &xStat) != 0) return -errno;
    const CRangeLock xWanted = RangeOf(xStat, pFile->lock_owner, *pFlock);
    const std::lock_guard<std::mutex> xGuard(g_xLocksMutex);
    for (const CRangeLock& xHeld : g_axLocks) {
        if (xWanted.nType == F_UNLCK || !Conflicts(xHeld, xWanted)) continue;
        if (nCommand != F_GETLK) return -EAGAIN;
        pFlock->l_type = xHeld.nType;
        pFlock->l_whence = SEEK_SET;
        pFlock->l_start = xHeld.nStart;
        pFlock->l_len = xHeld.nEnd == INT64_MAX ? 0 : xHeld.nEnd - xHeld.nStart + 1;
        pFlock->l_pid = xHeld.nPid;
        return 0;
    }
    if (nCommand == F_GETLK) {
        pFlock->l_type = F_UNLCK;
        return 0;
    }
    Unlock(xWanted);
    if (xWanted.nType != F_UNLCK) g_axLocks.push_back(xWanted);
    return 0;
}

// A close drops the closing process's locks on the file: the kernel names that process's owner.
int Flush(const char*, fuse_file_info* pFile) {
    struct stat xStat;
    if (fstat(static_cast<int>(pFile->fh), &xStat) != 0) return -errno;
    const std::lock_guard<std::mutex> xGuard(g_xLocksMutex);
    Unlock({xStat.st_dev, xStat.st_ino, pFile->lock_owner, 0, INT64_MAX, F_UNLCK, 0});
    return 0;
}

void* Init(fuse_conn_info* pConn, fuse_config* pConfig) {
    // flock is never asked of the file system, with --locks either.
    pConn->want &= ~FUSE_CAP_FLOCK_LOCKS;
    pConfig->use_ino = 1;
    // A file that loses its last name while open keeps a hidden one (.fuse_hidden...) until it
    // is closed, so that it is still found by FUSE, which finds files by name; calls that come
    // without a name anyway fail.
    pConfig->entry_timeout = 0;
    pConfig->attr_timeout = 0;
    pConfig->negative_timeout = 0;
    return nullptr;
}

int GetAttr(const char* szPath, struct stat* pStat, fuse_file_info* pFile) {
    if (pFile != nullptr) return Result(fstat(static_cast<int>(pFile->fh), pStat));
    if (szPath == nullptr) return -ESTALE;
    return Result(fstatat(g_hRoot, Rel(szPath).c_str(), pStat, AT_SYMLINK_NOFOLLOW));
}

int ReadLink(const char* szPath, char* pBuffer, size_t nSize) {
    if (szPath == nullptr) return -ESTALE;
    const ssize_t n = readlinkat(g_hRoot, Rel(szPath).c_str(), pBuffer, nSize - 1);
    if (n < 0) return -errno;
    pBuffer[n] = 0;
    return 0;
}

int MakeNode(const char* szPath, mode_t nMode, dev_t nDevice) {
    if (mknodat(g_hRoot, Rel(szPath).c_str(), nMode, nDevice) != 0) return -errno;
    return GiveToCaller(Rel(szPath));
}

int MakeDir(const char* szPath, mode_t nMode) {
    if (mkdirat(g_hRoot, Rel(szPath).c_str(), nMode) != 0) return -errno;
    return GiveToCaller(Rel(szPath));
}

int Unlink(const char* szPath) { return Result(unlinkat(g_hRoot, Rel(szPath).c_str(), 0)); }
int RemoveDir(const char* szPath) { return Result(unlinkat(g_hRoot, Rel(szPath).c_str(), AT_REMOVEDIR)); }

int SymLink(const char* szTarget, const char* szPath) {
    if (symlinkat(szTarget, g_hRoot, Rel(szPath).c_str()) != 0) return -errno;
    return GiveToCaller(Rel(szPath));
}

int Rename(const char* szFrom, const char* szTo, unsigned int nFlags) {
    return Result(renameat2(g_hRoot, Rel(szFrom).c_str(), g_hRoot, Rel(szTo).c_str(), nFlags));
}

int Link(const char* szFrom, const char* szTo) {
    return Result(linkat(g_hRoot, Rel(szFrom).c_str(), g_hRoot, Rel(szTo).c_str(), 0));
}

int ChangeMode(const char* szPath, mode_t nMode, fuse_file_info* pFile) {
    if (pFile != nullptr) return Result(fchmod(static_cast<int>(pFile->fh), nMode));
    if (szPath == nullptr) return -ESTALE;
    return Result(fchmodat(g_hRoot, Rel(szPath).c_str(), nMode, 0));
}

int ChangeOwner(const char* szPath, uid_t nUid, gid_t nGid, fuse_file_info* pFile) {
    if (pFile != nullptr) return Result(fchown(static_cast<int>(pFile->fh), nUid, nGid));
    if (szPath == nullptr) return -ESTALE;
    return Result(fchownat(g_hRoot, Rel(szPath).c_str(), nUid, nGid, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* szPath, off_t nSize, fuse_file_info* pFile) {
    if (pFile != nullptr) return Result(ftruncate(static_cast<int>(pFile->fh), nSize));
    if (szPath == nullptr) return -ESTALE;
    return Result(truncate(Full(szPath).c_str(), nSize));
}

int Open(const char* szPath, fuse_file_info* pFile) {
    if (szPath == nullptr) return -ESTALE;
    const int hFile = openat(g_hRoot, Rel(szPath).c_str(), pFile->flags | O_CLOEXEC);
    if (hFile < 0) return -errno;
    pFile->fh = static_cast<uint64_t>(hFile);
    return 0;
}

int Create(const char* szPath, mode_t nMode, fuse_file_info* pFile) {
    const int hFile = openat(g_hRoot, Rel(szPath).c_str(), pFile->flags | O_CREAT | O_CLOEXEC, nMode);
    if (hFile < 0) return -errno;
    const fuse_context* pCaller = fuse_get_context();
    if (fchown(hFile, pCaller->uid, pCaller->gid) != 0) {
        const int nErrno = errno;
        close(hFile);
        return -nErrno;
    }
    pFile->fh = static_cast<uint64_t>(hFile);
    return 0;
}

int Read(const char*, char* pBuffer, size_t nSize, off_t nOffset, fuse_file_info* pFile) {
    const ssize_t n = pread(static_cast<int>(pFile->fh), pBuffer, nSize, nOffset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char*, const char* pBuffer, size_t nSize, off_t nOffset, fuse_file_info* pFile) {
    const ssize_t n = pwrite(static_cast<int>(pFile->fh), pBuffer, nSize, nOffset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int StatFs(const char*, struct statvfs* pStat) { return Result(fstatvfs(g_hRoot, pStat)); }

int Release(const char*, fuse_file_info* pFile) { return Result(close(static_cast<int>(pFile->fh))); }

int Sync(const char*, int bDataOnly, fuse_file_info* pFile) {
    const int hFile = static_cast<int>(pFile->fh);
    return Result(bDataOnly != 0 ? fdatasync(hFile) : fsync(hFile));
}

int SetXattr(const char* szPath, const char* szName, const char* pValue, size_t nSize, int nFlags) {
    if (szPath == nullptr) return -ESTALE;
    if (g_bNoUserAttributes && IsUsersAttribute(szName)) return -ENOTSUP;
    return Result(lsetxattr(Full(szPath).c_str(), KeptName(szName), pValue, nSize, nFlags));
}

int GetXattr(const char* szPath, const char* szName, char* pValue, size_t nSize) {
    if (szPath == nullptr) return -ESTALE;
    if (g_bNoUserAttributes && IsUsersAttribute(szName)) return -ENOTSUP;
    const ssize_t n = lgetxattr(Full(szPath).c_str(), KeptName(szName), pValue, nSize);
    return n < 0 ? -errno : static_cast<int>(n);
}

int ListXattr(const char* szPath, char* pList, size_t nSize) {
    if (szPath == nullptr) return -ESTALE;
    if (!g_bNoUserAttributes) {
        const ssize_t n = llistxattr(Full(szPath).c_str(), pList, nSize);
        return n < 0 ? -errno : static_cast<int>(n);
    }
    std::string szAll(65536, '\0'), szShown;
    const ssize_t n = llistxattr(Full(szPath).c_str(), szAll.data(), szAll.size());
    if (n < 0) return -errno;
    for (size_t nAt = 0; nAt < static_cast<size_t>(n);) {
        const std::string szName(szAll.c_str() + nAt);
        nAt += szName.size() + 1;
        if (szName == kAccessListKept) {
            szShown += std::string(kAccessListShown) + '\0';
        } else if (!szName.empty() && !IsUsersAttribute(szName.c_str())) {
            szShown += szName + '\0';
        }
    }
    if (nSize == 0) return static_cast<int>(szShown.size());
    if (szShown.size() > nSize) return -ERANGE;
    std::memcpy(pList, szShown.data(), szShown.size());
    return static_cast<int>(szShown.size());
}

int RemoveXattr(const char* szPath, const char* szName) {
    if (g_bNoUserAttributes && IsUsersAttribute(szName)) return -ENOTSUP;
    return Result(lremovexattr(Full(szPath).c_str(), KeptName(szName)));
}

int OpenDir(const char* szPath, fuse_file_info* pFile) {
    if (szPath == nullptr) return -ESTALE;
    const int hDir = openat(g_hRoot, Rel(szPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hDir < 0) return -errno;
    DIR* pDir = fdopendir(hDir);
    if (pDir == nullptr) {
        const int nErrno = errno;
        close(hDir);
        return -nErrno;
    }
    pFile->fh = reinterpret_cast<uint64_t>(pDir);
    return 0;
}

// The whole listing at once (no offsets): FUSE keeps it for the reader.
int ReadDir(const char*, void* pBuffer, fuse_fill_dir_t fnFill, off_t, fuse_file_info* pFile, fuse_readdir_flags) {
    DIR* pDir = reinterpret_cast<DIR*>(pFile->fh);
    rewinddir(pDir);
    while (const dirent* pEntry = readdir(pDir)) {
        if (fnFill(pBuffer, pEntry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) return -ENOMEM;
    }
    return 0;
}

int ReleaseDir(const char*, fuse_file_info* pFile) { return Result(closedir(reinterpret_cast<DIR*>(pFile->fh))); }

int SetTimes(const char* szPath, const struct timespec axTimes[2], fuse_file_info* pFile) {
    if (pFile != nullptr) return Result(futimens(static_cast<int>(pFile->fh), axTimes));
    if (szPath == nullptr) return -ESTALE;
    return Result(utimensat(g_hRoot, Rel(szPath).c_str(), axTimes, AT_SYMLINK_NOFOLLOW));
}

// The point of this file system: room past the end is "reserved" without anything reserved.
int Allocate(const char*, int nMode, off_t nOffset, off_t nLength, fuse_file_info* pFile) {
    if ((nMode & FALLOC_FL_KEEP_SIZE) != 0) return 0;
    return Result(fallocate(static_cast<int>(pFile->fh), nMode, nOffset, nLength));
}

}  // namespace

int main(int nArgs, char** pArgs) {
    for (bool bOption = true; bOption && nArgs > 1;) {
        bool* pbSet = std::strcmp(pArgs[1], "--locks") == 0                ? &g_bLocks
                      : std::strcmp(pArgs[1], "--no-user-attributes") == 0 ? &g_bNoUserAttributes
                                                                           : nullptr;
        bOption = pbSet != nullptr;
        if (bOption) {
            *pbSet = true;
            pArgs[1] = pArgs[0];
            ++pArgs;
            --nArgs;
        }
    }
    if (nArgs < 3) {
        std::fprintf(stderr,
                     "usage: tavelin-noreserve-fs [--locks] [--no-user-attributes] FOLDER MOUNTPOINT [FUSE options]\n");
        return 2;
    }
    g_szRoot = pArgs[1];
    g_hRoot = open(pArgs[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_hRoot < 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", pArgs[1], std::strerror(errno));
        return 1;
    }
    fuse_operations xOps = {};
    xOps.init = Init;
    xOps.getattr = GetAttr;
    xOps.readlink = ReadLink;
    xOps.mknod = MakeNode;
    xOps.mkdir = MakeDir;
    xOps.unlink = Unlink;
    xOps.rmdir = RemoveDir;
    xOps.symlink = SymLink;
    xOps.rename = Rename;
    xOps.link = Link;
    xOps.chmod = ChangeMode;
    xOps.chown = ChangeOwner;
    xOps.truncate = Truncate;
    xOps.open = Open;
    xOps.create = Create;
    xOps.read = Read;
    xOps.write = Write;
    xOps.statfs = StatFs;
    xOps.release = Release;
    xOps.fsync = Sync;
    xOps.setxattr = SetXattr;
    xOps.getxattr = GetXattr;
    xOps.listxattr = ListXattr;
    xOps.removexattr = RemoveXattr;
    xOps.opendir = OpenDir;
    xOps.readdir = ReadDir;
    xOps.releasedir = ReleaseDir;
    xOps.utimens = SetTimes;
    xOps.fallocate = Allocate;
    if (g_bLocks) {
        xOps.lock = Lock;
        xOps.flush = Flush;
    }
    // The folder's argument is this program's own; FUSE gets the mount point and options.
    pArgs[1] = pArgs[0];
    return fuse_main(nArgs - 1, pArgs + 1, &xOps, nullptr);
}
