/*
 * Keeps one lookup function in an atomic pointer, so installing it and loading through it need no
 * lock; LoadStringResource asks that function and copies any text it finds.
 */
#include "platform/StringTable.h"

#include <atomic>

namespace {

std::atomic<StringTableLookup> s_pfnLookup{nullptr};

}  // namespace

StringTableLookup SetStringTableLookup(StringTableLookup pfnLookup) { return s_pfnLookup.exchange(pfnLookup); }

BOOL LoadStringResource(UINT nId, CString* pszText) {
    StringTableLookup pfnLookup = s_pfnLookup.load();
    LPCWSTR szText = pfnLookup != nullptr ? pfnLookup(nId) : nullptr;
    if (szText == nullptr) {
        return FALSE;
    }
    if (pszText != nullptr) {
        *pszText = szText;
    }
    return TRUE;
}
