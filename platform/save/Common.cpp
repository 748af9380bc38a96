#include "platform/save/Common.h"

#include <cerrno>
#include <chrono>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
