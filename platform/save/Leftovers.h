#pragma once
// The hidden names a whole-file save gives its new file on the way to its place, and the
// removal of those that killed saves left behind. Internal to the save.

#include <string>

struct stat;

// A short random hidden name: ".tavelin-", a mark of this user on this computer (4 letters or
// digits), "-" and 8 random letters or digits, whatever the target's length. The mark tells a
// leftover of this user's saves where a file system shows every file as the user's (the
// bridges to network shares); earlier saves named theirs without it (".tavelin-" and 8).
std::string NewSaveFileName();

// Removes from the folder hDir what killed saves of this user left there: files of such names
// that no lock or lease marks as anybody's (a live save holds a lock on its new file while it
// lives, and on the old file while that lies under a hidden name after an exchange), that
// nobody has written to for a minute, and that are this user's by what the file system shows:
// - with pxMade null: on the kernel's local file systems, a file of this user (what any file it
//   makes shows); elsewhere only a name with this user's mark that is a second name of
//   szTarget (the target keeps its content);
// - with pxMade, the status of a file the save has just made there: a name with this user's
//   mark whose file shows the owner that one shows.
// So a file of another user is never removed, nor, where owners are not shown, one without the
// mark: an earlier save's leftover stays there, as does everything where the file system's
// kind cannot be told. A file that only looks like a leftover of this user (its mark and
// owner) is taken for one. Where the list of the system's locks cannot be read (no /proc), an
// hour takes the place of the lock. No file is opened, so no lease is broken; one written to
// within the minute may be another save's on its way. Never szTarget, the file being saved,
// whatever its name: a user may well open a leftover to get its content back and save it
// again. Best effort: what cannot be looked at stays.
void RemoveSaveLeftovers(int hDir, const std::string& szTarget, const struct stat* pxMade);
