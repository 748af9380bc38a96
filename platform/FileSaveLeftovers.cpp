#include "platform/FileSaveLeftovers.h"

#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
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

bool IsSaveFileName(const char* szName) {
    if (strncmp(szName, kPrefix, kPrefixLength) != 0 || strlen(szName) != kPrefixLength + kLetterCount) return false;
    return strspn(szName + kPrefixLength, kLetters) == kLetterCount;
}

// Removes szName when it is a leftover; hDir is the folder opened for reading.
void RemoveIfLeftover(int hDir, const char* szName) {
    const int hFile = openat(hDir, szName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (hFile < 0) return;
    struct stat xFile, xNamed;
    struct timespec xNow;
    // The lock first: a save that still lives holds it, and its file is not looked at further.
    if (fstat(hFile, &xFile) == 0 && S_ISREG(xFile.st_mode) && xFile.st_uid == geteuid() &&
        clock_gettime(CLOCK_REALTIME, &xNow) == 0 && xNow.tv_sec - xFile.st_mtim.tv_sec >= kLeftoverAgeSeconds &&
        flock(hFile, LOCK_EX | LOCK_NB) == 0 && fstatat(hDir, szName, &xNamed, AT_SYMLINK_NOFOLLOW) == 0 &&
        xNamed.st_dev == xFile.st_dev && xNamed.st_ino == xFile.st_ino) {
        unlinkat(hDir, szName, 0);
    }
    close(hFile);
}

}  // namespace

std::string NewSaveFileName() {
    thread_local std::mt19937_64 xRandom(std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32));
    std::string szName = kPrefix;
    for (size_t i = 0; i < kLetterCount; ++i) szName += kLetters[xRandom() % (sizeof(kLetters) - 1)];
    return szName;
}

void RemoveSaveLeftovers(int hDir) {
    const int hList = openat(hDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hList < 0) return;
    DIR* pDir = fdopendir(hList);
    if (pDir == nullptr) {
        close(hList);
        return;
    }
    while (const dirent* pEntry = readdir(pDir)) {
        if (IsSaveFileName(pEntry->d_name)) RemoveIfLeftover(dirfd(pDir), pEntry->d_name);
    }
    closedir(pDir);
}
