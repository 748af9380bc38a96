#pragma once
// Attribute bits from a POSIX status, shared by the status query and the file search.

#include "platform/Types.h"

struct stat;

DWORD FileAttributesFromStat(const struct stat& xStat, LPCWSTR szName);
