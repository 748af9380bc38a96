#include "platform/FileOpen.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>

namespace {

// How often a held-back open is tried again. The kernel tells the holder once, at the first
// open that asks for the lease; the later tries only look whether it has given it up.
const std::chrono::milliseconds kLeaseStep(10);
// The kernel's own default, where /proc does not tell.
const int kDefaultLeaseBreakSeconds = 45;

// How long the kernel leaves a lease holder to give its lease up before it takes it away.
std::chrono::seconds LeaseBreakTime() {
    int nSeconds = kDefaultLeaseBreakSeconds;
    if (FILE* pFile = std::fopen("/proc/sys/fs/lease-break-time", "re")) {
        if (std::fscanf(pFile, "%d", &nSeconds) != 1 || nSeconds < 0) nSeconds = kDefaultLeaseBreakSeconds;
        std::fclose(pFile);
    }
    return std::chrono::seconds(nSeconds);
}

int OpenOnce(int hDir, const char* szName, int nFlags, mode_t nMode) {
    int hFile;
    while ((hFile = openat(hDir, szName, nFlags | O_NONBLOCK, nMode)) < 0 && errno == EINTR) {
    }
    return hFile;
}

}  // namespace

void CLeaseDeadline::Start() {
    // A second more than the kernel's time: by then it has taken the lease away itself.
    if (!m_xEnd) m_xEnd = std::chrono::steady_clock::now() + LeaseBreakTime() + std::chrono::seconds(1);
}

int OpenNonBlockingAt(int hDir, const char* szName, int nFlags, mode_t nMode, CLeaseDeadline* pDeadline) {
    int hFile = OpenOnce(hDir, szName, nFlags, nMode);
    // Only a lease makes an open of a file answer EWOULDBLOCK; the open that did so has asked
    // the holder to give it up. Every later try is again an open without waiting, so whatever
    // is put under the name meanwhile (a FIFO too) is answered at once.
    if (hFile >= 0 || errno != EWOULDBLOCK) return hFile;
    CLeaseDeadline xOwn;
    CLeaseDeadline* pWait = pDeadline != nullptr ? pDeadline : &xOwn;
    pWait->Start();
    const auto xEnd = pWait->End();
    while (std::chrono::steady_clock::now() < xEnd) {
        std::this_thread::sleep_for(kLeaseStep);
        hFile = OpenOnce(hDir, szName, nFlags, nMode);
        if (hFile >= 0 || errno != EWOULDBLOCK) return hFile;
    }
    errno = EWOULDBLOCK;
    return -1;
}
