#pragma once
// What the whole-file save needs to know of the file system a file lies on. A file system
// whose kind cannot be told (a sandbox's filter refusing fstatfs) counts as one whose answers
// cannot be trusted, and as one that reserves nothing.

// Whether the kernel itself judges who may write a file there. FUSE without
// default_permissions leaves the question to the file system, which may not check it at all
// (sshfs); its server decides at the open.
bool KernelJudgesAccess(int hFile);
// FUSE, whose file systems may keep locks themselves and never hear that a killed process's
// open-file-description lock ended.
bool IsFuse(int hFile);
// FUSE and network file systems: the kernel may answer a file's size from a client's cache
// that predates another computer's change; only a statx with AT_STATX_FORCE_SYNC asks anew.
bool MayAnswerFromACache(int hFile);
// The kernel's local file systems (ext2 to ext4, XFS, btrfs, tmpfs, overlayfs, F2FS, JFS,
// ReiserFS, bcachefs, ZFS), and a kind that cannot be told: every file may have an access list
// and extended attributes there, so a question about them that gets no answer (a sandbox's
// filter refuses it, or says the file system has none) leaves unknown what the file carries.
bool KeepsAccessListsAndAttributes(int hFile);
// The same kinds, but for one that cannot be told: the kernel's own file systems, where a
// file's owner is the one who made it and nothing shows another's.
bool IsLocalKind(int hFile);
// btrfs, ZFS, bcachefs: every changed block goes to a new place, so overwriting a file needs
// as much free room as the bytes written.
bool IsCopyOnWrite(int hFile);
// ext4, XFS, btrfs, tmpfs: a reservation past a file's end (FALLOC_FL_KEEP_SIZE) that
// succeeds really holds the room. Some others answer success and reserve nothing (the SMB
// client past a file's end).
bool ReservesRoomPastTheEnd(int hFile);
// FUSE bridges to network shares that need a way of their own, told by the type they are
// mounted as (/proc/self/mountinfo) and, for gvfs, by the share's folder below the mount point.
enum class EBridge {
    // None of these, or not told.
    Other,
    // smbnetfs: asked for the list of a file's extended attributes it fails, and takes the
    // whole share down for seconds.
    SmbNetFs,
    // gvfs's WebDAV share: it stops answering after some tens of renames in one session, and
    // uploads a file opened with O_TRUNC whole at its close.
    GvfsDav,
};
EBridge BridgeOf(int hFile);
