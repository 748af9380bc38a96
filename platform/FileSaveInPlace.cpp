#include "platform/FileSaveInPlace.h"

#include "platform/FileBytes.h"
#include "platform/LastError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a save in place waits for another save in place of the same file to end.
const std::chrono::milliseconds kLockWait(10000);
const std::chrono::milliseconds kLockStep(20);

// File systems that write every changed block to a new place (copy on write): there,
// overwriting a file needs as much free room as the bytes written.
const unsigned long kCopyOnWriteTypes[] = {0x9123683EUL /* btrfs */, 0x2FC12FC1UL /* zfs */,
                                           0xCA451A4EUL /* bcachefs */};
// Room such a file system needs beyond the bytes themselves, for its own records.
const unsigned long long kCopyOnWriteSlack = 256 * 1024;

int Truncate(int hFile, off_t nLength) {
    int nResult;
    while ((nResult = ftruncate(hFile, nLength)) != 0 && errno == EINTR) {
    }
    return nResult == 0 ? 0 : errno;
}

int Sync(int hFile) { return fsync(hFile) == 0 ? 0 : errno; }

// Whether a copy-on-write file system has the room to write nBytes again; any other file
// system overwrites in place and needs none.
bool HasRoomToRewrite(int hFile, size_t nBytes) {
    struct statfs xType;
    if (fstatfs(hFile, &xType) != 0) return true;
    const unsigned long nType = static_cast<unsigned long>(xType.f_type) & 0xFFFFFFFFUL;
    if (std::find(std::begin(kCopyOnWriteTypes), std::end(kCopyOnWriteTypes), nType) == std::end(kCopyOnWriteTypes)) {
        return true;
    }
    struct statvfs xFs;
    if (fstatvfs(hFile, &xFs) != 0) return true;
    const unsigned long long nBlock = xFs.f_frsize != 0 ? xFs.f_frsize : 4096;
    const unsigned long long nNeeded = (nBytes + nBlock - 1) / nBlock * nBlock + kCopyOnWriteSlack;
    return static_cast<unsigned long long>(xFs.f_bavail) * nBlock >= nNeeded;
}

// Holds the file against other saves in place (they take the same lock) while it is written.
// A file system without such locks has nobody to wait for.
class CInPlaceLock {
public:
    explicit CInPlaceLock(int hFile) : m_hFile(hFile) {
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
    ~CInPlaceLock() {
        if (m_bHeld) flock(m_hFile, LOCK_UN);
    }
    CInPlaceLock(const CInPlaceLock&) = delete;
    CInPlaceLock& operator=(const CInPlaceLock&) = delete;

    bool IsBusy() const { return m_bBusy; }

private:
    int m_hFile;
    bool m_bHeld = false;
    bool m_bBusy = false;
};

// Puts back the old content where its first nChanged bytes were overwritten, and the old
// length nOld, through to the storage.
bool PutBack(int hFile, const std::string& szOld, size_t nOld, size_t nChanged) {
    size_t nWritten = 0;
    if (WriteBytesAt(hFile, szOld.data(), std::min(nChanged, szOld.size()), 0, &nWritten) != 0) return false;
    struct stat xStat;
    if (fstat(hFile, &xStat) != 0) return false;
    if (static_cast<size_t>(xStat.st_size) != nOld && Truncate(hFile, static_cast<off_t>(nOld)) != 0) return false;
    return Sync(hFile) == 0;
}

}  // namespace

BOOL WriteFileInPlace(int hFile, BOOL bReadable, const std::string& szData, BOOL* pbIncomplete) {
    *pbIncomplete = FALSE;
    CInPlaceLock xLock(hFile);
    if (xLock.IsBusy()) return FailWith(ERROR_SHARING_VIOLATION);
    // Read under the lock: another save in place may just have changed the file.
    struct stat xStat;
    if (fstat(hFile, &xStat) != 0) return FailWithErrno();
    std::string szOld;
    if (bReadable) {
        // Shorter than it said, where someone cut it meanwhile: what is there is the old content.
        if (int nError = ReadBytesAt(hFile, static_cast<size_t>(xStat.st_size), 0, &szOld); nError != 0) {
            return FailWithErrno(nError);
        }
    }
    const size_t nOld = bReadable ? szOld.size() : static_cast<size_t>(xStat.st_size);
    const size_t nNew = szData.size();
    if (!HasRoomToRewrite(hFile, nNew)) return FailWithErrno(ENOSPC);

    // The part past the old end first: if it finds no room, no old byte has changed yet and
    // the file goes back to its old length.
    size_t nWritten = 0;
    if (nNew > nOld) {
        if (int nError = WriteBytesAt(hFile, szData.data() + nOld, nNew - nOld, static_cast<off_t>(nOld), &nWritten);
            nError != 0) {
            if (Truncate(hFile, static_cast<off_t>(nOld)) != 0) *pbIncomplete = TRUE;
            return FailWithErrno(nError);
        }
    }
    int nError = WriteBytesAt(hFile, szData.data(), std::min(nOld, nNew), 0, &nWritten);
    // The final length is this save's own, whatever the file's length was when it began.
    if (nError == 0 && nNew < nOld) nError = Truncate(hFile, static_cast<off_t>(nNew));
    if (nError == 0) nError = Sync(hFile);
    if (nError == 0) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // A failed sync leaves unknown which bytes reached the storage: all of them go back.
    const size_t nChanged = nWritten < std::min(nOld, nNew) ? nWritten : nOld;
    // Without the old content (a file its user may write but not read) only an untouched
    // start can be kept.
    if ((!bReadable && nChanged > 0) || !PutBack(hFile, szOld, nOld, nChanged)) *pbIncomplete = TRUE;
    return FailWithErrno(nError);
}
