#include "platform/save/InPlace.h"

#include "platform/FileBytes.h"
#include "platform/LastError.h"
#include "platform/save/Access.h"
#include "platform/save/Turn.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Room a copy-on-write file system needs beyond the bytes themselves, for its own records.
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
bool HasRoomToRewrite(int hFile, size_t nBytes, const CFileSystem& xFs) {
    if (!xFs.bCopyOnWrite) return true;
    struct statvfs xRoom;
    if (fstatvfs(hFile, &xRoom) != 0) return true;
    const unsigned long long nBlock = xRoom.f_frsize != 0 ? xRoom.f_frsize : 4096;
    const unsigned long long nNeeded = (nBytes + nBlock - 1) / nBlock * nBlock + kCopyOnWriteSlack;
    return static_cast<unsigned long long>(xRoom.f_bavail) * nBlock >= nNeeded;
}

// Puts back the old content where its first nChanged bytes were overwritten, and the old
// length nOld, through to the storage. The room reserved past the end goes first: on a
// copy-on-write file system the old bytes need room of their own again.
bool PutBack(int hFile, const std::string& szOld, size_t nOld, size_t nChanged) {
    if (Truncate(hFile, static_cast<off_t>(nOld)) != 0) return false;
    size_t nWritten = 0;
    if (WriteBytesAt(hFile, szOld.data(), std::min(nChanged, szOld.size()), 0, &nWritten) != 0) return false;
    return Sync(hFile) == 0;
}

enum class EReserved { Yes, NotHere, Failed };

// Reserves the room to grow from nOld to nNew bytes; Failed with errno set. Yes only where the
// room is known to be there: the file system's reservations hold, or the file's blocks now cover
// its new length (some answer success and reserve nothing).
EReserved ReserveRoom(int hFile, size_t nOld, size_t nNew, const CFileSystem& xFs) {
    if (nNew <= nOld) return EReserved::Yes;
    int nResult;
    while ((nResult = fallocate(hFile, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(nOld),
                                static_cast<off_t>(nNew - nOld))) != 0 &&
           errno == EINTR) {
    }
    // A sandbox's filter may refuse the call: no reservation here either.
    if (nResult != 0) return errno == EOPNOTSUPP || IsFilteredCall(errno) ? EReserved::NotHere : EReserved::Failed;
    struct stat xStat;
    const bool bCovered = fstat(hFile, &xStat) == 0 && static_cast<size_t>(xStat.st_blocks) * 512 >= nNew;
    return xFs.bReservesRoom || bCovered ? EReserved::Yes : EReserved::NotHere;
}

// The file's size as the file system itself has it. Where statx cannot tell, the kernel's record,
// but not where a client may cache: a stale size would have the save cut what lies past it.
int FreshSize(int hFile, size_t* pnSize, const CFileSystem& xFs) {
    struct statx xFresh;
    const bool bAsked = statx(hFile, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &xFresh) == 0;
    const int nError = bAsked ? EOPNOTSUPP : errno;
    if (bAsked && (xFresh.stx_mask & STATX_SIZE) != 0) {
        *pnSize = static_cast<size_t>(xFresh.stx_size);
        return 0;
    }
    if ((!bAsked && !IsFilteredCall(nError) && nError != EINVAL) || xFs.bCaches) return nError;
    struct stat xStat;
    if (fstat(hFile, &xStat) != 0) return errno;
    *pnSize = static_cast<size_t>(xStat.st_size);
    return 0;
}

}  // namespace

