#pragma once
// The part of a whole-file save that writes the old file itself (used where a new file would
// change what the old one is, or cannot replace it). Internal to the save.

#include "platform/Types.h"

#include <string>

enum class EInPlaceSave {
    Written,
    // The last error says why; *pbIncomplete says whether the file still holds its old content.
    Failed,
    // The name szName no longer leads to hFile (another program put a file of its own there);
    // hFile holds its old content again and the name's file is untouched.
    Replaced,
};

// Puts szData into the open file hFile, which is szName in the folder hDir, so that it ends
// holding either szData whole or its old content byte for byte: the file is locked against
// other saves in place while it is written (bTurn: the save holds its turn, so that on FUSE a
// lock that one holder keeps all the wait is taken for a killed save's, and written past) and
// must still be what the name leads to, its old content is kept in memory (bReadable: hFile
// was opened for reading too) as long as the file system itself says it is, not a cache of a
// FUSE or network client, room is made sure of before the first old byte changes, and a write
// that still fails midway puts the old content back. On Failed, *pbIncomplete is TRUE only
// when even that could not be done, also when the name no longer leads to hFile (it may have
// another name still).
//
// A process killed while it writes leaves what was written so far: where the room past the
// old end is reserved beforehand and the reservation is known to hold, or the file does not
// grow, the new content from the start followed by the rest of the old; elsewhere, and for a
// file its user may not read, when the file grows, the new content's tail is written first,
// so that a full disk is found before any old byte changes: then possibly the whole old
// content followed by a part of that tail, or the new content's start, the rest of the old
// content up to its old end, and the new tail.
EInPlaceSave WriteFileInPlace(int hDir, const std::string& szName, int hFile, BOOL bReadable, const std::string& szData,
                              bool bTurn, BOOL* pbIncomplete);
