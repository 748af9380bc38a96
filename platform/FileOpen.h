#pragma once
// Opening a file by name for code that wants a regular file and must never hang on something
// else put under the name: a FIFO with no other end, or a device.

#include <chrono>
#include <optional>
#include <sys/types.h>

// One wait for leases over several opens of one task (a save retries its opens when another
// program replaces the file): the first open held back sets the end, and later ones wait only
// until then, so that a holder that never answers costs the kernel's lease-break-time (and a
// second) once.
class CLeaseDeadline {
public:
    // Sets the end from now, where no open has set it yet.
    void Start();
    // The end; only after Start.
    std::chrono::steady_clock::time_point End() const { return *m_xEnd; }

private:
    std::optional<std::chrono::steady_clock::time_point> m_xEnd;
};

// openat(hDir, szName, nFlags | O_NONBLOCK, nMode): the open never waits for a FIFO's other
// end, yet still waits, as an open without O_NONBLOCK does, where it is held back only by a
// lease (a file server's, or any program's F_SETLEASE) until its holder gives it up or the
// kernel's lease-break-time has passed (a second more, or until pDeadline's end). The
// descriptor keeps O_NONBLOCK, which a regular file ignores; the caller checks what was
// opened. -1 with errno set (EWOULDBLOCK where the lease still held it back at the end).
int OpenNonBlockingAt(int hDir, const char* szName, int nFlags, mode_t nMode = 0, CLeaseDeadline* pDeadline = nullptr);
