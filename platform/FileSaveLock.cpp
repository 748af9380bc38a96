#include "platform/FileSaveLock.h"

#include "platform/LastError.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

// How long a save waits for another save of the same file to end: far longer than one takes.
const std::chrono::milliseconds kLockWait(10000);
// Saves that meet back off for a random while in this range, so that one of them goes first.
const int kBackOffMinMs = 5, kBackOffMaxMs = 25;
// Where the saves' bytes lie: past any file a disk holds, below the largest offset.
const off_t kFirstByte = static_cast<off_t>(0x7FFF000000000000LL);
const off_t kByteCount = static_cast<off_t>(1) << 32;

struct flock Range(short nType, off_t nStart, off_t nLength) {
    struct flock xLock = {};
    xLock.l_type = nType;
    xLock.l_whence = SEEK_SET;
    xLock.l_start = nStart;
    xLock.l_len = nLength;
    return xLock;
}

int LockControl(int hFile, int nCommand, struct flock* pxLock) {
    int nResult;
    while ((nResult = fcntl(hFile, nCommand, pxLock)) != 0 && errno == EINTR) {
    }
    return nResult;
}

// A lock of the saves' own is one byte in their range; anything else is another program's.
bool IsSaveLock(const struct flock& xLock) {
    return xLock.l_len == 1 && xLock.l_start >= kFirstByte && xLock.l_start - kFirstByte < kByteCount;
}

off_t RandomByte() {
    thread_local std::mt19937_64 xRandom(std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32));
    return kFirstByte + static_cast<off_t>(xRandom() % static_cast<uint64_t>(kByteCount));
}

std::chrono::milliseconds BackOff() {
    thread_local std::minstd_rand xRandom(std::random_device{}());
    return std::chrono::milliseconds(kBackOffMinMs + static_cast<int>(xRandom() % (kBackOffMaxMs - kBackOffMinMs)));
}

enum class ETry { Held, Other, Failed };

}  // namespace

CSaveLock::CSaveLock(int hFile) : m_hFile(hFile) {
    // A read lock needs a descriptor open for reading, a write lock one open for writing.
    const int nAccess = fcntl(hFile, F_GETFL);
    if (nAccess < 0) {
        FailWithErrno();
        return;
    }
    const short nType = (nAccess & O_ACCMODE) == O_WRONLY ? F_WRLCK : F_RDLCK;
    const auto xEnd = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        // Its own byte first, then a look for any other lock in the range: of two saves that
        // do this at once, the later look sees the earlier byte, so both never go on.
        const off_t nByte = RandomByte();
        struct flock xOwn = Range(nType, nByte, 1);
        if (LockControl(hFile, F_OFD_SETLK, &xOwn) != 0) {
            // Only another program's lock over more than one byte stands in the way of a byte
            // of its own.
            if (errno == EAGAIN || errno == EACCES) {
                FailWith(ERROR_SHARING_VIOLATION);
            } else {
                FailWithErrno();
            }
            return;
        }
        m_nByte = nByte;
        struct flock xOthers = Range(F_WRLCK, kFirstByte, kByteCount);
        if (LockControl(hFile, F_OFD_GETLK, &xOthers) != 0) {
            FailWithErrno();
            return;
        }
        if (xOthers.l_type == F_UNLCK) {
            m_eState = ESaveLock::Held;
            return;
        }
        struct flock xFree = Range(F_UNLCK, nByte, 1);
        LockControl(hFile, F_OFD_SETLK, &xFree);
        m_nByte = -1;
        if (!IsSaveLock(xOthers)) {
            FailWith(ERROR_SHARING_VIOLATION);
            return;
        }
        if (std::chrono::steady_clock::now() >= xEnd) {
            m_eState = ESaveLock::Busy;
            FailWith(ERROR_SHARING_VIOLATION);
            return;
        }
        std::this_thread::sleep_for(BackOff());
    }
}

CSaveLock::~CSaveLock() {
    if (m_nByte < 0) return;
    struct flock xFree = Range(F_UNLCK, static_cast<off_t>(m_nByte), 1);
    LockControl(m_hFile, F_OFD_SETLK, &xFree);
}
