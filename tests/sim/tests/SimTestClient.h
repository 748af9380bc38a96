#pragma once

#include "tests/sim/SimFrame.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// Raw ends of the line for the simulator's own tests: the pty's slave side as the program would
// set it up, and a TCP client on 127.0.0.1.

// Opens the slave raw at nBaud (8E1); bEcho turns the line's echo on.
inline int SimOpenSlave(const std::string& szPath, speed_t nBaud, bool bEcho = false) {
    const int nFd = open(szPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (nFd < 0) return -1;
    termios xTio{};
    tcgetattr(nFd, &xTio);
    cfmakeraw(&xTio);
    xTio.c_cflag |= PARENB | CLOCAL | CREAD;
    if (bEcho) {
        xTio.c_lflag |= ECHO;
        xTio.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    }
    cfsetspeed(&xTio, nBaud);
    tcsetattr(nFd, TCSANOW, &xTio);
    tcflush(nFd, TCIOFLUSH);
    return nFd;
}

inline void SimSetSpeed(int nFd, speed_t nBaud) {
    termios xTio{};
    tcgetattr(nFd, &xTio);
    cfsetspeed(&xTio, nBaud);
    tcsetattr(nFd, TCSANOW, &xTio);
}

inline int SimConnect(int nPort) {
    const int nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in xAddr{};
    xAddr.sin_family = AF_INET;
    xAddr.sin_port = htons(static_cast<uint16_t>(nPort));
    xAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(nFd, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr)) != 0) {
        close(nFd);
        return -1;
    }
    return nFd;
}

// One chunk as read, with its arrival time.
struct CSimChunk {
    std::string m_szBytes;
    std::chrono::steady_clock::time_point m_tAt;
};

// Reads until a chunk ends with CR, the peer closes or nTimeoutMs pass. nResult: 1 data, 0 closed,
// -1 error (errno kept).
inline std::vector<CSimChunk> SimReadChunks(int nFd, int nTimeoutMs, int* pResult = nullptr) {
    std::vector<CSimChunk> xChunks;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    if (pResult) *pResult = 1;
    for (;;) {
        const auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now()).count();
        if (nLeft <= 0) break;
        pollfd xFd{nFd, POLLIN, 0};
        if (poll(&xFd, 1, static_cast<int>(nLeft)) <= 0) break;
        char szBuf[512];
        const ssize_t nRead = read(nFd, szBuf, sizeof(szBuf));
        if (nRead <= 0) {
            if (pResult) *pResult = nRead == 0 ? 0 : -1;
            break;
        }
        xChunks.push_back({std::string(szBuf, static_cast<size_t>(nRead)), std::chrono::steady_clock::now()});
        if (szBuf[nRead - 1] == SIM_CR) break;
    }
    return xChunks;
}

// Sends a request and returns every byte of the reply ("" when none came within nTimeoutMs).
inline std::string SimExchange(int nFd, const std::string& szRequest, int nTimeoutMs = 1000) {
    if (write(nFd, szRequest.data(), szRequest.size()) != static_cast<ssize_t>(szRequest.size())) return "write failed";
    std::string szReply;
    for (const CSimChunk& xChunk : SimReadChunks(nFd, nTimeoutMs)) szReply += xChunk.m_szBytes;
    return szReply;
}

// A frame given as its text between STX and CR: SimF("01FE").
inline std::string SimF(const std::string& szBody) { return SIM_STX + szBody + SIM_CR; }

// Milliseconds from tFrom to tTo.
inline double SimMs(std::chrono::steady_clock::time_point tFrom, std::chrono::steady_clock::time_point tTo) {
    return std::chrono::duration<double, std::milli>(tTo - tFrom).count();
}
