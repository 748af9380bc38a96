#pragma once
// What a save needs to know of the file system its folder lies on, asked once per save. A kind
// that cannot be told (a filter refusing fstatfs) counts as one whose answers cannot be trusted
// and that reserves nothing, but may keep access lists and attributes.

#include <string>
#include <sys/types.h>

enum class EBridge {
    None,
    // smbnetfs: asked for a file's list of attributes it takes the share down for seconds.
    SmbNetFs,
    // gvfs's WebDAV share: it stops answering after some tens of renames.
    GvfsDav,
    // kio-fuse: files it has listed show the server's account, a file just made the user.
    KioFuse,
};

struct CFileSystem {
    // fstatfs answered.
    bool bKnown = false;
    // The kernel's own (ext4, XFS, btrfs, tmpfs, overlayfs ...): a file's owner is who made it,
    // every file may carry access lists and attributes.
    bool bLocal = false;
    bool bFuse = false;
    // FUSE and network file systems: a file's size may come from a client's cache.
    bool bCaches = true;
    // Rewriting needs the room of the bytes written.
    bool bCopyOnWrite = false;
    // A reservation past a file's end that succeeds holds the room.
    bool bReservesRoom = false;
    EBridge eBridge = EBridge::None;

    // FUSE without default_permissions leaves it to the server (sshfs decides at the open).
    bool KernelJudgesAccess() const { return bKnown && !bFuse; }
    // A question about access lists or attributes that got no answer leaves unknown what a file carries.
    bool KeepsListsAndAttributes() const { return !bKnown || bLocal; }
};

// The file system of hFile (any descriptor, O_PATH too).
CFileSystem FileSystemOf(int hFile);

// The mount hFile lies on, from /proc/self/mountinfo: its device as /proc/locks names it, its
// type, and the file's path below it.
struct CMount {
    std::string szDevice;
    std::string szType;
    std::string szBelow;
};
CMount MountOf(int hFile);
// "MAJOR:MINOR" in hexadecimal, as /proc/locks names a device.
std::string DeviceText(dev_t nDevice);
