#include "platform/save/FileSystem.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <linux/magic.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const unsigned long kZfsMagic = 0x2FC12FC1UL;
const unsigned long kBcachefsMagic = 0xCA451A4EUL;

const unsigned long kCopyOnWriteTypes[] = {BTRFS_SUPER_MAGIC, kZfsMagic, kBcachefsMagic};
// EXT4_SUPER_MAGIC is ext2's and ext3's too; their files without extents refuse a reservation.
const unsigned long kReservingTypes[] = {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC, TMPFS_MAGIC};
// 0 stands for a kind not told.
const unsigned long kAttributeKeepingTypes[] = {0,
                                                EXT4_SUPER_MAGIC,
                                                XFS_SUPER_MAGIC,
                                                BTRFS_SUPER_MAGIC,
                                                TMPFS_MAGIC,
                                                OVERLAYFS_SUPER_MAGIC,
                                                F2FS_SUPER_MAGIC,
                                                0x3153464AUL,
                                                REISERFS_SUPER_MAGIC,
                                                kBcachefsMagic,
                                                kZfsMagic};
// FUSE, NFS, SMB (both clients), 9p, Ceph, AFS (both), Coda; 0 stands for a kind not told.
const unsigned long kCachingTypes[] = {
    0,          FUSE_SUPER_MAGIC, NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, 0xFE534D42UL,    0xFF534D42UL,
    V9FS_MAGIC, 0x00C36400,       AFS_SUPER_MAGIC, 0x6B414653UL,    CODA_SUPER_MAGIC};

// The file system's magic number, 0 where it cannot be told.
unsigned long FileSystemType(int hFile) {
    struct statfs xFs;
    if (fstatfs(hFile, &xFs) != 0) return 0;
    return static_cast<unsigned long>(xFs.f_type) & 0xFFFFFFFFUL;
}

template <size_t N>
bool IsOneOf(int hFile, const unsigned long (&anTypes)[N]) {
    const unsigned long nType = FileSystemType(hFile);
    return std::find(std::begin(anTypes), std::end(anTypes), nType) != std::end(anTypes);
}

}  // namespace

bool KernelJudgesAccess(int hFile) {
    const unsigned long nType = FileSystemType(hFile);
    return nType != 0 && nType != FUSE_SUPER_MAGIC;
}
bool IsFuse(int hFile) { return FileSystemType(hFile) == FUSE_SUPER_MAGIC; }
bool MayAnswerFromACache(int hFile) { return IsOneOf(hFile, kCachingTypes); }
bool KeepsAccessListsAndAttributes(int hFile) { return IsOneOf(hFile, kAttributeKeepingTypes); }
bool IsLocalKind(int hFile) { return FileSystemType(hFile) != 0 && KeepsAccessListsAndAttributes(hFile); }
bool IsCopyOnWrite(int hFile) { return IsOneOf(hFile, kCopyOnWriteTypes); }
bool ReservesRoomPastTheEnd(int hFile) { return IsOneOf(hFile, kReservingTypes); }

EBridge BridgeOf(int hFile) {
    struct stat xStat;
    if (FileSystemType(hFile) != FUSE_SUPER_MAGIC || fstat(hFile, &xStat) != 0) return EBridge::Other;
    const std::string szDevice = std::to_string(major(xStat.st_dev)) + ":" + std::to_string(minor(xStat.st_dev));
    char szPath[4096];
    const ssize_t nPath = readlink(("/proc/self/fd/" + std::to_string(hFile)).c_str(), szPath, sizeof(szPath) - 1);
    const std::string szFile = nPath > 0 ? std::string(szPath, static_cast<size_t>(nPath)) : std::string();
    // "95 90 0:44 / /run/user/1000/gvfs rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw,...": the
    // mount point of the file's device that is the longest start of its path, and its type.
    std::ifstream xMounts("/proc/self/mountinfo");
    std::string szLine, szType, szBelow;
    size_t nBest = 0;
    while (std::getline(xMounts, szLine)) {
        std::istringstream xWords(szLine);
        std::string szId, szParent, szAt, szRoot, szPoint, szWord;
        if (!(xWords >> szId >> szParent >> szAt >> szRoot >> szPoint) || szAt != szDevice) continue;
        while (xWords >> szWord && szWord != "-") {
        }
        std::string szThisType;
        xWords >> szThisType;
        const bool bUnder = szFile.compare(0, szPoint.size(), szPoint) == 0 &&
                            (szFile.size() == szPoint.size() || szFile[szPoint.size()] == '/' || szPoint == "/");
        if (szType.empty() || (bUnder && szPoint.size() >= nBest)) {
            szType = szThisType;
            nBest = bUnder ? szPoint.size() : 0;
            szBelow = bUnder ? szFile.substr(std::min(szFile.size(), szPoint.size() + 1)) : std::string();
        }
    }
    if (szType == "fuse.smbnetfs") return EBridge::SmbNetFs;
    if (szType == "fuse.gvfsd-fuse" && (szBelow.rfind("dav:", 0) == 0 || szBelow.rfind("davs:", 0) == 0)) {
        return EBridge::GvfsDav;
    }
    return EBridge::Other;
}
