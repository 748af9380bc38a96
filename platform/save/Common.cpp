#include "platform/save/Common.h"

#include "platform/LastError.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

uint64_t HashOf(const std::string& szText) {
    uint64_t nHash = 14695981039346656037ULL;
    for (const char ch : szText) nHash = (nHash ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
    return nHash;
}

uint64_t RandomNumber() {
    thread_local std::mt19937_64 xRandom(std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32));
    return xRandom();
}

void BackOff() { std::this_thread::sleep_for(std::chrono::milliseconds(1 + RandomNumber() % 12)); }

int CompareContent(int hFile, const std::string& szData, bool bFresh) {
    if (bFresh) {
        struct statx xFresh;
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
