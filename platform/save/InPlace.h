#pragma once
// The way of a save that writes the old file itself, where a new file would change what the old
// one is (its access list, its other names, its owner) or cannot take its place.

#include "platform/Types.h"
#include "platform/save/Common.h"

#include <string>

// Puts szData into hFile (open for writing; for reading too where bReadable), which is szName in
// hDir, so that it ends holding szData whole or its old content: under the file's lock (refused
// where another save holds it all the wait), while the name leads to it, with the room made sure
// of before the first old byte changes, and the old content (as the file system itself has it)
// put back where a write fails. Done; StartOver where the name leads to another file by now
// (hFile put back); Failed, where *pbIncomplete says whether hFile could not be put back. A kill
// leaves the new content's start over the old content's rest (see docs/saving.md).
EEnd WriteInPlace(int hDir, const std::string& szName, int hFile, bool bReadable, const std::string& szData,
                  const CFileSystem& xFs, BOOL* pbIncomplete);
