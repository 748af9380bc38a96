#pragma once
// The locks by which saves take turns: open-file-description locks of one byte each, far past
// any file's end, so that another program's lock of the content does not meet them. A save
// holds one when, after it took its own byte, no other save's byte lies in the range.

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "the save locks lie past any file's end: build with 64-bit file offsets");

// Busy: another save held it all the wait. NotHad: another program's lock, or a refusal.
enum class ELock { Held, Busy, NotHad };

// A lock of saves on hFile (not O_PATH) while the object lives, in nCount bytes from nFirst, by
// default the file's own. Where bWait, it waits while other saves hold it, 10 s for one that
// never lets go. The last error says why it is not held.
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

// The turn of one file's saves for the whole commit: two ranges of the folder's, keyed by the
// name and by the file's device and inode, so that saves through one mount meet whatever name
// each uses. Where the folder cannot be read the file carries them; where a filter refuses such
// locks, a flock of the folder does.
class CSaveTurn {
public:
    // pxFile: the file's status and hPath its O_PATH descriptor; null and -1 where it is missing.
    CSaveTurn(int hDir, const std::string& szName, const struct stat* pxFile, int hPath);
    ~CSaveTurn();
    CSaveTurn(const CSaveTurn&) = delete;
    CSaveTurn& operator=(const CSaveTurn&) = delete;

    bool IsHeld() const { return m_bHeld; }
    // Whether it was taken for the file of status pxFile (null: none).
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
