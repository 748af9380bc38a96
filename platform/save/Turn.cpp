#include "platform/save/Turn.h"

#include "platform/LastError.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

// How long a save waits for another save that holds a lock and does not let go: far longer
// than one takes.
const std::chrono::milliseconds kLockWait(10000);
// Saves that meet back off for a random while in this range, so that one of them goes first.
const int kBackOffMinMs = 1, kBackOffMaxMs = 12;
// Where the file locks' bytes lie: past any file a disk holds, below the largest offset.
const off_t kFirstByte = static_cast<off_t>(0x7FFF000000000000LL);
const off_t kByteCount = static_cast<off_t>(1) << 32;
// The turns' ranges on a folder lie above that, one of kTurnBytes for each of kTurnRanges
// values of a name's hash: names that share one take turns together.
const off_t kFirstTurnByte = kFirstByte + kByteCount;
const uint64_t kTurnRanges = 1u << 20;
const off_t kTurnBytes = static_cast<off_t>(1) << 12;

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

// Whether the byte nByte of the open file is locked by anybody but this descriptor.
bool IsLocked(int hFile, off_t nByte) {
    struct flock xLock = Range(F_WRLCK, nByte, 1);
    return LockControl(hFile, F_OFD_GETLK, &xLock) == 0 && xLock.l_type != F_UNLCK;
}

off_t RandomOffset(off_t nCount) {
    thread_local std::mt19937_64 xRandom(std::random_device{}() ^ (static_cast<uint64_t>(getpid()) << 32));
    return static_cast<off_t>(xRandom() % static_cast<uint64_t>(nCount));
}

std::chrono::milliseconds BackOff() {
    thread_local std::minstd_rand xRandom(std::random_device{}());
    return std::chrono::milliseconds(kBackOffMinMs + static_cast<int>(xRandom() % (kBackOffMaxMs - kBackOffMinMs)));
}

// The first byte of the turns' range of szName (FNV-1a).
off_t TurnRangeOf(const std::string& szName) {
    uint64_t nHash = 14695981039346656037ULL;
    for (const char ch : szName) nHash = (nHash ^ static_cast<unsigned char>(ch)) * 1099511628211ULL;
    return kFirstTurnByte + static_cast<off_t>(nHash % kTurnRanges) * kTurnBytes;
}

}  // namespace

CSaveLock::CSaveLock(int hFile, ELockWait eWait) : m_hFile(hFile) { Take(kFirstByte, kByteCount, eWait); }

CSaveLock::CSaveLock(int hFile, off_t nFirst, off_t nCount, ELockWait eWait) : m_hFile(hFile) {
    Take(nFirst, nCount, eWait);
}

void CSaveLock::Take(off_t nFirst, off_t nCount, ELockWait eWait) {
    // A read lock needs a descriptor open for reading, a write lock one open for writing.
    const int nAccess = fcntl(m_hFile, F_GETFL);
    if (nAccess < 0) {
        FailWithErrno();
        return;
    }
    const short nType = (nAccess & O_ACCMODE) == O_WRONLY ? F_WRLCK : F_RDLCK;
    // The byte of the save waited for, and until when: a save that lets go makes way for the
    // next, which is waited for as long again, so that however many saves run at once each
    // gets its turn; one that never lets go (a hung or, where the file system keeps the locks,
    // a killed save) is waited out once.
    off_t nWaitedFor = -1;
    auto xEnd = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        // Its own byte first, then a look for any other lock in the range: of two saves that
        // do this at once, the later look sees the earlier byte, so both never go on.
        const off_t nByte = nFirst + RandomOffset(nCount);
        struct flock xOwn = Range(nType, nByte, 1);
        if (LockControl(m_hFile, F_OFD_SETLK, &xOwn) != 0) {
            // Only another program's lock over more than one byte stands in the way of a byte
            // of its own.
            if (errno == EAGAIN || errno == EACCES) {
                FailWith(ERROR_LOCK_VIOLATION);
            } else {
                FailWithErrno();
            }
            return;
        }
        m_nByte = nByte;
        struct flock xOthers = Range(F_WRLCK, nFirst, nCount);
        if (LockControl(m_hFile, F_OFD_GETLK, &xOthers) != 0) {
            FailWithErrno();
            return;
        }
        if (xOthers.l_type == F_UNLCK) {
            m_eState = ESaveLock::Held;
            return;
        }
        struct flock xFree = Range(F_UNLCK, nByte, 1);
        LockControl(m_hFile, F_OFD_SETLK, &xFree);
        m_nByte = -1;
        const bool bSaves = xOthers.l_len == 1 && xOthers.l_start >= nFirst && xOthers.l_start - nFirst < nCount;
        if (!bSaves) {
            FailWith(ERROR_LOCK_VIOLATION);
            return;
        }
        const auto xNow = std::chrono::steady_clock::now();
        if (nWaitedFor < 0 || !IsLocked(m_hFile, nWaitedFor)) {
            nWaitedFor = xOthers.l_start;
            xEnd = xNow + kLockWait;
        }
        if (eWait == ELockWait::No || xNow >= xEnd) {
            m_eState = ESaveLock::Busy;
            FailWith(ERROR_SHARING_VIOLATION);
            return;
        }
        std::this_thread::sleep_for(BackOff());
    }
}

CSaveLock::~CSaveLock() {
    if (m_nByte < 0) return;
    struct flock xFree = Range(F_UNLCK, m_nByte, 1);
    LockControl(m_hFile, F_OFD_SETLK, &xFree);
}

CSaveTurn::CSaveTurn(int hDir, const std::string& szName) {
    const int nErrno = errno;
    m_hFolder = openat(hDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_hFolder >= 0) {
        const off_t nFirst = TurnRangeOf(szName);
        m_pLock.reset(new CSaveLock(m_hFolder, nFirst, kTurnBytes, ELockWait::WhileOthersSave));
    }
    // Without a turn the save still goes: what went wrong is no reason of the save's.
    errno = nErrno;
    SetLastError(ERROR_SUCCESS);
}

CSaveTurn::~CSaveTurn() {
    m_pLock.reset();
    if (m_hFolder >= 0) close(m_hFolder);
}

bool CSaveTurn::IsHeld() const { return m_pLock != nullptr && m_pLock->State() == ESaveLock::Held; }
