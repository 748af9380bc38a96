// Reading and writing a port with the Windows timing told in CommPort.h.

#include "platform/CommPort.h"

#include "platform/LastError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using CClock = std::chrono::steady_clock;
using CMicro = std::chrono::microseconds;

// A time-out is never shorter than one tick of the Windows system timer.
const CMicro g_nMinTimeout{16000};

// Waits until the port is ready or the deadline passes; FALSE on the deadline.
// *pbBroken is set when the other side is gone (hang-up or error).
BOOL WaitReady(int nFd, short nEvents, const std::optional<CClock::time_point>& xDeadline, BOOL* pbBroken) {
    for (;;) {
        struct timespec xWait;
        struct timespec* pWait = nullptr;
        if (xDeadline) {
            auto nLeft = std::chrono::duration_cast<std::chrono::nanoseconds>(*xDeadline - CClock::now()).count();
            if (nLeft <= 0) {
                return FALSE;
            }
            xWait.tv_sec = static_cast<time_t>(nLeft / 1000000000);
            xWait.tv_nsec = static_cast<long>(nLeft % 1000000000);
            pWait = &xWait;
        }
        struct pollfd xPoll = {nFd, nEvents, 0};
        int nReady = ppoll(&xPoll, 1, pWait, nullptr);
        if (nReady < 0 && errno == EINTR) {
            continue;
        }
        if (nReady <= 0) {
            return nReady == 0 ? FALSE : TRUE;
        }
        // A hung-up terminal also reports itself readable; what it still holds is read first.
        if ((xPoll.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            *pbBroken = TRUE;
        }
        return TRUE;
    }
}

CMicro Millis(uint64_t nMs) { return std::chrono::duration_cast<CMicro>(std::chrono::milliseconds(nMs)); }

}  // namespace

BOOL CCommPort::Read(void* pBuffer, DWORD nToRead, DWORD* pnRead) {
    *pnRead = 0;
    if (nToRead == 0) {
        return TRUE;
    }
    COMMTIMEOUTS xT;
    GetTimeouts(&xT);
    const CClock::time_point xStart = CClock::now();
    const BOOL bImmediate =
        xT.ReadIntervalTimeout == MAXDWORD && xT.ReadTotalTimeoutMultiplier == 0 && xT.ReadTotalTimeoutConstant == 0;
    const BOOL bFirstBytes = xT.ReadIntervalTimeout == MAXDWORD && xT.ReadTotalTimeoutMultiplier == MAXDWORD &&
                             xT.ReadTotalTimeoutConstant > 0 && xT.ReadTotalTimeoutConstant < MAXDWORD;
    std::optional<CClock::time_point> xTotal;
    if (bFirstBytes) {
        xTotal = xStart + std::max(Millis(xT.ReadTotalTimeoutConstant), g_nMinTimeout);
    } else if (!bImmediate) {
        uint64_t nTotal = static_cast<uint64_t>(xT.ReadTotalTimeoutMultiplier) * nToRead + xT.ReadTotalTimeoutConstant;
        if (nTotal > 0) {
            xTotal = xStart + std::max(Millis(nTotal), g_nMinTimeout);
        }
    }
    std::optional<CMicro> xInterval;
    if (!bFirstBytes && xT.ReadIntervalTimeout > 0 && xT.ReadIntervalTimeout < MAXDWORD) {
        CMicro nTwoChars(static_cast<int64_t>(2.0 * CharacterMicroseconds()) + 1);
        xInterval = std::max(Millis(xT.ReadIntervalTimeout), nTwoChars);
    }

    BYTE* pOut = static_cast<BYTE*>(pBuffer);
    DWORD nGot = 0;
    CClock::time_point xLastByte = xStart;
    BOOL bBroken = FALSE;
    BOOL bLastLook = FALSE;  // the deadline has passed: this read is the last one
    for (;;) {
        ssize_t nRead = read(m_nFd, pOut + nGot, nToRead - nGot);
        if (nRead > 0) {
            nGot += static_cast<DWORD>(nRead);
            *pnRead = nGot;
            xLastByte = CClock::now();
            if (nGot == nToRead || bFirstBytes || bImmediate) {
                break;
            }
            // Bytes found at the last look: the line was not idle, so the interval rule goes
            // on from them; without one, the total time-out has ended the read.
            if (bLastLook && !xInterval) {
                break;
            }
            bLastLook = FALSE;
            continue;
        }
        if (nRead < 0 && errno == EINTR) {
            continue;
        }
        if (nRead < 0 && errno != EAGAIN) {
            return FailWithErrno();
        }
        if (bBroken) {
            // Nothing more will come: the other side hung up.
            return nGot > 0 ? TRUE : FailWith(ERROR_GEN_FAILURE);
        }
        if (bImmediate || bLastLook) {
            break;
        }
        std::optional<CClock::time_point> xDeadline = xTotal;
        if (nGot > 0 && xInterval) {
            xDeadline = xLastByte + *xInterval;
        }
        if (!WaitReady(m_nFd, POLLIN, xDeadline, &bBroken)) {
            // A thread held between its empty read and its wait (preempted, or in a signal
            // handler) finds its deadline passed on waking, though bytes may have come well
            // within it: look once more before giving up, or a reply is split.
            bLastLook = TRUE;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CCommPort::Write(const void* pBuffer, DWORD nToWrite, DWORD* pnWritten) {
    *pnWritten = 0;
    COMMTIMEOUTS xT;
    GetTimeouts(&xT);
    const CClock::time_point xStart = CClock::now();
    std::optional<CClock::time_point> xDeadline;
    uint64_t nTotal = static_cast<uint64_t>(xT.WriteTotalTimeoutMultiplier) * nToWrite + xT.WriteTotalTimeoutConstant;
    if (nTotal > 0) {
        xDeadline = xStart + std::max(Millis(nTotal), g_nMinTimeout);
    }
    const BYTE* pIn = static_cast<const BYTE*>(pBuffer);
    DWORD nDone = 0;
    BOOL bBroken = FALSE;
    while (nDone < nToWrite) {
        ssize_t nWritten = write(m_nFd, pIn + nDone, nToWrite - nDone);
        if (nWritten > 0) {
            nDone += static_cast<DWORD>(nWritten);
            *pnWritten = nDone;
            continue;
        }
        if (nWritten < 0 && errno == EINTR) {
            continue;
        }
        if (nWritten < 0 && errno != EAGAIN) {
            return FailWithErrno();
        }
        if (bBroken) {
            return FailWith(ERROR_GEN_FAILURE);
        }
        if (!WaitReady(m_nFd, POLLOUT, xDeadline, &bBroken)) {
            // As on Windows, a write time-out is no failure: the count tells what went.
            SetLastError(ERROR_TIMEOUT);
            return TRUE;
        }
    }
    // Let the bytes leave the line, for about twice the time they need there at most.
    double nCharUs = CharacterMicroseconds();
    CClock::time_point xDrainEnd = CClock::now() + CMicro(static_cast<int64_t>(2.0 * nCharUs * nToWrite) + 20000);
    int nQueued = 0;
    while (ioctl(m_nFd, TIOCOUTQ, &nQueued) == 0 && nQueued > 0 && CClock::now() < xDrainEnd) {
        int64_t nSleepUs = std::clamp(static_cast<int64_t>(nCharUs * nQueued), int64_t{100}, int64_t{2000});
        usleep(static_cast<useconds_t>(nSleepUs));
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
