#include "platform/FileSaveLeftovers.h"

#include "platform/FileSaveAccess.h"
#include "platform/FileSystemKind.h"

#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

const char kPrefix[] = ".tavelin-";
const size_t kPrefixLength = sizeof(kPrefix) - 1;
const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
const size_t kLetterCount = 8;
// A save writes its new file just before it names it, so one that has not been written to for
// this long is no save's, also where a lock on a shared disk is seen on this computer only.
const time_t kLeftoverAgeSeconds = 60;
// Where no lock can tell whether a save still holds it: far longer than any save waits.
const time_t kUnaskedLeftoverAgeSeconds = 3600;

bool IsSaveFileName(const char* szName) {
    if (strncmp(szName, kPrefix, kPrefixLength) != 0 || strlen(szName) != kPrefixLength + kLetterCount) return false;
    return strspn(szName + kPrefixLength, kLetters) == kLetterCount;
}

// Whether a save still holds the open file: -1 where that cannot be asked.
int IsHeldBySave(int hFile) {
    if (flock(hFile, LOCK_EX | LOCK_NB) == 0) {
        flock(hFile, LOCK_UN);
        return 0;
    }
    return errno == EWOULDBLOCK ? 1 : -1;
}

// Whether a file of status xFile in the folder hDir is this user's: its owner, or the one a
// bridge shows every file of the server's account under (kio-fuse), which is the folder's
// too and not this user, where the kernel does not judge access (FUSE).
bool IsThisUsers(int hDir, const struct stat& xFile) {
    if (xFile.st_uid == geteuid()) return true;
    struct stat xDir;
    return fstat(hDir, &xDir) == 0 && xDir.st_uid == xFile.st_uid && !KernelJudgesAccess(hDir) &&
           MayChangeFolder(hDir) != EMayWrite::No;
}

// Removes szName when it is a leftover; hDir is the folder opened for reading.
void RemoveIfLeftover(int hDir, const char* szName) {
    // Looked at before it is opened: another save's file is young, and an open of it, even for
    // reading, takes a bridge's write stream from that save (gvfs keeps one per name).
    struct stat xFile;
    struct timespec xNow;
    if (fstatat(hDir, szName, &xFile, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(xFile.st_mode) ||
        !IsThisUsers(hDir, xFile) || clock_gettime(CLOCK_REALTIME, &xNow) != 0) {
        return;
    }
    const time_t nAge = xNow.tv_sec - xFile.st_mtim.tv_sec;
    if (nAge < kLeftoverAgeSeconds) return;
    // Opened only to ask its lock: for writing where its owner may not read it (a write-only
    // project's leftover has the project's mode). Never waits: a lease or a FIFO leaves it.
    const int nFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int hFile = openat(hDir, szName, O_RDONLY | nFlags);
    if (hFile < 0 && errno == EACCES) hFile = openat(hDir, szName, O_WRONLY | nFlags);
    struct stat xOpened;
    int nHeld = -1;
    if (hFile >= 0) {
        // The lock first: a save that still lives holds it. Only the file looked at.
        const bool bSame =
            fstat(hFile, &xOpened) == 0 && xOpened.st_dev == xFile.st_dev && xOpened.st_ino == xFile.st_ino;
        nHeld = bSame ? IsHeldBySave(hFile) : 1;
        close(hFile);
    }
    const bool bLeftover = nHeld == 0 || (nHeld < 0 && nAge >= kUnaskedLeftoverAgeSeconds);
    // Closed before it goes: some file systems remove no open file (smbnetfs). Only while the
    // name still leads to the file looked at.
    struct stat xNamed;
    if (bLeftover && fstatat(hDir, szName, &xNamed, AT_SYMLINK_NOFOLLOW) == 0 && xNamed.st_dev == xFile.st_dev &&
        xNamed.st_ino == xFile.st_ino) {
        RetriedWhileBusy(hDir, [&] { return unlinkat(hDir, szName, 0); });
    }
}

}  // namespace

std::string NewSaveFileName() {
    thread_local std::mt19937_64 xRandom(std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32));
    std::string szName = kPrefix;
    for (size_t i = 0; i < kLetterCount; ++i) szName += kLetters[xRandom() % (sizeof(kLetters) - 1)];
    return szName;
}

void RemoveSaveLeftovers(int hDir, const std::string& szTarget) {
    const int hList = openat(hDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hList < 0) return;
    DIR* pDir = fdopendir(hList);
    if (pDir == nullptr) {
        close(hList);
        return;
    }
    while (const dirent* pEntry = readdir(pDir)) {
        if (IsSaveFileName(pEntry->d_name) && szTarget != pEntry->d_name) RemoveIfLeftover(dirfd(pDir), pEntry->d_name);
    }
    closedir(pDir);
}
