#include "platform/FileSaveLock.h"

#include <cerrno>
#include <chrono>
#include <sys/file.h>
#include <thread>

namespace {

// How long a save waits for another save of the same file to end: far longer than one takes.
const std::chrono::milliseconds kLockWait(10000);
const std::chrono::milliseconds kLockStep(20);

}  // namespace

CSaveLock::CSaveLock(int hFile) : m_hFile(hFile) {
    const auto xEnd = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (flock(hFile, LOCK_EX | LOCK_NB) == 0) {
            m_bHeld = true;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return;
        if (std::chrono::steady_clock::now() >= xEnd) {
            m_bBusy = true;
            return;
        }
        std::this_thread::sleep_for(kLockStep);
    }
}

CSaveLock::~CSaveLock() {
    if (m_bHeld) flock(m_hFile, LOCK_UN);
}
