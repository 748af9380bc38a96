#pragma once
// What a whole-file save asks of the file it saves over and of its folder before it chooses
// how to save. Internal to the save.

#include "platform/FileOpen.h"

#include <string>

struct stat;

enum class EMayWrite {
    Yes,
    // The last error says why.
    No,
    // No answer of the kernel settles it (FUSE, a file system whose kind cannot be told; the
    // question refused by a sandbox's filter, or asked of a kernel without faccessat2 by root
    // or a set-id process): only opening the file for writing does.
    Unknown,
};

// Whether nErrno is what a sandbox's filter answers for a call it refuses or does not know
// (EPERM), and what a kernel without the call answers (ENOSYS): a filtered call. Not the same
// as this user being denied something (IsDenied), though EPERM serves both.
bool IsFilteredCall(int nErrno);
// Whether nErrno says that this user may not do it (EACCES, EPERM), rather than that it could
// not be done.
bool IsDenied(int nErrno);

// Whether a rename or a removal in the folder hDir that failed with nErrno is worth another
// try, after a short wait that this call makes (the nTry-th, from 0): a bridge that renames or
// removes no file it still has open (smbnetfs) answers EBUSY also for a file this process
// closed an instant ago, for FUSE tells it of the close only after close has returned. Only
// on FUSE and network file systems, and for a second at most: the kernel's own file systems
// answer EBUSY for good (a file mounted over another).
bool TryAgainWhileBusy(int hDir, int nErrno, int nTry);

// fnCall (a rename or removal in hDir, answering 0 or -1 with errno) again while
// TryAgainWhileBusy says so; its last answer, with its errno.
template <class FnCall>
int RetriedWhileBusy(int hDir, FnCall fnCall) {
    int nResult = fnCall();
    for (int nTry = 0; nResult != 0 && TryAgainWhileBusy(hDir, errno, nTry); ++nTry) nResult = fnCall();
    return nResult;
}

// Whether this user may write the file open as hFile (any kind of descriptor, O_PATH too),
// which is szName in hDir, by the kernel's judgement (owner, mode, access list, a read-only
// mount, an immutable file), without opening it for writing: faccessat2, else the plain
// faccessat where its answer holds for this process.
EMayWrite MayWrite(int hFile, int hDir, const std::string& szName);

enum class ELook {
    Same,
    // szName leads to another file, or to none.
    Replaced,
    // Its user may no longer write it; errno and the last error say why.
    NotWritable,
};

// The one question a save asks of the file it is about to change or replace, open as hFile
// (any kind of descriptor): whether szName in hDir still leads to it, and whether its user may
// still write it. Where the kernel cannot tell the latter, a descriptor open for writing
// settles it; else an open for writing does (O_WRONLY, or with O_APPEND where a bridge takes
// only that, as gvfs does; neither changes the file), and where a bridge takes no open for
// writing that leaves the file as it is (gvfs's WebDAV), the kernel's answer stands: from the
// mode the file system shows, or on FUSE without default_permissions the daemon's own. Such an open waits for a lease
// until pDeadline's end.
ELook LookAt(int hFile, int hDir, const std::string& szName, CLeaseDeadline* pDeadline);

// The same for making and removing files in the folder hDir (open, O_PATH too).
EMayWrite MayChangeFolder(int hDir);

// Whether szName in hDir leads to the file of status xFile: the same file, and still one with a
// name (another program may have put a file of its own there, or an exchange of names may have).
bool NameLeadsTo(int hDir, const std::string& szName, const struct stat& xFile);

enum class EAccessList {
    None,
    Some,
    // The question got no answer (a sandbox's filter, a file system without such lists, no
    // /proc for an O_PATH descriptor); errno says what it got.
    Unknown,
};

// Whether the file (any kind of descriptor, O_PATH too) has an access list beyond its mode
// bits (users or groups of its own). None only where the file system says there is none.
EAccessList AccessListOf(int hFile);
// Removes the open file's access list, leaving its mode bits; false with errno set.
bool RemoveAccessList(int hFile);

// Whether the folder lets files in but none out (append-only): a new file there could never
// replace the old one, nor be removed again. Also true where neither statx nor the flags'
// ioctl can tell.
bool IsAppendOnly(int hDir);
