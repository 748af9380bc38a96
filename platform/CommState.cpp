// The device control block on a terminal: speed and data format go to termios; the block
// reads back as it was last set (a pseudo-terminal, for one, keeps no parity), or as the
// terminal was found when nothing set it yet.

#include "platform/CommPort.h"

#include "platform/LastError.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

struct CSpeed {
    DWORD nBaud;
    speed_t nSpeed;
};

const CSpeed g_xSpeeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},
                            {150, B150},       {200, B200},       {300, B300},       {600, B600},
                            {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
                            {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                            {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

BOOL BaudToSpeed(DWORD nBaud, speed_t* pSpeed) {
    for (const CSpeed& x : g_xSpeeds) {
        if (x.nBaud == nBaud) {
            *pSpeed = x.nSpeed;
            return TRUE;
        }
    }
    return FALSE;
}

DWORD SpeedToBaud(speed_t nSpeed) {
    for (const CSpeed& x : g_xSpeeds) {
        if (x.nSpeed == nSpeed) {
            return x.nBaud;
        }
    }
    return 0;
}

}  // namespace

void MakeCommRaw(struct termios& xTio) {
    xTio.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    xTio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    xTio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    xTio.c_cflag |= CREAD | CLOCAL;
    xTio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    xTio.c_cc[VMIN] = 0;
    xTio.c_cc[VTIME] = 0;
}

double CCommPort::CharacterMicroseconds() {
    DCB xDcb;
    if (!GetState(&xDcb) || xDcb.BaudRate == 0) {
        return 0.0;
    }
    double nBits = 1.0 + xDcb.ByteSize + (xDcb.Parity != NOPARITY ? 1.0 : 0.0) +
                   (xDcb.StopBits == ONESTOPBIT ? 1.0 : (xDcb.StopBits == ONE5STOPBITS ? 1.5 : 2.0));
    return nBits * 1e6 / xDcb.BaudRate;
}

void CCommPort::ReadTerminalState() {
    struct termios xTio;
    if (tcgetattr(m_nFd, &xTio) != 0) {
        return;
    }
    DCB& xDcb = m_xDcb;
    xDcb.BaudRate = SpeedToBaud(cfgetospeed(&xTio));
    switch (xTio.c_cflag & CSIZE) {
        case CS5:
            xDcb.ByteSize = 5;
            break;
        case CS6:
            xDcb.ByteSize = 6;
            break;
        case CS7:
            xDcb.ByteSize = 7;
            break;
        default:
            xDcb.ByteSize = 8;
            break;
    }
    BOOL bOdd = (xTio.c_cflag & PARODD) != 0;
    if ((xTio.c_cflag & PARENB) == 0) {
        xDcb.Parity = NOPARITY;
    } else if ((xTio.c_cflag & CMSPAR) != 0) {
        xDcb.Parity = bOdd ? MARKPARITY : SPACEPARITY;
    } else {
        xDcb.Parity = bOdd ? ODDPARITY : EVENPARITY;
    }
    if ((xTio.c_cflag & CSTOPB) == 0) {
        xDcb.StopBits = ONESTOPBIT;
    } else {
        xDcb.StopBits = xDcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    }
    xDcb.fParity = (xTio.c_iflag & INPCK) != 0;
    xDcb.fOutxCtsFlow = (xTio.c_cflag & CRTSCTS) != 0;
    xDcb.fOutX = (xTio.c_iflag & IXON) != 0;
    xDcb.fInX = (xTio.c_iflag & IXOFF) != 0;
    xDcb.XonChar = static_cast<char>(xTio.c_cc[VSTART]);
    xDcb.XoffChar = static_cast<char>(xTio.c_cc[VSTOP]);
}

BOOL CCommPort::GetState(DCB* pDcb) {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    *pDcb = m_xDcb;
    return TRUE;
}

BOOL CCommPort::SetState(const DCB& xDcb) {
    speed_t nSpeed = 0;
    BOOL bStopsOk = xDcb.StopBits == ONESTOPBIT || xDcb.StopBits == TWOSTOPBITS ||
                    (xDcb.StopBits == ONE5STOPBITS && xDcb.ByteSize == 5);
    if (!BaudToSpeed(xDcb.BaudRate, &nSpeed) || xDcb.ByteSize < 5 || xDcb.ByteSize > 8 || xDcb.Parity > SPACEPARITY ||
        !bStopsOk || xDcb.fOutxDsrFlow || xDcb.fDtrControl == DTR_CONTROL_HANDSHAKE) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }
    struct termios xTio;
    if (tcgetattr(m_nFd, &xTio) != 0) {
        return FailWithErrno();
    }
    MakeCommRaw(xTio);
    static const tcflag_t g_nSizes[] = {CS5, CS6, CS7, CS8};
    xTio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    xTio.c_cflag |= g_nSizes[xDcb.ByteSize - 5];
    if (xDcb.Parity != NOPARITY) {
        xTio.c_cflag |= PARENB;
        if (xDcb.Parity == ODDPARITY || xDcb.Parity == MARKPARITY) {
            xTio.c_cflag |= PARODD;
        }
        if (xDcb.Parity == MARKPARITY || xDcb.Parity == SPACEPARITY) {
            xTio.c_cflag |= CMSPAR;
        }
    }
    if (xDcb.StopBits != ONESTOPBIT) {
        xTio.c_cflag |= CSTOPB;
    }
    if (xDcb.fOutxCtsFlow || xDcb.fRtsControl == RTS_CONTROL_HANDSHAKE) {
        xTio.c_cflag |= CRTSCTS;
    }
    xTio.c_iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR | IXON | IXOFF);
    xTio.c_iflag |= (xDcb.fParity ? INPCK : 0) | (xDcb.fOutX ? IXON : 0) | (xDcb.fInX ? IXOFF : 0);
    xTio.c_cc[VSTART] = static_cast<cc_t>(xDcb.XonChar);
    xTio.c_cc[VSTOP] = static_cast<cc_t>(xDcb.XoffChar);
    cfsetispeed(&xTio, nSpeed);
    cfsetospeed(&xTio, nSpeed);
    // The C library reports EINVAL when none of the changes took, as when a pseudo-terminal,
    // which keeps no parity, is asked for parity again at the speed it already has: what
    // counts is whether the speed is right, tested below.
    if (tcsetattr(m_nFd, TCSANOW, &xTio) != 0 && errno != EINVAL) {
        return FailWithErrno();
    }
    // tcsetattr succeeds when any part took; the speed is what must have.
    struct termios xNow;
    if (tcgetattr(m_nFd, &xNow) != 0 || cfgetospeed(&xNow) != nSpeed) {
        return FailWith(ERROR_INVALID_PARAMETER);
    }

    std::lock_guard<std::mutex> xGuard(m_xLock);
    // Modem lines follow the control fields when these change, as on Windows, so a later
    // speed change does not drop a DTR the program raised itself. A terminal without
    // modem lines (a pseudo-terminal) simply has none to set.
    if (xDcb.fDtrControl != m_xDcb.fDtrControl) {
        ChangeModemLine(TIOCM_DTR, xDcb.fDtrControl == DTR_CONTROL_ENABLE);
    }
    BOOL bRtsOn = xDcb.fRtsControl != RTS_CONTROL_DISABLE;
    if (bRtsOn != (m_xDcb.fRtsControl != RTS_CONTROL_DISABLE)) {
        ChangeModemLine(TIOCM_RTS, bRtsOn);
    }
    m_xDcb = xDcb;
    m_xDcb.DCBlength = sizeof(DCB);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
