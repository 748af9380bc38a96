#pragma once
// Saving a whole file over the one on disk so that a failure never loses it: what is saved is
// gathered first and goes to disk in one commit. Normally a new file in the old one's folder,
// complete on storage and given the old file's owner, group, mode and extended attributes (no
// access list: not the folder's default one either), takes its place; where a new file would
// change what the old one is (it has an access list or other names, or something of it cannot
// be given to a new file) or the folder takes no new file or lets none out, the old file is
// written in place, with its room made sure of first and its old content put back where a
// write still fails. Everywhere:
// - the name ends holding the old content or the new one whole, and success means the new;
// - a file its user may not write is not saved over, and another program's file that came
//   under the name is the one saved to, or left as it is;
// - another user's file is never taken or removed, and the project is readable by nobody new;
// - saves of one file on this computer take turns, however many run at once;
// - a killed save leaves at most one file beside it, under a hidden name, which a later save of
//   the same user removes once it is a minute old.
// How far each reaches on each kind of file system and bridge (FUSE, network file systems,
// the desktop bridges to shares), and what no save can promise there, is in docs/saving.md;
// the parts' own headers (FileSaveNew.h, FileSaveInPlace.h, FileSaveUpload.h,
// FileSaveLeftovers.h, FileSaveLock.h) say how.

#include "platform/Types.h"

// Starts a save of szPath (symbolic links followed: the file they lead to is saved, and they
// stay links). The handle takes WriteFile; what it takes stays in memory until
// CommitFileSave, and CloseHandle without a commit drops it. Nothing on disk changes before
// the commit, and the file is not opened for writing before it (on overlayfs that alone
// would copy it up; it would break another program's lease). INVALID_HANDLE_VALUE with the
// last error set, and nothing touched, when the file exists and its user may not write it or
// it is no regular file (ERROR_BAD_FILE_TYPE), or when it does not exist and neither does its
// folder. Where the kernel cannot tell whether its user may write it (FUSE, a file system whose
// kind cannot be told, a sandbox's filter), the commit finds out, and refuses it then.
HANDLE BeginFileSave(LPCWSTR szPath);

// Puts what hSave took into the file that the name leads to at the commit and closes hSave,
// also on failure. A file that another program has put under the name since the start is the
// one saved to, or, where its user may not write it, left as it is; so success means that the
// name holds what was saved (but for what the kernel cannot tell, above). FALSE with the last
// error set on failure; then *pbIncomplete (optional) is TRUE when a file this save changed was
// not put back to its old content (putting it back failed or was impossible), whatever name it
// has now and whatever it holds: a file that lost its name after it was written whole holds the
// new content, and is still reported. Else the file is as it was and no new file is left.
// Where there was no file at the start and one has appeared since, it is not replaced ("File
// exists"), but for one that appears in the instant between a last look and the rename where
// neither a move that never replaces nor a second name can be made. In an append-only folder a
// new file that cannot be made without a name and then named is refused.
BOOL CommitFileSave(HANDLE hSave, BOOL* pbIncomplete);
