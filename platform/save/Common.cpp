/*
 * Shared helpers for the save code: error endings, descriptor paths, errno groupings, file
 * identity, hashing, per-thread randomness and back-off, content comparison, and probes of the
 * file system and mount a descriptor lies on. FileSystemOf sorts the statfs type into the kLocal,
 * kCopyOnWrite and kReserving lists. Only for FUSE does it also call MountOf, which reads the
 * mount's type, because statfs does not give it. MountOf takes the descriptor's mount id from
 * /proc/self/fdinfo and looks for that id in /proc/self/mountinfo. The only state kept between
 * calls is each thread's generator and the computer's identity.
 */
#include "platform/save/Common.h"

#include "platform/LastError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <linux/magic.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

// The last error is set before the return, so a caller can write "return FailEnd(e);" and need no
// second step.
EEnd FailEnd(int nErrno, EEnd eEnd) {
    FailWithErrno(nErrno);
    return eEnd;
}

std::string SelfPath(int hFile) { return "/proc/self/fd/" + std::to_string(hFile); }
bool IsFilteredCall(int nErrno) { return nErrno == EPERM || nErrno == ENOSYS; }
bool IsDenied(int nErrno) { return nErrno == EACCES || nErrno == EPERM; }

bool IsSameFile(const struct stat& xOne, const struct stat& xTwo) {
    return xOne.st_dev == xTwo.st_dev && xOne.st_ino == xTwo.st_ino;
}

// The empty string returns the starting value unchanged. Each byte is XORed in and then
// multiplied, and the product wraps modulo 2^64.
uint64_t HashOf(const std::string& szText) {
    uint64_t nHash = 14695981039346656037ULL;
    for (const char ch : szText) nHash = (nHash ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
    return nHash;
}

uint64_t RandomNumber() {
    // The generator is seeded once per thread. std::random_device yields an unsigned int, and the
    // pid shifted into the upper 32 bits leaves it untouched, so processes drawing the same device
    // value still get different seeds.
    thread_local std::mt19937_64 xRandom(std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32));
    return xRandom();
}

// RandomNumber() % 12 lies in 0..11, so the wait is 1 to 12 ms.
void BackOff() { std::this_thread::sleep_for(std::chrono::milliseconds(1 + RandomNumber() % 12)); }

// pread at nDone leaves the file offset alone and retries on EINTR. The result is -1 as soon as
// the file runs longer than szData or a chunk differs, and 0 only when the end of the file falls
// exactly at szData.size(). For example, 12 bytes against 10 bytes of data gives nDone + 12 > 10,
// so -1.
int CompareContent(int hFile, const std::string& szData, bool bFresh) {
    if (bFresh) {
        struct statx xFresh;
        // Only the side effects matter here and the results are ignored: a forced statx has the
        // file system refresh the file's attributes, and POSIX_FADV_DONTNEED drops cached pages so
        // the reads that follow go to the file system.
        statx(hFile, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &xFresh);
        posix_fadvise(hFile, 0, 0, POSIX_FADV_DONTNEED);
    }
    char achChunk[65536];
    for (size_t nDone = 0;;) {
        const ssize_t nRead = pread(hFile, achChunk, sizeof(achChunk), static_cast<off_t>(nDone));
        if (nRead < 0 && errno == EINTR) continue;
        if (nRead < 0) return errno;
        if (nRead == 0) return nDone == szData.size() ? 0 : -1;
        const size_t nGot = static_cast<size_t>(nRead);
        if (nDone + nGot > szData.size() || memcmp(achChunk, szData.data() + nDone, nGot) != 0) return -1;
        nDone += nGot;
    }
}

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
    // long, so the comparison with the 32-bit magic values still holds.
    const unsigned long nType = static_cast<unsigned long>(xStat.f_type) & 0xFFFFFFFFUL;
    xFs.bKnown = true;
    xFs.bLocal = IsOneOf(nType, kLocal);
    xFs.bFuse = nType == FUSE_SUPER_MAGIC;
    // Every type outside kLocal counts as caching, FUSE included.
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
    // The id of its mount, as mountinfo lists it (also where a filter refuses statx).
    std::ifstream xInfo("/proc/self/fdinfo/" + std::to_string(hFile));
    std::string szWord, szMountId;
    // Words are skipped up to the "mnt_id:" token, and the word after it is the id. Without it,
    // the CMount stays empty and its type matches no bridge.
    while (xInfo >> szWord && szWord != "mnt_id:") {
    }
    if (!(xInfo >> szMountId)) return xFound;
    char szPath[4096];
    // readlink does not terminate the buffer, so the returned length is used. A failure leaves
    // szFile empty, and then szBelow is empty too.
    const ssize_t nPath = readlink(SelfPath(hFile).c_str(), szPath, sizeof(szPath) - 1);
    const std::string szFile = nPath > 0 ? std::string(szPath, static_cast<size_t>(nPath)) : std::string();
    // "95 90 0:44 / /run/user/1000/gvfs rw,nosuid - fuse.gvfsd-fuse gvfsd-fuse rw,...": the
    // device as listed there, which /proc/locks names (btrfs shows its files with another).
    std::ifstream xMounts("/proc/self/mountinfo");
    std::string szLine;
    while (std::getline(xMounts, szLine)) {
        std::istringstream xWords(szLine);
        std::string szId, szParent, szAt, szRoot, szPoint;
        unsigned int nMajor = 0, nMinor = 0;
        // Each line starts with id, parent id, "major:minor", root and mount point. A line whose
        // id differs, or whose device does not parse, is skipped.
        if (!(xWords >> szId >> szParent >> szAt >> szRoot >> szPoint) || szId != szMountId ||
            sscanf(szAt.c_str(), "%u:%u", &nMajor, &nMinor) != 2) {
            continue;
        }
        // Optional fields run up to the lone "-". The file system type comes right after it.
        while (xWords >> szWord && szWord != "-") {
        }
        xWords >> xFound.szType;
        xFound.szDevice = DeviceText(makedev(nMajor, nMinor));
        // szBelow is the path after the mount point and its slash: for the point
        // "/run/user/1000/gvfs" and the file "/run/user/1000/gvfs/x/y", it is "x/y". std::min
        // keeps substr in range for an empty path.
        xFound.szBelow = szFile.substr(std::min(szFile.size(), szPoint.size() + 1));
        break;
    }
    return xFound;
}
