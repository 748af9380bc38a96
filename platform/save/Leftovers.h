#pragma once
// The hidden names a save gives its new file on the way to its place, and the removal of what
// killed saves left under them.

#include "platform/save/Common.h"

#include <string>

struct stat;

// ".tavelin-", a mark of this user on this computer (4 letters or digits), "-" and 8 random
// letters or digits. Earlier saves named theirs without the mark.
std::string NewSaveFileName();

// Removes from hDir what killed saves of this user left: files of such names that no lock or
// lease marks, a minute old (an hour where the locks cannot be read), and this user's by what
// the file system shows: the owner on the kernel's own file systems; elsewhere the mark and the
// owner that pxMade, a file this save made there, shows (without one, only a second name of
// szTarget). Never szTarget; nothing where the kind cannot be told, nor on kio-fuse, which shows
// owners one way for a file just made and another once listed. Opens no file (no lease breaks).
void RemoveSaveLeftovers(int hDir, const std::string& szTarget, const CFileSystem& xFs, const struct stat* pxMade);
