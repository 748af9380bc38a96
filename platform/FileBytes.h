#pragma once
// Whole reads and writes on a file descriptor at a given offset, going on after interruptions
// and short transfers, for the file code that works on descriptors of its own.

#include <string>
#include <sys/types.h>

// Writes nBytes at nOffset; *pnDone counts what reached the file. 0 or the errno (ENOSPC for a
// write that took nothing).
int WriteBytesAt(int hFd, const char* pData, size_t nBytes, off_t nOffset, size_t* pnDone);

// Reads up to nBytes from nOffset into *pszOut, fewer where the file ends first. 0 or the errno.
int ReadBytesAt(int hFd, size_t nBytes, off_t nOffset, std::string* pszOut);
