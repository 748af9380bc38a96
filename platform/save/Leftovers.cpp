#include "platform/save/Leftovers.h"

#include "platform/save/Access.h"
#include "platform/save/FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

const char kPrefix[] = ".tavelin-";
const size_t kPrefixLength = sizeof(kPrefix) - 1;
const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
const size_t kLetterCount = 8;
const size_t kMarkLength = 4;
// A save writes its new file just before it names it, so one that has not been written to for
// this long is no save's, also where a lock on a shared disk is seen on this computer only.
const time_t kLeftoverAgeSeconds = 60;
// Where no lock can tell whether a save still holds it: far longer than any save waits.
const time_t kUnaskedLeftoverAgeSeconds = 3600;

bool IsLetters(const char* szText, size_t nCount) { return strspn(szText, kLetters) >= nCount; }

// What identifies this computer: its machine id, else its name.
std::string ThisComputer() {
    for (const char* szPath : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream xFile(szPath);
        std::string szId;
        if (std::getline(xFile, szId) && !szId.empty()) return szId;
    }
    char szHost[256] = {};
    return gethostname(szHost, sizeof(szHost) - 1) == 0 ? std::string(szHost) : std::string();
}

// The mark of this user on this computer in the names of its saves' files.
std::string UserMark() {
    static const std::string szComputer = ThisComputer();
    const std::string szWho = std::to_string(geteuid()) + "@" + szComputer;
    uint64_t nHash = 14695981039346656037ULL;
    for (const char ch : szWho) nHash = (nHash ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
    std::string szMark;
    for (size_t i = 0; i < kMarkLength; ++i, nHash /= sizeof(kLetters) - 1) {
        szMark += kLetters[nHash % (sizeof(kLetters) - 1)];
    }
    return szMark;
}

enum class EName {
    // No name of a save's file.
    Other,
    // An earlier save's, without a mark.
    Unmarked,
    // One with this user's mark.
    Marked,
    // One with another user's mark.
    Others,
};

EName KindOfName(const char* szName, const std::string& szMark) {
    if (strncmp(szName, kPrefix, kPrefixLength) != 0) return EName::Other;
    const char* szRest = szName + kPrefixLength;
    const size_t nRest = strlen(szRest);
    if (nRest == kLetterCount) return IsLetters(szRest, kLetterCount) ? EName::Unmarked : EName::Other;
    if (nRest != kMarkLength + 1 + kLetterCount || szRest[kMarkLength] != '-' || !IsLetters(szRest, kMarkLength) ||
        !IsLetters(szRest + kMarkLength + 1, kLetterCount)) {
        return EName::Other;
    }
    return szMark.compare(0, kMarkLength, szRest, kMarkLength) == 0 ? EName::Marked : EName::Others;
}

// The inode numbers of the files that any process holds a lock or a lease on, as the kernel
// lists them (flock, POSIX and open-file-description locks, leases, also of other users and of
// locks that wait); false where the list cannot be read. Only the numbers are compared: a file
// system may list another device number than it shows (btrfs's subvolumes), and a number that
// another file system's file shares only keeps a leftover longer.
bool ReadLockedInodes(std::vector<unsigned long long>* panInodes) {
    std::ifstream xLocks("/proc/locks");
    if (!xLocks) return false;
    std::string szLine;
    while (std::getline(xLocks, szLine)) {
        std::istringstream xWords(szLine);
        std::string szWord;
        // "1: POSIX ADVISORY WRITE 1234 fd:01:5678 0 EOF": the one word of two colons.
        while (xWords >> szWord) {
            const size_t nFirst = szWord.find(':'), nLast = szWord.rfind(':');
            if (nFirst == std::string::npos || nFirst == nLast || nLast + 1 >= szWord.size()) continue;
            panInodes->push_back(std::strtoull(szWord.c_str() + nLast + 1, nullptr, 10));
            break;
        }
    }
    return true;
}

// Whether the file of status xFile, named with a save's name of kind eName, is a leftover of
// this user's saves by what the file system shows (see the header).
bool IsThisUsers(EName eName, const struct stat& xFile, const struct stat& xTarget, bool bLocal,
                 const struct stat* pxMade) {
    if (pxMade != nullptr) return eName == EName::Marked && xFile.st_uid == pxMade->st_uid;
    if (bLocal) return (eName == EName::Marked || eName == EName::Unmarked) && xFile.st_uid == geteuid();
    return eName == EName::Marked && xFile.st_dev == xTarget.st_dev && xFile.st_ino == xTarget.st_ino;
}

}  // namespace

std::string NewSaveFileName() {
    thread_local std::mt19937_64 xRandom(std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32));
    std::string szName = kPrefix + UserMark() + "-";
    for (size_t i = 0; i < kLetterCount; ++i) szName += kLetters[xRandom() % (sizeof(kLetters) - 1)];
    return szName;
}

void RemoveSaveLeftovers(int hDir, const std::string& szTarget, const struct stat* pxMade) {
    const int hList = openat(hDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hList < 0) return;
    DIR* pDir = fdopendir(hList);
    if (pDir == nullptr) {
        close(hList);
        return;
    }
    const std::string szMark = UserMark();
    const bool bLocal = IsLocalKind(hList);
    // A target that is missing leaves it zero, the inode of no file.
    struct stat xTarget = {};
    fstatat(hList, szTarget.c_str(), &xTarget, AT_SYMLINK_NOFOLLOW);
    std::vector<std::pair<std::string, struct stat>> axFound;
    while (const dirent* pEntry = readdir(pDir)) {
        const EName eName = KindOfName(pEntry->d_name, szMark);
        struct stat xFile;
        if (eName == EName::Other || szTarget == pEntry->d_name ||
            fstatat(hList, pEntry->d_name, &xFile, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(xFile.st_mode) ||
            !IsThisUsers(eName, xFile, xTarget, bLocal, pxMade)) {
            continue;
        }
        if (pxMade != nullptr && xFile.st_dev == pxMade->st_dev && xFile.st_ino == pxMade->st_ino) continue;
        axFound.emplace_back(pEntry->d_name, xFile);
    }
    std::vector<unsigned long long> anLocked;
    const bool bLocksKnown = axFound.empty() || ReadLockedInodes(&anLocked);
    struct timespec xNow;
    if (clock_gettime(CLOCK_REALTIME, &xNow) != 0) axFound.clear();
    for (const auto& [szName, xFile] : axFound) {
        const time_t nAge = xNow.tv_sec - xFile.st_mtim.tv_sec;
        const bool bLocked = std::find(anLocked.begin(), anLocked.end(),
                                       static_cast<unsigned long long>(xFile.st_ino)) != anLocked.end();
        if (bLocked || nAge < (bLocksKnown ? kLeftoverAgeSeconds : kUnaskedLeftoverAgeSeconds)) continue;
        // Only while the name still leads to the file judged.
        struct stat xNamed;
        if (fstatat(hList, szName.c_str(), &xNamed, AT_SYMLINK_NOFOLLOW) == 0 && xNamed.st_dev == xFile.st_dev &&
            xNamed.st_ino == xFile.st_ino && xNamed.st_mtim.tv_sec == xFile.st_mtim.tv_sec) {
            RetriedWhileBusy(hList, [&] { return unlinkat(hList, szName.c_str(), 0); });
        }
    }
    closedir(pDir);
}
