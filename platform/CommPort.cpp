#include "platform/CommPort.h"

#include "platform/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

std::shared_ptr<CCommPort> CCommPort::Open(const std::string& szPath, BOOL bOnlyTerminal) {
    int nFd = open(szPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (nFd < 0) {
        // A serial device without hardware behind it answers EIO: the port does not exist.
        FailWithErrno(errno == EIO ? ENODEV : errno);
        return nullptr;
    }
    if (!isatty(nFd)) {
        close(nFd);
        SetLastError(bOnlyTerminal ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
        return nullptr;
    }
    // flock first: it holds against root too, and it is ours to release, unlike TIOCEXCL,
    // which another process may have set and which we must not clear.
    if (flock(nFd, LOCK_EX | LOCK_NB) != 0) {
        int nErr = errno;
        close(nFd);
        FailWithErrno(nErr == EWOULDBLOCK ? EBUSY : nErr);
        return nullptr;
    }
    ioctl(nFd, TIOCEXCL);
    // A port's bytes are data, whatever the terminal was left as by its last user.
    struct termios xTio;
    if (tcgetattr(nFd, &xTio) == 0) {
        MakeCommRaw(xTio);
        tcsetattr(nFd, TCSANOW, &xTio);
    }
    SetLastError(ERROR_SUCCESS);
    return std::shared_ptr<CCommPort>(new CCommPort(nFd));
}

CCommPort::CCommPort(int nFd) : m_nFd(nFd), m_xDcb(), m_xTimeouts(), m_nEventMask(0) {
    // What a freshly opened port reports before anyone sets it: the driver raised DTR and
    // RTS on open; speed and data format as the terminal has them.
    m_xDcb.DCBlength = sizeof(DCB);
    m_xDcb.fBinary = 1;
    m_xDcb.fDtrControl = DTR_CONTROL_ENABLE;
    m_xDcb.fRtsControl = RTS_CONTROL_ENABLE;
    m_xDcb.XonLim = 2048;
    m_xDcb.XoffLim = 512;
    ReadTerminalState();
}

CCommPort::~CCommPort() {
    // The exclusive flag lives on the terminal, not on our descriptor: a pseudo-terminal's
    // other side keeps it, so clear it or the port could not be opened again.
    ioctl(m_nFd, TIOCNXCL);
    flock(m_nFd, LOCK_UN);
    close(m_nFd);
}

BOOL CCommPort::Setup(DWORD nInQueue, DWORD nOutQueue) {
    // The terminal's own queues serve; only nonsense is refused.
    if (nInQueue == 0 && nOutQueue == 0) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    return TRUE;
}

void CCommPort::GetTimeouts(COMMTIMEOUTS* pTimeouts) {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    *pTimeouts = m_xTimeouts;
}

void CCommPort::SetTimeouts(const COMMTIMEOUTS& xTimeouts) {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    m_xTimeouts = xTimeouts;
}

BOOL CCommPort::SetMask(DWORD nMask) {
    if ((nMask & ~0x1FFFu) != 0) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    std::lock_guard<std::mutex> xGuard(m_xLock);
    m_nEventMask = nMask;
    return TRUE;
}

DWORD CCommPort::GetMask() {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    return m_nEventMask;
}

BOOL CCommPort::Purge(DWORD nFlags) {
    if ((nFlags & ~0x000Fu) != 0) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    // Reads and writes are synchronous, so there is never one to abort.
    BOOL bRx = (nFlags & PURGE_RXCLEAR) != 0;
    BOOL bTx = (nFlags & PURGE_TXCLEAR) != 0;
    if (!bRx && !bTx) {
        return TRUE;
    }
    if (tcflush(m_nFd, bRx && bTx ? TCIOFLUSH : (bRx ? TCIFLUSH : TCOFLUSH)) != 0) {
        return FailWithErrno();
    }
    return TRUE;
}

BOOL CCommPort::ChangeModemLine(int nLine, BOOL bOn) {
    if (ioctl(m_nFd, bOn ? TIOCMBIS : TIOCMBIC, &nLine) != 0) {
        return FailWithErrno();
    }
    return TRUE;
}

BOOL CCommPort::Escape(DWORD nFunction) {
    switch (nFunction) {
        case SETDTR:
        case CLRDTR:
            return ChangeModemLine(TIOCM_DTR, nFunction == SETDTR);
        case SETRTS:
        case CLRRTS:
            return ChangeModemLine(TIOCM_RTS, nFunction == SETRTS);
        case SETBREAK:
        case CLRBREAK:
            if (ioctl(m_nFd, nFunction == SETBREAK ? TIOCSBRK : TIOCCBRK) != 0) {
                return FailWithErrno();
            }
            return TRUE;
        case SETXOFF:
        case SETXON:
            if (tcflow(m_nFd, nFunction == SETXOFF ? TCOOFF : TCOON) != 0) {
                return FailWithErrno();
            }
            return TRUE;
        case RESETDEV:
            return TRUE;
        default:
            return FailWith(ERROR_INVALID_PARAMETER);
    }
}

BOOL CCommPort::GetModemStatus(DWORD* pnStatus) {
    *pnStatus = 0;
    int nLines = 0;
    if (ioctl(m_nFd, TIOCMGET, &nLines) != 0) {
        return FailWithErrno();
    }
    *pnStatus = ((nLines & TIOCM_CTS) ? MS_CTS_ON : 0) | ((nLines & TIOCM_DSR) ? MS_DSR_ON : 0) |
                ((nLines & TIOCM_RNG) ? MS_RING_ON : 0) | ((nLines & TIOCM_CAR) ? MS_RLSD_ON : 0);
    return TRUE;
}
