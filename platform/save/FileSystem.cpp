/*
 * Tells what kind of file system a descriptor lies on and which mount holds it. FileSystemOf
 * matches the statfs type against fixed lists of magic values, and only for FUSE asks MountOf for
 * the mount type to tell a bridge. MountOf picks the mountinfo line whose mount point is the
 * longest whole-component start of the descriptor's path. When no line fits, it falls back to the
 * device fstat reports.
 */
#include "platform/save/Common.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <linux/magic.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const unsigned long kZfs = 0x2FC12FC1UL, kBcachefs = 0xCA451A4EUL, kJfs = 0x3153464AUL;
// clang-format off
const unsigned long kLocal[] = {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC, TMPFS_MAGIC, OVERLAYFS_SUPER_MAGIC,
                                F2FS_SUPER_MAGIC, REISERFS_SUPER_MAGIC, kJfs, kBcachefs, kZfs};
// clang-format on
const unsigned long kCopyOnWrite[] = {BTRFS_SUPER_MAGIC, kZfs, kBcachefs};
// EXT4_SUPER_MAGIC is ext2's and ext3's too; their files without extents refuse a reservation.
const unsigned long kReserving[] = {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC, TMPFS_MAGIC};

template <size_t N>
bool IsOneOf(unsigned long nType, const unsigned long (&anTypes)[N]) {
    return std::find(std::begin(anTypes), std::end(anTypes), nType) != std::end(anTypes);
}

}  // namespace

std::string DeviceText(dev_t nDevice) {
    char szDevice[32];
    snprintf(szDevice, sizeof(szDevice), "%02x:%02x", major(nDevice), minor(nDevice));
    return szDevice;
}

CFileSystem FileSystemOf(int hFile) {
    CFileSystem xFs;
    struct statfs xStat;
    if (fstatfs(hFile, &xStat) != 0) return xFs;
    // Masking to 32 bits drops the upper bits that a negative f_type would carry into unsigned
    // long.
    const unsigned long nType = static_cast<unsigned long>(xStat.f_type) & 0xFFFFFFFFUL;
    xFs.bKnown = true;
    xFs.bLocal = IsOneOf(nType, kLocal);
    xFs.bFuse = nType == FUSE_SUPER_MAGIC;
    xFs.bCaches = !xFs.bLocal;
    xFs.bCopyOnWrite = IsOneOf(nType, kCopyOnWrite);
    xFs.bReservesRoom = IsOneOf(nType, kReserving);
    if (xFs.bFuse) {
        const CMount xMount = MountOf(hFile);
        if (xMount.szType == "fuse.smbnetfs") {
            xFs.eBridge = EBridge::SmbNetFs;
        } else if (xMount.szType == "fuse.kio-fuse") {
            xFs.eBridge = EBridge::KioFuse;
        } else if (xMount.szType == "fuse.gvfsd-fuse" &&
                   (xMount.szBelow.rfind("dav:", 0) == 0 || xMount.szBelow.rfind("davs:", 0) == 0)) {
            xFs.eBridge = EBridge::GvfsDav;
        }
    }
    return xFs;
}

CMount MountOf(int hFile) {
    CMount xFound;
    struct stat xStat;
    if (fstat(hFile, &xStat) != 0) return xFound;
    // This is written in decimal, as mountinfo writes its third field, so that it compares
    // directly with szAt.
    const std::string szDevice = std::to_string(major(xStat.st_dev)) + ":" + std::to_string(minor(xStat.st_dev));
    char szPath[4096];
    const ssize_t nPath = readlink(SelfPath(hFile).c_str(), szPath, sizeof(szPath) - 1);
    const std::string szFile = nPath > 0 ? std::string(szPath, static_cast<size_t>(nPath)) : std::string();
    // "95 90 0:44 / /run/user/1000/gvfs rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw,...": the
    // mount whose point is the longest start of the file's path; its device as listed there
    // (btrfs shows files with another device than its mount's, which /proc/locks lists).
    std::ifstream xMounts("/proc/self/mountinfo");
    std::string szLine;
    size_t nBest = 0;
    bool bFound = false;
    while (std::getline(xMounts, szLine)) {
        std::istringstream xWords(szLine);
        std::string szId, szParent, szAt, szRoot, szPoint, szWord, szType;
        if (!(xWords >> szId >> szParent >> szAt >> szRoot >> szPoint)) continue;
        while (xWords >> szWord && szWord != "-") {
        }
        xWords >> szType;
        // The point must end at a component boundary: "/mnt/a" covers "/mnt/a" and "/mnt/a/x" but
        // not "/mnt/ab". The point "/" covers every path.
        const bool bUnder = szFile.compare(0, szPoint.size(), szPoint) == 0 &&
                            (szFile.size() == szPoint.size() || szFile[szPoint.size()] == '/' || szPoint == "/");
        const bool bSameDevice = szAt == szDevice;
        // A longer point always wins. At equal length a later line replaces the earlier one, as
        // with mounts stacked on one point, unless it lies on another device than the file while a
        // match is already held.
        if (!bUnder || szPoint.size() < nBest || (bFound && !bSameDevice && szPoint.size() == nBest)) continue;
        unsigned int nMajor = 0, nMinor = 0;
        if (sscanf(szAt.c_str(), "%u:%u", &nMajor, &nMinor) != 2) continue;
        bFound = true;
        nBest = szPoint.size();
        xFound.szType = szType;
        xFound.szDevice = DeviceText(makedev(nMajor, nMinor));
        xFound.szBelow = szFile.substr(std::min(szFile.size(), szPoint.size() + 1));
    }
    // No line fit, as with an unreadable mountinfo or path, so szType and szBelow stay empty.
    if (!bFound) xFound.szDevice = DeviceText(xStat.st_dev);
    return xFound;
}
