#pragma once
// Saving a whole file so that a failure never loses what is on disk. What is saved is gathered
// first and goes to disk in one commit (platform/save/Commit.cpp tells it as one story;
// docs/saving.md says how far each promise reaches on each kind of file system). Everywhere:
// - nothing on disk changes before the commit, and a dropped save opens nothing for writing;
// - success means the name read back as the content saved (but for a file its user may not
//   read); a failure says whether a file it changed may no longer hold its old content;
// - a file its user may not write is not saved over; another user's file is never removed, and
//   the saved file lets nobody read it who could not read the old one as the new took its place;
// - saves of one file through one mount take turns, whatever name in the folder each uses,
//   wherever the folder, the file or a flock of the folder can carry a turn.

#include "platform/Types.h"

// Starts a save of szPath (symbolic links followed: the file they lead to is saved, and they
// stay links). The handle takes WriteFile; CloseHandle without a commit drops it.
// INVALID_HANDLE_VALUE with the last error set, and nothing touched, where the file exists and
// its user may not write it (as far as the kernel can tell before the commit) or it is no
// regular file (ERROR_BAD_FILE_TYPE), or where neither it nor its folder exists.
HANDLE BeginFileSave(LPCWSTR szPath);

// Puts what hSave took into the file the name leads to at the commit, and closes hSave, also on
// failure. Where there was no file at the start and one has appeared since, it is not replaced
// ("File exists"). FALSE with the last error set on failure; then *pbIncomplete (optional) is
// TRUE where a file this save changed may not hold its old content, whatever name it has now.
BOOL CommitFileSave(HANDLE hSave, BOOL* pbIncomplete);
