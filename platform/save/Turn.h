#pragma once
// The locks by which whole-file saves take turns. Internal to the save.
//
// Both are made of open-file-description locks of one byte each, far past any real file's end
// (each save its own byte, read or write as its descriptor allows), and a save holds one when
// no other save's byte lies in its range after it took its own. So neither waits for nor is
// refused by another program's flock, which the kernel keeps apart from these locks, and both
// work on a descriptor open for reading only.
//
// The turn (CSaveTurn) is taken on the folder, in a range of the file's name, for the whole
// commit: saves of one file on this computer follow each other however many run at once, so
// that none finds another's new file in the name and starts over. The kernel keeps the locks
// of folders itself on every file system (FUSE and network file systems pass none of them on),
// so a killed save's turn ends with it. The file's own lock (CSaveLock) is taken on the file
// while it is changed or replaced; it also reaches saves on other computers where the file
// system passes locks on (NFS), and marks the file as a live save's while it lies under a
// hidden name (FileSaveLeftovers.h). A FUSE file system that keeps locks itself may never hear
// that a killed save's lock ended: a save that holds its turn waits for such a lock not at all
// where it saves as a new file, and once (kLockWait) where it writes in place, after which it
// writes on (FileSaveInPlace.h); without its turn, a save in place is refused there.

#include <memory>
#include <string>
#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "the save locks lie past any file's end: build with 64-bit file offsets");

enum class ESaveLock {
    Held,
    // Another save held it all the time it was waited for (or at once, where it was not):
    // "File in use by another save".
    Busy,
    // The lock cannot be had here; the last error says why: "File locked by another program"
    // for another program's lock over the range, else the file system's or a sandbox's
    // refusal of the call.
    NotHad,
};

// How long a save waits for another that holds a lock.
enum class ELockWait {
    // While the saves that hold it change, and for a while on one that does not let go.
    WhileOthersSave,
    // Not at all.
    No,
};

// Takes the lock of the file open as hFile (not O_PATH) while the object lives.
class CSaveLock {
public:
    CSaveLock(int hFile, ELockWait eWait);
    ~CSaveLock();
    CSaveLock(const CSaveLock&) = delete;
    CSaveLock& operator=(const CSaveLock&) = delete;

    ESaveLock State() const { return m_eState; }

private:
    friend class CSaveTurn;
    // The same in the range of nCount bytes from nFirst.
    CSaveLock(int hFile, off_t nFirst, off_t nCount, ELockWait eWait);
    void Take(off_t nFirst, off_t nCount, ELockWait eWait);

    int m_hFile;
    ESaveLock m_eState = ESaveLock::NotHad;
    // The byte this save took, -1 while it holds none.
    off_t m_nByte = -1;
};

// Takes the turn of saves of szName in the folder hDir (any descriptor, O_PATH too) while the
// object lives, waiting while other saves of it hold it. Not had where the folder cannot be
// opened for reading, or the file system or a sandbox's filter refuses the lock.
class CSaveTurn {
public:
    CSaveTurn(int hDir, const std::string& szName);
    ~CSaveTurn();
    CSaveTurn(const CSaveTurn&) = delete;
    CSaveTurn& operator=(const CSaveTurn&) = delete;

    bool IsHeld() const;

private:
    int m_hFolder = -1;
    std::unique_ptr<CSaveLock> m_pLock;
};
