// The simulator's transports: the pseudo-terminal, the TCP listener, and paced writing.
#include "tests/sim/ConverterSim.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

void SetError(std::string* pszError, const std::string& szText) {
    if (pszError) *pszError = szText + ": " + std::strerror(errno);
}

int MsUntil(CSimClock::time_point tDeadline) {
    const auto nMs = std::chrono::ceil<std::chrono::milliseconds>(tDeadline - CSimClock::now()).count();
    return nMs < 0 ? 0 : static_cast<int>(nMs);
}

}  // namespace

bool CConverterSim::StartPty(std::string* pszError) {
    std::lock_guard<std::mutex> xControl(m_xControl);
    if (m_xPtyThread.joinable()) {
        if (pszError) *pszError = "the pseudo-terminal is already served";
        return false;
    }
    if (m_nStopRead < 0) {
        int nPipe[2];
        if (pipe2(nPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            SetError(pszError, "pipe2");
            return false;
        }
        m_nStopRead = nPipe[0];
        m_nStopWrite = nPipe[1];
    }
    // Raw at 19200 until the program sets the line up itself.
    termios xTio{};
    cfmakeraw(&xTio);
    xTio.c_cflag |= CLOCAL | CREAD;
    cfsetspeed(&xTio, B19200);
    int nMaster = -1;
    int nSlave = -1;
    char szName[256] = {};
    if (openpty(&nMaster, &nSlave, szName, &xTio, nullptr) != 0) {
        SetError(pszError, "openpty");
        return false;
    }
    // The program opens the slave itself; a slave held open here would keep its exclusive mode alive.
    close(nSlave);
    fcntl(nMaster, F_SETFD, FD_CLOEXEC);
    fcntl(nMaster, F_SETFL, fcntl(nMaster, F_GETFL) | O_NONBLOCK);
    {
        std::lock_guard<std::mutex> xLock(m_xMutex);
        m_nPtyMaster = nMaster;
        m_szPtyPath = szName;
    }
    m_xPtyThread = std::thread(&CConverterSim::PtyThread, this, nMaster);
    return true;
}

bool CConverterSim::StartTcp(int nPort, std::string* pszError) {
    std::lock_guard<std::mutex> xControl(m_xControl);
    if (m_xTcpThread.joinable()) {
        if (pszError) *pszError = "the TCP listener already runs";
        return false;
    }
    if (m_nStopRead < 0) {
        int nPipe[2];
        if (pipe2(nPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            SetError(pszError, "pipe2");
            return false;
        }
        m_nStopRead = nPipe[0];
        m_nStopWrite = nPipe[1];
    }
    const int nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (nListen < 0) {
        SetError(pszError, "socket");
        return false;
    }
    const int nOn = 1;
    setsockopt(nListen, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn));
    sockaddr_in xAddr{};
    xAddr.sin_family = AF_INET;
    xAddr.sin_port = htons(static_cast<uint16_t>(nPort));
    xAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof(xAddr);
    if (bind(nListen, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr)) != 0 || listen(nListen, 4) != 0 ||
        getsockname(nListen, reinterpret_cast<sockaddr*>(&xAddr), &nLen) != 0) {
        SetError(pszError, "listening on 127.0.0.1:" + std::to_string(nPort));
        close(nListen);
        return false;
    }
    {
        std::lock_guard<std::mutex> xLock(m_xMutex);
        m_nListen = nListen;
        m_nTcpPort = ntohs(xAddr.sin_port);
    }
    m_xTcpThread = std::thread(&CConverterSim::TcpThread, this, nListen);
    return true;
}

void CConverterSim::Stop() {
    std::lock_guard<std::mutex> xControl(m_xControl);
    if (m_nStopWrite < 0) return;
    m_bStopping = true;
    const char cByte = 1;
    if (write(m_nStopWrite, &cByte, 1) < 0) {
        // The pipe cannot be full: only Stop writes, once, and drains it below.
    }
    if (m_xPtyThread.joinable()) m_xPtyThread.join();
    if (m_xTcpThread.joinable()) m_xTcpThread.join();
    close(m_nStopRead);
    close(m_nStopWrite);
    m_nStopRead = m_nStopWrite = -1;
    std::lock_guard<std::mutex> xLock(m_xMutex);
    if (m_nPtyMaster >= 0) close(m_nPtyMaster);
    if (m_nListen >= 0) close(m_nListen);
    m_nPtyMaster = m_nListen = -1;
    m_szPtyPath.clear();
    m_nTcpPort = 0;
    m_bStopping = false;
}

bool CConverterSim::WaitUntil(CSimClock::time_point tDeadline) const {
    for (;;) {
        if (m_bStopping) return false;
        const auto xLeft = tDeadline - CSimClock::now();
        if (xLeft <= CSimClock::duration::zero()) return true;
        if (xLeft < std::chrono::milliseconds(2)) {
            // Short waits (a character time) need better than poll's millisecond.
            std::this_thread::sleep_until(tDeadline);
            continue;
        }
        // The poll's time comes from the same reading of the clock as the check above: read
        // again, after a delay of the thread, it could be 0 and make -1, a wait without end.
        const int nPollMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(xLeft).count()) - 1;
        pollfd xStop{m_nStopRead, POLLIN, 0};
        if (poll(&xStop, 1, nPollMs) > 0) return false;
    }
}

void CConverterSim::SetNagle(int nFd, bool bOn) {
    const int nNoDelay = bOn ? 0 : 1;
    setsockopt(nFd, IPPROTO_TCP, TCP_NODELAY, &nNoDelay, sizeof(nNoDelay));
}

