/*
 * Names a save's new files and removes the ones earlier saves left in a folder. A name is the
 * prefix, then a four-letter mark hashed from the effective uid and this computer's identity, a
 * dash and eight random letters. KindOfName sorts a folder entry into Other, Unmarked (prefix and
 * eight letters) or Marked (this user's mark). RemoveSaveLeftovers keeps the regular files it
 * judges this user's, then reads /proc/locks. It removes only files that are unlocked and were not
 * written to for a minute, or for an hour where the locks cannot be read.
 */
#include "platform/save/Leftovers.h"

#include "platform/save/Access.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char kPrefix[] = ".tavelin-";
const size_t kPrefixLength = sizeof(kPrefix) - 1;
const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
const size_t kLetterCount = 8, kMarkLength = 4;
// A save writes its new file soon after it makes it (a wait for a lease, 45 s by default, may
// come between): one not written to for a minute is no live save's, also where a lock on a
// shared disk is seen on this computer only.
const time_t kAgeSeconds = 60;
const time_t kUnaskedAgeSeconds = 3600;

// strspn counts the leading characters that belong to kLetters, and the NUL stops it early, so a
// shorter text fails.
bool IsLetters(const char* szText, size_t nCount) { return strspn(szText, kLetters) >= nCount; }

std::string UserMark() {
    // This is computed once per process: the first line of /etc/machine-id, else the host name,
    // else empty.
    static const std::string szComputer = [] {
        std::ifstream xFile("/etc/machine-id");
        std::string szId;
        if (std::getline(xFile, szId) && !szId.empty()) return szId;
        char szHost[256] = {};
        return gethostname(szHost, sizeof(szHost) - 1) == 0 ? std::string(szHost) : std::string();
    }();
    // The hash is written as four base-36 digits, least significant first, with sizeof(kLetters) -
    // 1 being 36.
    uint64_t nHash = HashOf(std::to_string(geteuid()) + "@" + szComputer);
    std::string szMark;
    for (size_t i = 0; i < kMarkLength; ++i, nHash /= sizeof(kLetters) - 1)
        szMark += kLetters[nHash % (sizeof(kLetters) - 1)];
    return szMark;
}

enum class EName { Other, Unmarked, Marked };

EName KindOfName(const char* szName, const std::string& szMark) {
    if (strncmp(szName, kPrefix, kPrefixLength) != 0) return EName::Other;
    const char* szRest = szName + kPrefixLength;
    const size_t nRest = strlen(szRest);
    // Only two lengths pass: 8 for Unmarked, and 4 + 1 + 8 = 13 for a marked name.
    if (nRest == kLetterCount) return IsLetters(szRest, kLetterCount) ? EName::Unmarked : EName::Other;
    if (nRest != kMarkLength + 1 + kLetterCount || szRest[kMarkLength] != '-' || !IsLetters(szRest, kMarkLength) ||
        !IsLetters(szRest + kMarkLength + 1, kLetterCount)) {
        return EName::Other;
    }
    // Another user's mark makes the name Other, so it is never removed.
    return szMark.compare(0, kMarkLength, szRest, kMarkLength) == 0 ? EName::Marked : EName::Other;
}

bool IsThisUsers(EName eName, const struct stat& xFile, const struct stat& xTarget, const CFileSystem& xFs,
                 const struct stat* pxMade) {
    // On a local file system the owner is whoever made the file, so the uid decides. Elsewhere
    // only a marked name counts, and its owner must match the file this save made. Without that
    // file, only another name of the target counts.
    if (xFs.bLocal) return (eName == EName::Marked || eName == EName::Unmarked) && xFile.st_uid == geteuid();
    if (eName != EName::Marked) return false;
    if (pxMade != nullptr) return xFile.st_uid == pxMade->st_uid;
    return IsSameFile(xFile, xTarget);
}

}  // namespace

std::string NewSaveFileName() {
    // The prefix (9 characters), mark (4), dash and 8 letters make 22 characters.
    std::string szName = kPrefix + UserMark() + "-";
    for (size_t i = 0; i < kLetterCount; ++i) szName += kLetters[RandomNumber() % (sizeof(kLetters) - 1)];
    return szName;
}

void RemoveSaveLeftovers(int hDir, const std::string& szTarget, const CFileSystem& xFs, const struct stat* pxMade) {
    // Without a known type, or on kio-fuse, owners cannot be judged, so nothing is removed.
    if (!xFs.bKnown || xFs.eBridge == EBridge::KioFuse) return;
    // "." is opened anew because fdopendir takes over the descriptor and closedir closes it, which
    // leaves hDir open.
    const int hList = openat(hDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hList < 0) return;
    DIR* pDir = fdopendir(hList);
    if (pDir == nullptr) {
        close(hList);
        return;
    }
    const std::string szMark = UserMark();
    // A missing target leaves it zero, the inode of no file.
    struct stat xTarget = {};
    fstatat(hList, szTarget.c_str(), &xTarget, AT_SYMLINK_NOFOLLOW);
    std::vector<std::pair<std::string, struct stat>> axFound;
    while (const dirent* pEntry = readdir(pDir)) {
        const EName eName = KindOfName(pEntry->d_name, szMark);
        struct stat xFile;
        // Skipped: the target's own name, anything not a regular file (symbolic links included, as
        // they are not followed), files not judged this user's, and the file this save made.
        if (eName == EName::Other || szTarget == pEntry->d_name ||
            fstatat(hList, pEntry->d_name, &xFile, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(xFile.st_mode) ||
            !IsThisUsers(eName, xFile, xTarget, xFs, pxMade) || (pxMade != nullptr && IsSameFile(xFile, *pxMade))) {
            continue;
        }
        axFound.emplace_back(pEntry->d_name, xFile);
    }
    // The list of locks and leases ("1: POSIX  ADVISORY  WRITE 1234 fd:01:5678 0 EOF") names the
    // device as the mount does, which btrfs does not show its files with.
    std::string szLocks, szMountDevice;
    bool bLocksKnown = true;
    // /proc/locks and the mount are read only when there is a candidate.
    if (!axFound.empty()) {
        std::ifstream xLocks("/proc/locks");
        bLocksKnown = xLocks.is_open();
        szLocks.assign(std::istreambuf_iterator<char>(xLocks), std::istreambuf_iterator<char>());
        szMountDevice = MountOf(hList).szDevice;
    }
    struct timespec xNow;
    // Without the time, no age can be judged, so nothing is removed.
    if (clock_gettime(CLOCK_REALTIME, &xNow) != 0) axFound.clear();
    for (const auto& [szName, xFile] : axFound) {
        const std::string szInode = ":" + std::to_string(xFile.st_ino) + " ";
        // A lock counts under either device's spelling. The space after the inode keeps ":567 "
        // from matching ":5678 ".
        const bool bLocked = szLocks.find(" " + DeviceText(xFile.st_dev) + szInode) != std::string::npos ||
                             szLocks.find(" " + szMountDevice + szInode) != std::string::npos;
        const time_t nAge = xNow.tv_sec - xFile.st_mtim.tv_sec;
        if (bLocked || nAge < (bLocksKnown ? kAgeSeconds : kUnaskedAgeSeconds)) continue;
        // Only while the name still leads to the file judged.
        struct stat xNamed;
        // A file that was renamed over or written to since it was listed is kept.
        if (fstatat(hList, szName.c_str(), &xNamed, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(xNamed, xFile) &&
            xNamed.st_mtim.tv_sec == xFile.st_mtim.tv_sec) {
            RetriedWhileBusy(xFs, [&] { return unlinkat(hList, szName.c_str(), 0); });
        }
    }
    closedir(pDir);
}
