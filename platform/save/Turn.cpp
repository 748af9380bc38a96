#include "platform/save/Turn.h"

#include "platform/LastError.h"
#include "platform/save/Common.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a save waits for another that holds a lock and does not let go: far longer than
// one takes.
const std::chrono::milliseconds kLockWait(10000);
// The file locks' bytes: past any file a disk holds, below the largest offset. The turns'
// ranges lie above them, one of kTurnBytes for each of kTurnRanges values of a key's hash.
const off_t kFirstByte = static_cast<off_t>(0x7FFF000000000000LL);
const off_t kByteCount = static_cast<off_t>(1) << 32;
const off_t kFirstTurnByte = kFirstByte + kByteCount;
const uint64_t kTurnRanges = 1u << 20;
const off_t kTurnBytes = static_cast<off_t>(1) << 12;

struct flock Range(short nType, off_t nStart, off_t nLength) {
    return {.l_type = nType, .l_whence = SEEK_SET, .l_start = nStart, .l_len = nLength, .l_pid = 0};
}

int LockControl(int hFile, int nCommand, struct flock xLock, struct flock* pxFound = nullptr) {
    int nResult;
    while ((nResult = fcntl(hFile, nCommand, &xLock)) != 0 && errno == EINTR) {
    }
    if (pxFound != nullptr) *pxFound = xLock;
    return nResult;
}

bool IsLocked(int hFile, off_t nByte) {
    struct flock xFound;
    return LockControl(hFile, F_OFD_GETLK, Range(F_WRLCK, nByte, 1), &xFound) == 0 && xFound.l_type != F_UNLCK;
}

ELock NotHad(BOOL) { return ELock::NotHad; }

}  // namespace

CSaveLock::CSaveLock(int hFile, bool bWait) : CSaveLock(hFile, kFirstByte, kByteCount, bWait) {}

CSaveLock::CSaveLock(int hFile, off_t nFirst, off_t nCount, bool bWait) : m_hFile(hFile) {
    m_eState = Take(nFirst, nCount, bWait);
}

ELock CSaveLock::Take(off_t nFirst, off_t nCount, bool bWait) {
    // A read lock needs a descriptor open for reading, a write lock one open for writing.
    const int nAccess = fcntl(m_hFile, F_GETFL);
    if (nAccess < 0) return NotHad(FailWithErrno());
    const short nType = (nAccess & O_ACCMODE) == O_WRONLY ? F_WRLCK : F_RDLCK;
    // A save that lets go makes way for the next, which is waited for as long again, so that
    // however many run at once each gets its turn; one that never lets go is waited out once.
    off_t nWaitedFor = -1;
    auto xEnd = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        // Its own byte first, then a look for any other: of two saves that do this at once, the
        // later look sees the earlier byte, so both never go on.
        const off_t nByte = nFirst + static_cast<off_t>(RandomNumber() % static_cast<uint64_t>(nCount));
        if (LockControl(m_hFile, F_OFD_SETLK, Range(nType, nByte, 1)) != 0) {
            // Only another program's lock over more than one byte stands in the way of one.
            return NotHad(errno == EAGAIN || errno == EACCES ? FailWith(ERROR_LOCK_VIOLATION) : FailWithErrno());
        }
        m_nByte = nByte;
        struct flock xOthers;
        if (LockControl(m_hFile, F_OFD_GETLK, Range(F_WRLCK, nFirst, nCount), &xOthers) != 0) {
            return NotHad(FailWithErrno());
        }
        if (xOthers.l_type == F_UNLCK) return ELock::Held;
        LockControl(m_hFile, F_OFD_SETLK, Range(F_UNLCK, nByte, 1));
        m_nByte = -1;
        if (xOthers.l_len != 1 || xOthers.l_start < nFirst || xOthers.l_start - nFirst >= nCount) {
            return NotHad(FailWith(ERROR_LOCK_VIOLATION));
        }
        const auto xNow = std::chrono::steady_clock::now();
        if (nWaitedFor < 0 || !IsLocked(m_hFile, nWaitedFor)) {
            nWaitedFor = xOthers.l_start;
            xEnd = xNow + kLockWait;
        }
        if (!bWait || xNow >= xEnd) {
            FailWith(ERROR_SHARING_VIOLATION);
            return ELock::Busy;
        }
        BackOff();
    }
}

CSaveLock::~CSaveLock() {
    if (m_nByte >= 0) LockControl(m_hFile, F_OFD_SETLK, Range(F_UNLCK, m_nByte, 1));
}

CSaveTurn::CSaveTurn(int hDir, const std::string& szName, const struct stat* pxFile, int hPath)
    : m_bForFile(pxFile != nullptr) {
    if (pxFile != nullptr) m_xFile = *pxFile;
    const int nErrno = errno;
    m_hFolder = openat(hDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Never waiting for a lease: without one, the save goes on without its turn.
    if (m_hFolder < 0 && hPath >= 0)
        m_hFile = open(SelfPath(hPath).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int hOn = m_hFolder >= 0 ? m_hFolder : m_hFile;
    // By name first, then by what the file is: a save waits for the second only while it
    // holds the first, so two never wait for each other.
    auto fnRange = [](const std::string& szKey) {
        return kFirstTurnByte + static_cast<off_t>(HashOf(szKey) % kTurnRanges) * kTurnBytes;
    };
    if (hOn >= 0) {
        m_bHeld = m_xByName.emplace(hOn, fnRange("name:" + szName), kTurnBytes, true).State() == ELock::Held;
        if (m_bHeld && pxFile != nullptr) {
            const std::string szFile = std::to_string(pxFile->st_dev) + ":" + std::to_string(pxFile->st_ino);
            m_bHeld = m_xByFile.emplace(hOn, fnRange(szFile), kTurnBytes, true).State() == ELock::Held;
        }
        // A filter that refuses these locks may let flock through; it is the folder's alone.
        if (m_xByName->State() == ELock::NotHad && m_hFolder >= 0 && GetLastError() != ERROR_LOCK_VIOLATION) {
            const auto xEnd = std::chrono::steady_clock::now() + kLockWait;
            while (!(m_bFlock = flock(m_hFolder, LOCK_EX | LOCK_NB) == 0) && errno == EWOULDBLOCK &&
                   std::chrono::steady_clock::now() < xEnd) {
                BackOff();
            }
            m_bHeld = m_bFlock;
        }
    }
    // Without a turn the save still goes: what went wrong is no reason of the save's.
    errno = nErrno;
    SetLastError(ERROR_SUCCESS);
}

bool CSaveTurn::IsFor(const struct stat* pxFile) const {
    return pxFile == nullptr ? !m_bForFile : m_bForFile && IsSameFile(*pxFile, m_xFile);
}

CSaveTurn::~CSaveTurn() {
    m_xByFile.reset();
    m_xByName.reset();
    if (m_bFlock) flock(m_hFolder, LOCK_UN);
    if (m_hFolder >= 0) close(m_hFolder);
    if (m_hFile >= 0) close(m_hFile);
}
