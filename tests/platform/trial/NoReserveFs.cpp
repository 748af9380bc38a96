// tavelin-noreserve-fs: a FUSE file system that passes everything through to a folder, but
// answers a reservation of room past a file's end (fallocate with FALLOC_FL_KEEP_SIZE) with
// success and reserves nothing, as some network file systems do. The save trials
// (tests/platform/save-on-filesystems.sh) mount it to see that a save does not trust such an
// answer.
//
//   tavelin-noreserve-fs FOLDER MOUNTPOINT [FUSE options]
//
// Run as root with -o allow_other,default_permissions: the kernel then judges every access by
// the modes and owners of FOLDER's files, and what a user makes belongs to that user.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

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

void* Init(fuse_conn_info*, fuse_config* pConfig) {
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
    return Result(lsetxattr(Full(szPath).c_str(), szName, pValue, nSize, nFlags));
}

int GetXattr(const char* szPath, const char* szName, char* pValue, size_t nSize) {
    if (szPath == nullptr) return -ESTALE;
    const ssize_t n = lgetxattr(Full(szPath).c_str(), szName, pValue, nSize);
    return n < 0 ? -errno : static_cast<int>(n);
}

int ListXattr(const char* szPath, char* pList, size_t nSize) {
    if (szPath == nullptr) return -ESTALE;
    const ssize_t n = llistxattr(Full(szPath).c_str(), pList, nSize);
    return n < 0 ? -errno : static_cast<int>(n);
}

int RemoveXattr(const char* szPath, const char* szName) { return Result(lremovexattr(Full(szPath).c_str(), szName)); }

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
    if (nArgs < 3) {
        std::fprintf(stderr, "usage: tavelin-noreserve-fs FOLDER MOUNTPOINT [FUSE options]\n");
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
    // The folder's argument is this program's own; FUSE gets the mount point and options.
    pArgs[1] = pArgs[0];
    return fuse_main(nArgs - 1, pArgs + 1, &xOps, nullptr);
}
