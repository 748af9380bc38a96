#pragma once
// What the whole-file save needs to know of the file system a file lies on. Each answers
// false where the file system cannot be told.

// FUSE: without default_permissions the kernel leaves the question whether a file may be
// written to the file system, which may not check it at all; its server decides at the open.
bool IsOnFuse(int hFile);
// btrfs, ZFS, bcachefs: every changed block goes to a new place, so overwriting a file needs
// as much free room as the bytes written.
bool IsCopyOnWrite(int hFile);
// ext4, XFS, btrfs, tmpfs: a reservation past a file's end (FALLOC_FL_KEEP_SIZE) that
// succeeds really holds the room. Some others answer success and reserve nothing (the SMB
// client past a file's end).
bool ReservesRoomPastTheEnd(int hFile);
