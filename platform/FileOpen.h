#pragma once
// Opening a file by name for code that wants a regular file and must never hang on something
// else put under the name: a FIFO with no other end, or a device.

#include <sys/types.h>

// openat(hDir, szName, nFlags | O_NONBLOCK, nMode): the open never waits for a FIFO's other
// end, yet still waits, as an open without O_NONBLOCK does, where it is held back only by a
// lease (a file server's, or any program's F_SETLEASE) until its holder gives it up or the
// kernel's lease-break-time has passed. The descriptor keeps O_NONBLOCK, which a regular
// file ignores; the caller checks what was opened. -1 with errno set.
int OpenNonBlockingAt(int hDir, const char* szName, int nFlags, mode_t nMode = 0);
