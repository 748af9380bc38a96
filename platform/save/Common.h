#pragma once
// What the parts of a whole-file save share: how a part ends, and small helpers.

#include <cstdint>
#include <string>

struct stat;

// How a part of a save ended.
enum class EEnd {
    // It did what it was for.
    Done,
    // The name leads to another file by now, or to none: the commit starts over against it.
    StartOver,
    // A new file cannot be what the old one is, or cannot take its place: the old file is
    // written itself.
    InPlace,
    // The last error says why.
    Failed,
};

// The name through which the kernel reaches an open descriptor (an O_PATH one too).
std::string SelfPath(int hFile);
// Whether nErrno is what a sandbox's filter answers for a call it refuses (EPERM) or a kernel
// without the call (ENOSYS).
bool IsFilteredCall(int nErrno);
// Whether nErrno says this user may not do it (EACCES, EPERM) rather than that it failed.
bool IsDenied(int nErrno);
// Whether the two statuses are of one file (device and inode).
bool IsSameFile(const struct stat& xOne, const struct stat& xTwo);
// FNV-1a of szText.
uint64_t HashOf(const std::string& szText);
// A random number of this thread's own generator, seeded apart in every process.
uint64_t RandomNumber();
// Waits a random 1 to 12 ms, so that of saves that meet one goes first.
void BackOff();
