#pragma once
// What the platform's file code reads from a POSIX status: attribute bits, shared by the status
// query and the file search, and the refusal of what is no regular file.

#include "platform/Types.h"

struct stat;

DWORD FileAttributesFromStat(const struct stat& xStat, LPCWSTR szName);

// Refuses what xStat shows to be no regular file: always FALSE, with the last error "Is a
// directory" for a folder (the words of the real cause) and ERROR_BAD_FILE_TYPE for anything
// else (a FIFO, a device, a socket, a link).
BOOL FailWithFileType(const struct stat& xStat);