bool CConverterSim::WriteAll(int nFd, const char* pBytes, size_t nCount) {
    while (nCount > 0) {
        // A peer that has gone must not raise SIGPIPE: sockets are written with MSG_NOSIGNAL.
        ssize_t nDone = send(nFd, pBytes, nCount, MSG_NOSIGNAL);
        if (nDone < 0 && errno == ENOTSOCK) nDone = write(nFd, pBytes, nCount);
        if (nDone > 0) {
            pBytes += nDone;
            nCount -= static_cast<size_t>(nDone);
            continue;
        }
        if (nDone < 0 && errno == EINTR) continue;
        if (nDone < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // The reader lags: wait for room, but not for ever, and not past a stop.
        pollfd xFds[2] = {{nFd, POLLOUT, 0}, {m_nStopRead, POLLIN, 0}};
        if (poll(xFds, 2, 2000) <= 0 || xFds[1].revents != 0 || (xFds[0].revents & POLLOUT) == 0) return false;
    }
    return true;
}

bool CConverterSim::SendBytes(int nFd, const std::string& szBytes, size_t nSplitAt, int nGapMs,
                              CSimClock::time_point tStart, int nCharUs, int nSeq, int nPieceBytes) {
    // Byte i is due when it has crossed the line: tStart + (i+1) character times, plus the gap
    // for the bytes after a split. Bytes already due go out in one write; in pieces, a write
    // waits until the piece's last byte is due.
    const auto fnDue = [&](size_t nIdx) {
        CSimClock::time_point tDue = tStart + std::chrono::microseconds(static_cast<long long>(nCharUs) * (nIdx + 1));
        if (nSplitAt > 0 && nIdx >= nSplitAt) tDue += std::chrono::milliseconds(nGapMs);
        return tDue;
    };
    size_t nSent = 0;
    while (nSent < szBytes.size()) {
        size_t nEnd = szBytes.size();
        if (nPieceBytes > 0) nEnd = std::min(nEnd, nSent + static_cast<size_t>(nPieceBytes));
        if (nSplitAt > nSent && nSplitAt < nEnd) nEnd = nSplitAt;
        const CSimClock::time_point tNow = CSimClock::now();
        size_t nReady = nSent;
        if (nPieceBytes > 0) {
            if (fnDue(nEnd - 1) <= tNow) nReady = nEnd;
        } else {
            while (nReady < nEnd && fnDue(nReady) <= tNow) ++nReady;
        }
        if (nReady > nSent) {
            // Logged before the last write, so whoever has read the whole reply finds it set.
            if (nReady == szBytes.size()) SetReplyTime(nSeq, false, CSimClock::now());
            if (!WriteAll(nFd, szBytes.data() + nSent, nReady - nSent)) return false;
            nSent = nReady;
            continue;
        }
        if (!WaitUntil(fnDue(nPieceBytes > 0 ? nEnd - 1 : nSent))) return false;
    }
    return true;
}

CConverterSim::EServe CConverterSim::Serve(int nFd, ESimTransport eTransport) {
    CSimFramer xFramer;
    std::string szLastReply;
    std::vector<CSimRawFrame> xFrames;
    char szChunk[4096];
    for (;;) {
        const int nIdleMs = GetSettings().m_nFrameIdleMs;
        int nTimeout = -1;
        if (xFramer.HasPending()) nTimeout = MsUntil(xFramer.GetLastByte() + std::chrono::milliseconds(nIdleMs));
        pollfd xFds[2] = {{nFd, POLLIN, 0}, {m_nStopRead, POLLIN, 0}};
        const int nReady = poll(xFds, 2, nTimeout);
        if (m_bStopping || xFds[1].revents != 0) return EServe::Stopped;
        if (nReady < 0 && errno != EINTR) return EServe::Ended;

        xFrames.clear();
        if (xFds[0].revents != 0) {
            const ssize_t nRead = read(nFd, szChunk, sizeof(szChunk));
            if (nRead > 0) {
                xFramer.Feed(szChunk, static_cast<size_t>(nRead), CSimClock::now(), xFrames);
            } else if (nRead == 0 || (errno != EAGAIN && errno != EINTR)) {
                if (eTransport == ESimTransport::Tcp) return EServe::Ended;
                // No one has the pty's slave open: whatever was pending is lost; look again soon.
                xFramer.Reset();
                szLastReply.clear();
                if (!WaitUntil(CSimClock::now() + std::chrono::milliseconds(5))) return EServe::Stopped;
                continue;
            }
        }
        if (xFramer.HasPending() && CSimClock::now() - xFramer.GetLastByte() >= std::chrono::milliseconds(nIdleMs))
            xFramer.Flush(xFrames);
        for (const CSimRawFrame& xRaw : xFrames) {
            const EServe eResult = ProcessFrame(nFd, eTransport, xRaw, szLastReply);
            if (eResult != EServe::Continue) return eResult;
        }
    }
}

void CConverterSim::PtyThread(int nMaster) { Serve(nMaster, ESimTransport::Pty); }

void CConverterSim::TcpThread(int nListen) {
    for (;;) {
        pollfd xFds[2] = {{nListen, POLLIN, 0}, {m_nStopRead, POLLIN, 0}};
        if (poll(xFds, 2, -1) < 0 && errno != EINTR) return;
        if (m_bStopping || xFds[1].revents != 0) return;
        if ((xFds[0].revents & POLLIN) == 0) continue;
        const int nConn = accept4(nListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (nConn < 0) continue;
        const EServe eResult = Serve(nConn, ESimTransport::Tcp);
        if (eResult == EServe::Reset) {
            // Closing with a zero linger time sends RST instead of FIN.
            linger xLinger{1, 0};
            setsockopt(nConn, SOL_SOCKET, SO_LINGER, &xLinger, sizeof(xLinger));
        }
        close(nConn);
        if (eResult == EServe::Stopped) return;
    }
}
