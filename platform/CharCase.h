#pragma once
// Simple case mapping of wide characters: ASCII, Latin-1 and Latin Extended-A (the
// letters of the Central and Western European texts the program meets).

#include "platform/Types.h"

WCHAR WideToUpper(WCHAR ch);
WCHAR WideToLower(WCHAR ch);
