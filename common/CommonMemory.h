#pragma once
// A watch on the machine's free physical memory: the free memory as text with its trend since
// the previous reading, and a warning when it falls to a new lowest value. The state is
// process-wide and guarded by a lock, so the watch may be read from several threads.
//
// Counts are 64-bit: machines have more than 4 GiB. A reading that fails shows "? B" and
// changes no state.

#include "platform/CString.h"
#include "platform/MemoryStatus.h"
#include "platform/Types.h"

// "<free> B" and, with bWithTrend, " Dn" or " Up" against the previous call's reading (nothing
// on the first call or when equal). The outputs, when given, get the free and total memory
// (0 when the reading fails).
CString GetFreeMemoryText(DWORDLONG* pnFree, DWORDLONG* pnTotal, BOOL bWithTrend);

// TRUE when the free memory is below the lowest value seen so far; the lowest value starts at
// the total memory, so the first successful call reports TRUE. The outputs, when given, get the
// lowest value (after this call), the lowest value before the last new minimum (0 until then)
// and the current free memory.
BOOL CheckFreeMemoryDrop(DWORDLONG* pnLowest, DWORDLONG* pnPrevious, DWORDLONG* pnFree);

// The Czech warning of a new minimum ("... z <previous> B na <lowest> B ..."), or "" when there
// is none; bWithSignal sounds the quiet signal as well.
CString GetFreeMemoryDropText(BOOL bWithSignal);

// Forgets every reading, as at the start of the run.
void ResetFreeMemoryWatch();
