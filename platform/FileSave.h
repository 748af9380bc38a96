#pragma once
// Saving a whole file over the one on disk so that a failure never loses it: what is saved
// is gathered first and goes to disk in one commit. Normally a new file beside the old one,
// complete on storage and given the old file's mode, owner and group, replaces it by a
// rename. Where a new file would change what the old one is (its owner or group cannot be
// given to a new file, it has an access list or more than one name) or its folder takes no
// new file, the old file is written in place, after room for the new length has been reserved.

#include "platform/Types.h"

// Starts a save of szPath (symbolic links followed: the file they lead to is saved, and they
// stay links). The handle takes WriteFile; what it takes stays in memory until
// CommitFileSave, and CloseHandle without a commit drops it, so that nothing on disk changes
// before the commit. INVALID_HANDLE_VALUE with the last error set, and nothing touched, when
// the file exists and its user may not write it or it is no regular file
// (ERROR_BAD_FILE_TYPE), or when it does not exist and neither does its folder.
HANDLE BeginFileSave(LPCWSTR szPath);

// Puts what hSave took into its file and closes hSave, also on failure. FALSE with the last
// error set on failure; then *pbIncomplete (optional) is TRUE when the file on disk was
// already changed and holds neither its old content nor the new one, else the file is as it
// was and no temporary file is left.
BOOL CommitFileSave(HANDLE hSave, BOOL* pbIncomplete);
