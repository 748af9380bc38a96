#pragma once
// The program's string table as the framework loads it. The table itself lives with the
// resources, above this layer: the application installs a lookup at start; until then, and
// in tests that install none, no identifier has a text.

#include "platform/CString.h"
#include "platform/Types.h"

// Returns the text of an identifier, or null when the table has none.
typedef LPCWSTR (*StringTableLookup)(UINT nId);

// Installs the lookup for every later load and returns the one it replaces; null removes it.
StringTableLookup SetStringTableLookup(StringTableLookup pfnLookup);

// The text with that identifier into *pszText; FALSE (and *pszText untouched) when there is
// none. A null pszText only asks whether the text exists.
BOOL LoadStringResource(UINT nId, CString* pszText);
