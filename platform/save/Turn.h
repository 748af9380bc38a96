#pragma once
// The locks by which saves take turns: open-file-description locks of one byte each, far past
// any real file's end, so that neither another program's flock nor its lock of the content
// meets them, and a descriptor open for reading serves. A save holds one when, after it took its
// own byte, no other save's byte lies in the range. A killed save's ends with it, but on a FUSE
// file system that keeps locks itself.

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "the save locks lie past any file's end: build with 64-bit file offsets");

// Busy: another save held it all the wait. NotHad: another program's lock over the range, or a
// refusal. Both with the last error set.
enum class ELock { Held, Busy, NotHad };

// A lock of saves on hFile (not O_PATH) while the object lives: of nCount bytes from nFirst, by
// default the file's own, which every save takes while it changes or replaces the file. Where
// bWait, it waits while other saves hold it, 10 s for one that never lets go.
class CSaveLock {
public:
    CSaveLock(int hFile, bool bWait);
    CSaveLock(int hFile, off_t nFirst, off_t nCount, bool bWait);
    ~CSaveLock();
    CSaveLock(const CSaveLock&) = delete;
    CSaveLock& operator=(const CSaveLock&) = delete;

    ELock State() const { return m_eState; }

private:
    ELock Take(off_t nFirst, off_t nCount, bool bWait);

    int m_hFile;
    ELock m_eState = ELock::NotHad;
    // The byte this save holds, -1 for none.
    off_t m_nByte = -1;
};

// The turn of one file's saves, held for the whole commit: two ranges of the folder's, keyed by
// the name and by the file's device and inode, so that saves through one mount follow each other
// whatever name each uses. Where the folder cannot be read, the file itself carries them; where
// a filter refuses such locks, a flock of the folder. Not held where none of these can be.
class CSaveTurn {
public:
    // pxFile: the file's status and hPath its O_PATH descriptor; null and -1 where it is missing.
    CSaveTurn(int hDir, const std::string& szName, const struct stat* pxFile, int hPath);
    ~CSaveTurn();
    CSaveTurn(const CSaveTurn&) = delete;
    CSaveTurn& operator=(const CSaveTurn&) = delete;

    bool IsHeld() const { return m_bHeld; }
    // Whether it was taken for the file of status pxFile (null: for a name without a file).
    bool IsFor(const struct stat* pxFile) const;
    // The descriptor that holds it (-1 for none): a child that keeps it open holds the turn.
    int Descriptor() const { return m_bHeld ? (m_hFolder >= 0 ? m_hFolder : m_hFile) : -1; }

private:
    int m_hFolder = -1;
    int m_hFile = -1;
    bool m_bHeld = false;
    bool m_bFlock = false;
    bool m_bForFile = false;
    struct stat m_xFile = {};
    std::optional<CSaveLock> m_xByName, m_xByFile;
};
