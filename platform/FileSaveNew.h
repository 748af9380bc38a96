#pragma once
// The part of a whole-file save that writes a new file and puts it in the old one's place.
// Internal to the save.

#include "platform/FileOpen.h"
#include "platform/Types.h"

#include <string>

// How a save as a new file ended. Every way but Saved changes nothing and leaves nothing
// behind, with the last error set; the caller decides what each means for the save.
enum class ENewFileSave {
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

// Saves szData as szName in the folder hDir. With hOld (the old file, open for reading or
// writing) the new file gets its mode, owner, group and extended attributes, and no access
// list, and takes the old file's place in one step, replacing only that file: under the lock
// that saves of the file take (where it cannot be had, without it), a last look whether the
// name still leads to it and its user may still write it, then an exchange of the two names
// where the file system can, after which the same look at the file that left the name sends it
// back where it fails; else a rename (a file put there, or made read-only, in the instant
// between the look and the rename is replaced). The new file is closed before it is renamed or
// removed, which some bridges refuse for an open file. The looks' opens for writing, where the
// kernel cannot tell the write right, wait for a lease until pDeadline's end. Without
// hOld (hOld < 0) a file of that name that appeared meanwhile is not replaced ("File exists"),
// but where neither a move that never replaces nor a second name can be made, one that appears
// in the instant between a look and the rename is. The new file has no name while it is
// written where the file system allows, else a short random hidden one; in an append-only
// folder (bAppendOnly) never the latter, as it could never be renamed or removed. A killed
// save leaves nothing, or one file under such a name: the new file, complete where it had no
// name while written, else possibly in part, while the name holds the old file; after an
// exchange, the old file whole while the name holds the new one; after a second name, the new
// file under both. A later save in the folder removes it once nobody has written to it for a
// minute, where it is the saving user's own (RemoveSaveLeftovers).
ENewFileSave SaveAsNewFile(int hDir, const std::string& szName, int hOld, const std::string& szData, BOOL bAppendOnly,
                           CLeaseDeadline* pDeadline);
