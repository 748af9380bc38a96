#pragma once
// Tick counts and waits: the millisecond tick count and the time since one, a busy wait of
// some microseconds, and a sleep that a stop flag set by another thread cuts short.

#include "platform/Types.h"

#include <atomic>

// The tick count (GetTickCount), also stored in *pdwOut (required).
DWORD StoreTickCount(DWORD* pdwOut);
// Milliseconds since a tick count, right across the counter's wrap.
DWORD GetTicksElapsed(DWORD dwStart);
// Keeps the processor busy for at least the given time.
void WaitMicroseconds(ULONGLONG nMicroseconds);
// Sleeps the milliseconds; with a stop flag and more than 100 ms, in slices of 100 ms, ending
// once the flag is set (checked before each slice and before the remainder). A flag already
// set returns at once; 100 ms or less sleep in one piece. The flag may be null.
void SleepWithStopFlag(int nMilliseconds, const BOOL* pbStop);
// The same for a flag kept as an atomic.
void SleepWithStopFlag(int nMilliseconds, const std::atomic<BOOL>* pbStop);
