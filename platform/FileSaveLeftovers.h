#pragma once
// The hidden names a whole-file save gives its new file on the way to its place, and the
// removal of those that killed saves left behind. Internal to the save.

#include <string>

// A short random hidden name (".tavelin-" and 8 letters or digits), whatever the target's length.
std::string NewSaveFileName();

// Removes from the folder hDir the files of such names that belong to this user, that no save
// holds any more (a save holds a lock on its new file while it lives) and that nothing has
// written to for a minute; where the lock cannot be asked (a sandbox's filter refusing flock,
// a file its owner may neither read nor write), for an hour. One written to within the minute
// is not even opened: an open, for reading too, takes from the save that writes it the one
// write stream gvfs keeps per name. Never szTarget, the file being saved, whatever its name:
// a user may well open a leftover to get its content back and save it again. A file of such a
// name that is another name of the target goes: the target keeps its content. Best effort:
// what cannot be looked at stays, and a file of another user's that only looks like one is no
// leftover; a file of this user's that only looks like one, untouched for a minute, is taken
// for one by a save of another file in its folder.
void RemoveSaveLeftovers(int hDir, const std::string& szTarget);
