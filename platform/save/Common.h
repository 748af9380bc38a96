#pragma once
// What the parts of a save share: how a part ends, what the file system is, small helpers.

#include <cstdint>
#include <string>
#include <sys/types.h>

struct stat;

// StartOver: the name leads to another file by now, or to none. InPlace: a new file cannot be
// what the old one is, or take its place. Failed: the last error says why.
enum class EEnd { Done, StartOver, InPlace, Failed };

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
// 0 where hFile holds szData whole, -1 where it holds something else, else a read's errno.
// Where bFresh, the kernel's pages and size of the file are let go first. Allocates nothing.
int CompareContent(int hFile, const std::string& szData, bool bFresh);

// Bridges whose ways a save must know (docs/saving.md).
enum class EBridge { None, SmbNetFs, GvfsDav, KioFuse };

// The file system of a save's folder, asked once per save. A kind that cannot be told counts
// as one whose answers cannot be trusted and that reserves nothing, but may keep access lists.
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

// The mount hFile lies on: its device as /proc/locks names it, its type, the path below it.
struct CMount {
    std::string szDevice;
    std::string szType;
    std::string szBelow;
};
CMount MountOf(int hFile);
// "MAJOR:MINOR" in hexadecimal, as /proc/locks names a device.
std::string DeviceText(dev_t nDevice);
