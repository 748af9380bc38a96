#pragma once
// What the parts of a save share: how a part ends, what the file system is, small helpers.

#include <cstdint>
#include <string>
#include <sys/types.h>

struct stat;

enum class EEnd {
    Done,
    // The name leads to another file by now, or to none: the commit starts over against it.
    StartOver,
    // A new file cannot be what the old one is, or take its place: the old file is written itself.
    InPlace,
    // The last error says why.
    Failed,
};

// Sets the last error from nErrno and returns eEnd.
EEnd FailEnd(int nErrno, EEnd eEnd = EEnd::Failed);
// The name through which the kernel reaches a descriptor (an O_PATH one too).
std::string SelfPath(int hFile);
// What a sandbox's filter answers for a call it refuses (EPERM), or a kernel without it (ENOSYS).
bool IsFilteredCall(int nErrno);
// This user may not (EACCES, EPERM), rather than it failed.
bool IsDenied(int nErrno);
bool IsSameFile(const struct stat& xOne, const struct stat& xTwo);
// FNV-1a.
uint64_t HashOf(const std::string& szText);
// Of this thread's own generator, seeded apart in every process.
uint64_t RandomNumber();
// Waits a random 1 to 12 ms, so that of saves that meet one goes first.
void BackOff();
// 0 where the file hFile (open for reading) holds szData whole, -1 where it holds something
// else, else a read's errno. Where bFresh (a client may cache), the kernel's pages and size of
// the file are let go first. Allocates nothing: a forked child asks too.
int CompareContent(int hFile, const std::string& szData, bool bFresh);

// Bridges whose ways a save must know: smbnetfs takes the share down for seconds when asked
// for a file's list of attributes; gvfs's WebDAV share stops answering after some tens of
// renames; kio-fuse shows the server's account for files it has listed, the user for one just
// made.
enum class EBridge { None, SmbNetFs, GvfsDav, KioFuse };

// What a save needs to know of the file system its folder lies on, asked once per save. A kind
// that cannot be told (a filter refusing fstatfs) counts as one whose answers cannot be trusted
// and that reserves nothing, but may keep access lists and attributes.
struct CFileSystem {
    bool bKnown = false;
    // The kernel's own (ext4, XFS, btrfs, tmpfs, overlayfs ...): a file's owner is who made it.
    bool bLocal = false;
    bool bFuse = false;
    // A file's size may come from a client's cache (FUSE, network file systems).
    bool bCaches = true;
    bool bCopyOnWrite = false;
    // A reservation past a file's end that succeeds holds the room.
    bool bReservesRoom = false;
    EBridge eBridge = EBridge::None;

    // FUSE without default_permissions leaves it to the server (sshfs decides at the open).
    bool KernelJudgesAccess() const { return bKnown && !bFuse; }
    // Where a question about access lists or attributes gets no answer, a file may carry them.
    bool KeepsListsAndAttributes() const { return !bKnown || bLocal; }
};
CFileSystem FileSystemOf(int hFile);

// The mount hFile lies on (/proc/self/mountinfo): its device as /proc/locks names it, its type,
// and the file's path below it.
struct CMount {
    std::string szDevice;
    std::string szType;
    std::string szBelow;
};
CMount MountOf(int hFile);
// "MAJOR:MINOR" in hexadecimal, as /proc/locks names a device.
std::string DeviceText(dev_t nDevice);
