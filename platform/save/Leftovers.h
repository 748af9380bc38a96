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
// lease marks as anybody's, that nobody has written to for a minute (an hour where the list of
// locks cannot be read), and that are this user's by what the file system shows: on the
// kernel's own file systems by their owner; elsewhere a name with the user's mark whose file
// shows the owner that pxMade (a file this save made there) shows, or without one a second name
// of szTarget. Never szTarget itself; nothing where the kind cannot be told, nor on kio-fuse
// (it shows a file's owner one way when it is made and another once listed). Opens no file,
// which would break a lease.
void RemoveSaveLeftovers(int hDir, const std::string& szTarget, const CFileSystem& xFs, const struct stat* pxMade);
