#pragma once
// Saving a whole file over the one on disk so that a failure never loses it: what is saved
// is gathered first and goes to disk in one commit. Normally a new file in the old one's
// folder, complete on storage and given the old file's mode, owner, group and extended
// attributes and no access list (not the folder's default one either), takes its place. Where
// a new file would change what the old one is (one of those cannot be given to it, it has an
// access list or more than one name) or the folder takes no new file or lets none out, the old
// file is written in place, with its room made sure of first and its old content put back if
// a write still fails. So also where what the old file carries cannot be read: on the kernel's
// local file systems, every answer but "none" to the question of its access list or attributes
// (a sandbox's filter refusing it, or saying there are none of the kind); elsewhere (FUSE,
// network file systems, which may keep none) only where a new file in the same folder gets
// another answer, so that there a filter that answers both alike costs the file its list.
// Saves of one file on this computer take turns (FileSaveLock.h): each is made however many
// run at once, and waits no longer than the others' saves take. Where the turn cannot be had
// (a folder this user may not list, a filter refusing the lock), saves of the file still take
// turns by a lock on the file itself, and one may then find another's new file in the name
// and start over; after a few such starts it is refused ("File in use"). Where the file's own
// lock cannot be had (another program's fcntl or lockf lock that reaches the saves' bytes past
// the file's end, on NFS its flock too; a file system or a filter refusing such locks; a
// FUSE file system that keeps locks itself and never heard that a killed save's ended), a
// save in place is refused ("File in use", or the refusal), and a save as a new file goes on
// without it: saves as new files never mix contents. No room stays reserved past the end of a
// file saved in place.
//
// A killed save leaves the name holding the old content or the new one whole, and beside it
// at most one file under a hidden name (".tavelin-", a mark of the user, "-" and 8 letters or
// digits), which a later save of the same user in the folder removes once nobody has written
// to it for a minute and no lock or lease marks it as anybody's (FileSaveLeftovers.h: never
// another user's file, and where the file system shows every file as the user's, only one with
// the user's mark), but never the file that save is for, whatever its name: the new content while the name holds the
// old, whole where it had no name while it was written (the folder takes such files and the new file may be named
// through /proc), else possibly in part; or the old content whole while the name holds the new
// one, where the kill came between the exchange of the two names and the removal of the old
// file; or a second name of the new file itself, where a new file that could be placed only by
// a second name was killed before its hidden name went. A save in place killed while it writes
// cannot be undone, and leaves what was written so far: the new content's start over the rest
// of the old content (or, past the old end, over nothing), where the room past the old end was
// reserved and the reservation is known to hold, or the file does not grow. Elsewhere (ext3,
// FUSE, network file systems), and for a file that may be written but not read, the part past
// the old end is written first, so that a kill may also leave the whole old content followed
// by part of the new content's tail, or the new content's start, the rest of the old content
// up to its old end, and the new content's tail.
//
// Through the bridges desktop users reach network shares by (gvfs, kio-fuse, rclone,
// smbnetfs), a save goes by a new file and a rename as elsewhere: an answer that the old file
// and a new one in the same folder both get alike (no attributes, no access lists, an owner
// the bridge shows for every file), but for a denial, which tells nothing of what the file
// system keeps (NFS and CIFS deny a change of owner: then the file is written in place),
// leaves nothing of the kind to keep; the write right is
// settled by an open for writing the bridge takes (with O_APPEND where it takes only that),
// else by the mode as shown; execute bits a bridge derives from a file's name (smbnetfs) need
// not arrive; the new file is closed before it is renamed or removed (a copy of it first, so
// that a bridge that makes a file at its close, rclone without a cache, has made it by then,
// also one never written), a rename or removal the bridge refuses as busy just after the close
// is tried again for up to a second, and where it renames over no open file (smbnetfs) the old
// file is closed just before. What remains there:
// gvfs's WebDAV bridge stops answering after some tens of renames over one file, as it does for
// any program that saves by a rename; a bridge that neither shows nor enforces a read-only
// file (gvfs's WebDAV, rclone, kio-fuse) lets a save replace a project that is read-only on
// the server; a bridge's own delayed upload (rclone with a write cache, davfs2) can lose the
// new content after the save said ok, as when the server's disk is full; a bridge's cache of a
// file's attributes can hide a change made on the server meanwhile; and a leftover of another
// account of the server that bears this user's mark (a file that only looks like one) is taken
// for this user's where the bridge shows both under one owner.
//
// What the kernel does not know, the save cannot promise. Where the kernel's answer whether a
// file may be written is not the whole truth (FUSE: sshfs and others leave it to the server; a
// file system whose kind cannot be told; a sandbox's filter that refuses the question, where
// the plain question cannot stand in for it), opening the file for writing settles it, at the
// commit and once more at its last look. The last look (whether the name still leads to the
// file judged and its user may still write it) comes just before the new file takes the old
// one's place, and where the two names are exchanged, once more at the file that left the name,
// which goes back where it fails. Where the names cannot be exchanged (FUSE, network file
// systems, a sandbox's filter that refuses the call, overlayfs without room to copy the old
// file up first), what another program does in the instant between the look and the rename is
// not seen: a file it renames over the name then is replaced, and one made read-only then is
// replaced as well. Where a file system shows a
// file renamed over the name under the old one's inode number (sshfs, for a rename on the
// server), no look can tell the two apart: a save as a new file replaces the other file, and a
// save in place reports success while its content went to the old file, which lost the name.
// Where the file system may answer from a cache (FUSE, network file systems, a kind that cannot
// be told), the old file's size is fetched anew before a save in place keeps the old content,
// and where that is refused (a sandbox's filter refusing statx), the save in place is refused
// before it changes anything. Where a file system answers a reservation with success and
// reserves nothing, or a sandbox's filter refuses the reservation, the save writes as where
// there is none. Opens held back by a lease (a file server's, or Samba's oplock) wait for it,
// as plain opens do, but all opens of one commit together for the kernel's lease-break-time
// and a second more at most: the commit decides whether the file is written in place before
// it opens it. Only where the rename of a new file over it is denied unforeseen does the open
// for writing then wait as long again.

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
