#pragma once
// Simple case mapping of wide characters: ASCII, Latin-1 and Latin Extended-A (the
// letters of the Central and Western European texts the program meets). İ (U+0130)
// lower-cases to i and ı (U+0131) upper-cases to I; neither becomes the other.

#include "platform/Types.h"

WCHAR WideToUpper(WCHAR ch);
WCHAR WideToLower(WCHAR ch);