EEnd WriteInPlace(int hDir, const std::string& szName, int hFile, bool bReadable, const std::string& szData,
                  const CFileSystem& xFs, BOOL* pbIncomplete) {
    *pbIncomplete = FALSE;
    // Without the lock another save could write the file at the same time and leave a mix. A
    // lock held all the wait may be a live save's through another view of the file, or a
    // killed one's that the file system never let go: neither is written past, nor another
    // program's. Where the call itself is refused (a filter), the turn alone keeps saves apart.
    CSaveLock xLock(hFile, true);
    if (xLock.State() == ELock::Busy || (xLock.State() == ELock::NotHad && GetLastError() == ERROR_LOCK_VIOLATION)) {
        return EEnd::Failed;
    }
    // Read under the lock: another save in place may just have changed the file. Its size as
    // the file system has it now: a client's cache may predate another program's change.
    size_t nSize = 0;
    if (int nError = FreshSize(hFile, &nSize, xFs); nError != 0) return FailEnd(nError);
    // Still the file the name leads to, still writable (where the kernel cannot tell, the open
    // for writing settled it: opened once more, some FUSE file systems answer that it is busy).
    if (const EEnd eLook = LookAt(hFile, hDir, szName, xFs, nullptr); eLook != EEnd::Done) return eLook;
    std::string szOld;
    if (bReadable) {
        // Shorter than it said, where someone cut it meanwhile: what is there is the old content.
        if (int nError = ReadBytesAt(hFile, nSize, 0, &szOld); nError != 0) return FailEnd(nError);
    }
    const size_t nOld = bReadable ? szOld.size() : nSize;
    const size_t nNew = szData.size();
    if (!HasRoomToRewrite(hFile, nNew, xFs)) return FailEnd(ENOSPC);

    // The room first, so that a full disk is found before any old byte changes.
    const EReserved eReserved = ReserveRoom(hFile, nOld, nNew, xFs);
    if (eReserved == EReserved::Failed) {
        const int nError = errno;
        // What was reserved before the file system ran out lies past the end: let it go.
        Truncate(hFile, static_cast<off_t>(nOld));
        return FailEnd(nError);
    }
    size_t nWritten = 0;
    // Without a reservation that holds, or the old content to put back, the part past the old
    // end goes first and is synced (a network file system tells of a full disk only then).
    const bool bTailFirst = nNew > nOld && (eReserved == EReserved::NotHere || !bReadable);
    if (bTailFirst) {
        int nError = WriteBytesAt(hFile, szData.data() + nOld, nNew - nOld, static_cast<off_t>(nOld), &nWritten);
        if (nError == 0) nError = Sync(hFile);
        if (nError != 0) {
            if (Truncate(hFile, static_cast<off_t>(nOld)) != 0) *pbIncomplete = TRUE;
            return FailEnd(nError);
        }
    }
    // From the start: a kill leaves the new content's beginning and the old content's rest.
    const size_t nHead = bTailFirst ? nOld : nNew;
    int nError = WriteBytesAt(hFile, szData.data(), nHead, 0, &nWritten);
    // The final length is this save's own; no room stays reserved past it.
    if (nError == 0) nError = Truncate(hFile, static_cast<off_t>(nNew));
    if (nError == 0) nError = Sync(hFile);
    // Moved away while it was written: the name's own file is the other program's, untouched.
    struct stat xStat;
    if (nError == 0 && fstat(hFile, &xStat) != 0) nError = errno;
    const bool bReplaced = nError == 0 && !NameLeadsTo(hDir, szName, xStat);
    if (nError == 0 && !bReplaced) return EEnd::Done;
    // A failed sync leaves unknown which bytes reached the storage: all of them go back.
    const size_t nChanged = nWritten < std::min(nOld, nNew) ? nWritten : nOld;
    // Without the old content (a write-only file) only an untouched start can be kept.
    const bool bPutBack = (bReadable || nChanged == 0) && PutBack(hFile, szOld, nOld, nChanged);
    // The file that lost its name may still have another, which then shows what was done to it.
    if (!bPutBack) *pbIncomplete = TRUE;
    if (!bReplaced) return FailEnd(nError);
    if (!bPutBack) FailWith(ERROR_FILE_INVALID);
    return bPutBack ? EEnd::StartOver : EEnd::Failed;
}
