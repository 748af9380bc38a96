#pragma once
// The part of a whole-file save that writes a new file and puts it in the old one's place.
// Internal to the save.

#include "platform/FileOpen.h"
#include "platform/Types.h"

#include <functional>
#include <memory>
#include <string>

struct stat;

// How a part of a save as a new file ended. Every way but Ready and Saved changes nothing
// and leaves nothing behind, with the last error set; the caller decides what each means for
// the save.
enum class ENewFileSave {
    // Prepared: the new file is made and has the old one's rights.
    Ready,
    // Finished: the new file has the name.
    Saved,
    // The folder takes no new file from this user (EACCES, EPERM).
    CreateDenied,
    // The new file could not be given the old one's owner, group, mode or attributes, or what
    // the old one carries could not be read where a new file could carry it.
    AccessNotGiven,
    // The new file could not take the old one's place (EACCES, EPERM): an append-only folder,
    // or another user's file in a shared folder.
    ReplaceDenied,
    // Another program put a file of its own under the name after the old one was judged, or
    // took the name away. The name leads to another program's file, untouched (the one found
    // there, or one that came under the name later still), or to nothing.
    Replaced,
    // Any other reason (a full disk, a quota, a file that appeared meanwhile ...).
    Failed,
};

class CNewFile;

// Saves a content as szName in the folder hDir by a new file, in two parts, so that the commit
// knows before it opens the old file whether a new file can be what the old one is.
//
// With an old file, the new file gets its mode, owner, group and extended attributes, and no
// access list, and takes the old file's place in one step, replacing only that file: under the
// lock that saves of the file take (where it cannot be had, without it), a last look whether
// the name still leads to it and its user may still write it, then an exchange of the two
// names where the file system can, after which the same look at the file that left the name
// sends it back where it fails; else a rename (a file put there, or made read-only, in the
// instant between the look and the rename is replaced). The new file is closed before a
// rename or a removal (an exchange takes it open), which some bridges refuse for an open file; where a bridge refuses
// to rename over an open file too, the old file is closed and the lock let go just before the rename, so that there
// another save of another computer may place its file in that instant (the last one keeps the name). The looks' opens
// for writing, where the kernel cannot tell the write right, wait for a lease until pDeadline's end. Without an old
// file a file of that name that appeared meanwhile is not replaced ("File exists"), but where neither a move that never
// replaces nor a second name can be made, one that appears in the instant between a look and the rename is. The new
// file has no name while it is written where the file system allows, else a short random hidden one; in an append-only
// folder (bAppendOnly) never the latter, as it could never be renamed or removed. A killed save leaves nothing, or one
// file under such a name: the new file, complete where it had no name while written, else possibly in part (empty where
// killed before the write), while the name holds the old file; after an exchange, the old file whole while the name
// holds the new one; after a second name, the new file under both. A later save of the same
// user in the folder removes it once nobody has written to it for a minute (RemoveSaveLeftovers).
class CNewFileSave {
public:
    // bTurn: the save holds its turn (CSaveTurn), and so waits for no other save at the old file.
    CNewFileSave(int hDir, std::string szName, BOOL bAppendOnly, bool bTurn, CLeaseDeadline* pDeadline);
    ~CNewFileSave();
    CNewFileSave(const CNewFileSave&) = delete;
    CNewFileSave& operator=(const CNewFileSave&) = delete;

    // Makes the new file and gives it what the old file (any kind of descriptor, O_PATH too,
    // which opens nothing; -1 for none) has: Ready, CreateDenied, AccessNotGiven or Failed.
    ENewFileSave Prepare(int hOld);
    // The prepared file's status as the file system showed it when it was made; null before.
    const struct stat* Made() const;
    // Writes szData to the prepared file and puts it in place of the old file, now open as hOld
    // (for reading or writing; -1 for none): Saved, Replaced, ReplaceDenied or Failed. Where a
    // bridge replaces no file that is open (smbnetfs), fnLetGo closes every descriptor of the
    // old file but hOld's O_PATH one, just before the rename (the lock on it ends first).
    ENewFileSave Finish(int hOld, const std::string& szData, const std::function<void()>& fnLetGo = {});

private:
    int m_hDir;
    std::string m_szName;
    bool m_bHidden;
    bool m_bTurn;
    CLeaseDeadline* m_pDeadline;
    std::unique_ptr<CNewFile> m_pNew;
};
