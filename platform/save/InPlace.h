#pragma once
// The way of a save that writes the old file itself, where a new file would change what the old
// one is (its access list, its other names, its owner) or cannot take its place.

#include "platform/Types.h"
#include "platform/save/Common.h"

#include <string>

// Puts szData into hFile (open for writing; for reading too where bReadable), which is szName in
// hDir, under the file's lock (refused where another save holds it all the wait; without it
// where the lock call itself fails, as under a filter), so that it ends holding szData whole or
// its old content, but for a kill or a writer through another view (docs/saving.md). Done; StartOver where the name
// leads to another file by now (hFile put back); Failed, where *pbIncomplete says whether hFile
// could not be put back.
EEnd WriteInPlace(int hDir, const std::string& szName, int hFile, bool bReadable, const std::string& szData,
                  const CFileSystem& xFs, BOOL* pbIncomplete);
