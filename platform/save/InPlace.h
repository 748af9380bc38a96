#pragma once
// The way of a save that writes the old file itself, where a new file would change what the
// old one is (its access list, its other names, its owner) or cannot take its place.

#include "platform/Types.h"
#include "platform/save/Common.h"
#include "platform/save/FileSystem.h"

#include <string>

// Puts szData into hFile, open for writing (for reading too where bReadable), which is szName
// in hDir, so that it ends holding szData whole or its old content byte for byte: under the
// file's lock (refused where another save holds it all the wait), while the name still leads
// to it, with its old content kept in memory as the file system itself has it (not a client's
// cache), the room made sure of before the first old byte changes, and the old content put
// back where a write still fails. Done; StartOver where the name leads to another file by now
// (hFile holds its old content again); Failed, where *pbIncomplete says whether hFile could
// not be put back (also when it lost its name meanwhile).
//
// A kill while it writes leaves what was written so far: the new content's start over the
// rest of the old, or, where the room past the old end cannot be reserved for sure, possibly
// the old content with part of the new tail past its end.
EEnd WriteInPlace(int hDir, const std::string& szName, int hFile, bool bReadable, const std::string& szData,
                  const CFileSystem& xFs, BOOL* pbIncomplete);
