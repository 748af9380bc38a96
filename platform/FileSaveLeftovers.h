#pragma once
// The hidden names a whole-file save gives its new file on the way to its place, and the
// removal of those that killed saves left behind. Internal to the save.

#include <string>

// A short random hidden name (".tavelin-" and 8 letters or digits), whatever the target's length.
std::string NewSaveFileName();

// Removes from the folder hDir the files of such names that belong to this user, that no save
// holds any more (a save holds a lock on its new file while it lives) and that nothing has
// written to for a minute. Best effort: what cannot be looked at stays.
void RemoveSaveLeftovers(int hDir);
