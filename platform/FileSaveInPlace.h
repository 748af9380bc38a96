#pragma once
// The part of a whole-file save that writes the old file itself (used where a new file would
// change what the old one is, or cannot replace it). Internal to the save.

#include "platform/Types.h"

#include <string>

// Puts szData into the open file hFile so that it ends holding either szData whole or its old
// content byte for byte: the file is locked against other saves in place while it is written,
// its old content is kept in memory (bReadable: hFile was opened for reading too), room is
// made sure of before the first old byte changes, and a write that still fails midway puts
// the old content back. FALSE with the last error set on failure; *pbIncomplete is TRUE only
// when even that could not be done.
BOOL WriteFileInPlace(int hFile, BOOL bReadable, const std::string& szData, BOOL* pbIncomplete);
