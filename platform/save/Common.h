#pragma once
// What the parts of a save share: how a part ends, and small helpers.

#include <cstdint>
#include <string>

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
// 0 where the file open as hFile for reading holds szData whole, -1 where it holds something
// else, else a read's errno. Where bFresh (a client may cache), the kernel's pages and size of
// the file are let go first, so that the file system itself answers. Allocates nothing: a
// forked child asks too.
int CompareContent(int hFile, const std::string& szData, bool bFresh);
