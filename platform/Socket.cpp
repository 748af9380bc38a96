/*
 * Winsock-style socket calls on POSIX descriptors. Failures translate errno into WSA codes stored
 * as the thread's last error, and many successes clear it to 0; the looping send, receive and
 * accept calls retry on EINTR. Connect runs non-blocking, bounded by a poll time-out held in an
 * atomic, and receives report an expired SO_RCVTIMEO as a time-out. WSAStartup and WSACleanup only
 * keep a count, and the local host lookup goes through a replaceable, mutex-guarded source.
 */
#include "platform/Socket.h"

#include "platform/LastError.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The number of WSAStartup calls not yet matched by WSACleanup.
std::atomic<int> g_nStartCount{0};
// The connect time-out in milliseconds, 10 s by default, swapped by SetSocketConnectTimeout.
std::atomic<DWORD> g_dwConnectTimeout{10000};

std::mutex g_xSourceLock;
LocalHostEntrySource g_fnLocalHostSource;

// Returns SOCKET_ERROR so callers can pass it straight back.
int Fail(int nErrno) {
    WSASetLastError(WsaErrorFromErrno(nErrno));
    return SOCKET_ERROR;
}

// Waits for one event on a descriptor, resuming after signals with the time that is left.
int WaitFor(SOCKET s, short nEvents, DWORD dwMilliseconds) {
    // Returns 1 when ready, 0 on time-out and SOCKET_ERROR on failure. The deadline is fixed once,
    // so a retry after EINTR waits only for the time that is left, and a zero wait polls once
    // without blocking.
    if (s < 0) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (;;) {
        auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
        int nWait = nLeft.count() > 0 ? static_cast<int>(nLeft.count()) : 0;
        pollfd xPoll{s, nEvents, 0};
        int nResult = poll(&xPoll, 1, nWait);
        if (nResult < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        if (nResult == 0) return 0;
        if (xPoll.revents & POLLNVAL) {
            WSASetLastError(WSAENOTSOCK);
            return SOCKET_ERROR;
        }
        // Error or hang-up events also count as ready, and the caller's next call then reports the
        // cause.
        return 1;
    }
}

// A receive that found nothing: on a blocking call that is the receive time-out running out.
int FailReceive(SOCKET s, int nFlags, int nErrno) {
    // EAGAIN on a blocking socket without MSG_DONTWAIT comes from the SO_RCVTIMEO receive
    // time-out, so it is reported as ETIMEDOUT (WSAETIMEDOUT).
    if ((nErrno == EAGAIN || nErrno == EWOULDBLOCK) && !(nFlags & MSG_DONTWAIT)) {
        int nFileFlags = fcntl(s, F_GETFL);
        if (nFileFlags >= 0 && !(nFileFlags & O_NONBLOCK)) nErrno = ETIMEDOUT;
    }
    return Fail(nErrno);
}

BOOL SetBlocking(SOCKET s, BOOL bBlocking) {
    int nFlags = fcntl(s, F_GETFL);
    if (nFlags < 0) return FALSE;
    nFlags = bBlocking ? (nFlags & ~O_NONBLOCK) : (nFlags | O_NONBLOCK);
    return fcntl(s, F_SETFL, nFlags) == 0;
}

BOOL SystemLocalHostEntry(std::string* pName, in_addr* pAddr) {
    char szName[256] = {};
    // The zeroed buffer and the size minus one keep the name terminated even when it is truncated.
    if (gethostname(szName, sizeof(szName) - 1) != 0) return FALSE;
    in_addr xAddr{};
    BOOL bFound = FALSE;
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) == 0) {
        // Takes the first IPv4 address of an interface that is up and not loopback, and falls back
        // to resolving the host name only when there is none.
        for (ifaddrs* p = pList; p != nullptr && !bFound; p = p->ifa_next) {
            if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET) continue;
            if (!(p->ifa_flags & IFF_UP) || (p->ifa_flags & IFF_LOOPBACK)) continue;
            xAddr = reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr;
            bFound = TRUE;
        }
        freeifaddrs(pList);
    }
    if (!bFound && !ResolveHostIPv4(szName, &xAddr)) return FALSE;
    if (pName != nullptr) *pName = szName;
    if (pAddr != nullptr) *pAddr = xAddr;
    return TRUE;
}

}  // namespace

// The low byte is the major version and the high byte the minor. A request for 1.1 gets 1.1 back,
// and 3.0 gets 2.2; only a major version of 0 is refused. Errors are returned rather than set as
// the last error.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    if (lpWSAData == nullptr) return WSAEFAULT;
    BYTE nMajor = LOBYTE(wVersionRequested);
    BYTE nMinor = HIBYTE(wVersionRequested);
    if (nMajor < 1) return WSAVERNOTSUPPORTED;
    memset(lpWSAData, 0, sizeof(*lpWSAData));
    lpWSAData->wHighVersion = MAKEWORD(2, 2);
    lpWSAData->wVersion = (nMajor > 2 || (nMajor == 2 && nMinor >= 2)) ? MAKEWORD(2, 2) : wVersionRequested;
    strcpy(lpWSAData->szDescription, "POSIX sockets");
    strcpy(lpWSAData->szSystemStatus, "Running");
    g_nStartCount++;
    return 0;
}

int WSACleanup() {
    int nCount = g_nStartCount.load();
    // Decrements only while the count is positive, so an unmatched WSACleanup cannot drive it
    // negative; compare_exchange_weak reloads nCount when it fails.
    while (nCount > 0 && !g_nStartCount.compare_exchange_weak(nCount, nCount - 1)) {
    }
    if (nCount <= 0) {
        WSASetLastError(WSANOTINITIALISED);
        return SOCKET_ERROR;
    }
    return 0;
}

// One value with the thread's last error, as on Windows.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int nError) { SetLastError(static_cast<DWORD>(nError)); }

// Any errno not listed becomes WSASYSCALLFAILURE.
int WsaErrorFromErrno(int nErrno) {
    switch (nErrno) {
        case 0:
            return 0;
        case EINTR:
            return WSAEINTR;
        case EBADF:
        case ENOTSOCK:
            return WSAENOTSOCK;
        case EACCES:
        case EPERM:
            return WSAEACCES;
        case EFAULT:
            return WSAEFAULT;
        case EINVAL:
            return WSAEINVAL;
        case EMFILE:
        case ENFILE:
            return WSAEMFILE;
        case EAGAIN:
            return WSAEWOULDBLOCK;
        case EINPROGRESS:
            return WSAEINPROGRESS;
        case EALREADY:
            return WSAEALREADY;
        case EMSGSIZE:
            return WSAEMSGSIZE;
        case ENOPROTOOPT:
            return WSAENOPROTOOPT;
        case EAFNOSUPPORT:
            return WSAEAFNOSUPPORT;
        case EADDRINUSE:
            return WSAEADDRINUSE;
        case EADDRNOTAVAIL:
            return WSAEADDRNOTAVAIL;
        case ENETDOWN:
            return WSAENETDOWN;
        case ENETUNREACH:
            return WSAENETUNREACH;
        case ECONNABORTED:
            return WSAECONNABORTED;
        case ECONNRESET:
        case EPIPE:
            return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM:
            return WSAENOBUFS;
        case EISCONN:
            return WSAEISCONN;
        case ENOTCONN:
            return WSAENOTCONN;
        case ETIMEDOUT:
            return WSAETIMEDOUT;
        case ECONNREFUSED:
            return WSAECONNREFUSED;
        case EHOSTDOWN:
            return WSAEHOSTDOWN;
        case EHOSTUNREACH:
            return WSAEHOSTUNREACH;
        default:
            return WSASYSCALLFAILURE;
    }
}

SOCKET SocketCreate(int nFamily, int nType, int nProtocol) {
    SOCKET s = socket(nFamily, nType | SOCK_CLOEXEC, nProtocol);
    if (s < 0) {
        Fail(errno);
        return INVALID_SOCKET;
    }
    WSASetLastError(0);
    return s;
}

int closesocket(SOCKET s) {
    if (s < 0) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    // Linux releases the descriptor even when close reports EINTR; it must not be closed again.
    if (close(s) != 0 && errno != EINTR) return Fail(errno);
    return 0;
}

BOOL SocketSetReceiveTimeout(SOCKET s, DWORD dwMilliseconds) {
    // Splits milliseconds into seconds and microseconds, so 2500 becomes 2 s and 500000 µs; 0
    // turns the time-out off.
    timeval xTime{static_cast<time_t>(dwMilliseconds / 1000), static_cast<suseconds_t>((dwMilliseconds % 1000) * 1000)};
    if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &xTime, sizeof(xTime)) != 0) {
        Fail(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL SocketSetIntOption(SOCKET s, int nLevel, int nOption, int nValue) {
    // SO_MAX_MSG_SIZE can only be read, so setting it fails with WSAENOPROTOOPT.
    if (nLevel == SOL_SOCKET && nOption == SO_MAX_MSG_SIZE) {
        WSASetLastError(WSAENOPROTOOPT);
        return FALSE;
    }
    if (setsockopt(s, nLevel, nOption, &nValue, sizeof(nValue)) != 0) {
        Fail(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL SocketSetNoDelay(SOCKET s, BOOL bNoDelay) {
    return SocketSetIntOption(s, IPPROTO_TCP, TCP_NODELAY, bNoDelay ? 1 : 0);
}

// Best effort: it returns FALSE where the option is missing or refused and leaves the last error
// untouched.
BOOL SocketRequestQuickAck(SOCKET s) {
#ifdef TCP_QUICKACK
    const int nOn = 1;
    return setsockopt(s, IPPROTO_TCP, TCP_QUICKACK, &nOn, sizeof(nOn)) == 0;
#else
    (void)s;
    return FALSE;
#endif
}

BOOL SocketGetIntOption(SOCKET s, int nLevel, int nOption, int* pnValue) {
    if (pnValue == nullptr) {
        WSASetLastError(WSAEFAULT);
        return FALSE;
    }
    int nValue = 0;
    socklen_t nLen = sizeof(nValue);
    // SO_MAX_MSG_SIZE is emulated from the socket type, because it is not a Linux option.
    if (nLevel == SOL_SOCKET && nOption == SO_MAX_MSG_SIZE) {
        if (getsockopt(s, SOL_SOCKET, SO_TYPE, &nValue, &nLen) != 0) {
            Fail(errno);
            return FALSE;
        }
        // The largest UDP payload over IPv4; a stream has no message size.
        *pnValue = nValue == SOCK_DGRAM ? 65507 : -1;
        return TRUE;
    }
    if (getsockopt(s, nLevel, nOption, &nValue, &nLen) != 0) {
        Fail(errno);
        return FALSE;
    }
    // SO_ERROR holds an errno value, so it is translated to match the other WSA results.
    if (nLevel == SOL_SOCKET && nOption == SO_ERROR) nValue = WsaErrorFromErrno(nValue);
    // Linux reserves twice the size asked for and reports that.
    if (nLevel == SOL_SOCKET && (nOption == SO_RCVBUF || nOption == SO_SNDBUF)) nValue /= 2;
    *pnValue = nValue;
    return TRUE;
}

int SocketBind(SOCKET s, const sockaddr* pAddr, socklen_t nAddrLen) {
    if (bind(s, pAddr, nAddrLen) != 0) return Fail(errno);
    WSASetLastError(0);
    return 0;
}

int SocketListen(SOCKET s, int nBacklog) {
    if (listen(s, nBacklog) != 0) return Fail(errno);
    WSASetLastError(0);
    return 0;
}

SOCKET SocketAccept(SOCKET s, sockaddr* pAddr, socklen_t* pAddrLen) {
    for (;;) {
        SOCKET hAccepted = accept4(s, pAddr, pAddrLen, SOCK_CLOEXEC);
        if (hAccepted >= 0) {
            WSASetLastError(0);
            return hAccepted;
        }
        if (errno != EINTR) {
            Fail(errno);
            return INVALID_SOCKET;
        }
    }
}

int SocketConnect(SOCKET s, const sockaddr* pAddr, socklen_t nAddrLen) {
    if (s < 0) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    // The socket goes non-blocking so the connect can be bounded by g_dwConnectTimeout. After
    // EINPROGRESS or EINTR it waits for writability and reads SO_ERROR for the outcome; a failed
    // wait becomes EBADF (WSAENOTSOCK).
    if (!SetBlocking(s, FALSE)) return Fail(errno);
    int nResult = connect(s, pAddr, nAddrLen);
    int nError = nResult == 0 ? 0 : errno;
    if (nResult != 0 && (nError == EINPROGRESS || nError == EINTR)) {
        int nReady = WaitFor(s, POLLOUT, g_dwConnectTimeout.load());
        if (nReady == 0) {
            nError = ETIMEDOUT;
        } else if (nReady < 0) {
            nError = EBADF;
        } else {
            socklen_t nLen = sizeof(nError);
            if (getsockopt(s, SOL_SOCKET, SO_ERROR, &nError, &nLen) != 0) nError = errno;
        }
    }
    // Blocking mode is restored whether the connect succeeded or failed.
    SetBlocking(s, TRUE);
    if (nError != 0) return Fail(nError);
    WSASetLastError(0);
    return 0;
}

// Replaces the socket in place with a fresh one of the same domain, type and protocol that keeps
// the receive time-out. dup3 puts it on the same descriptor number and closes the old one, so the
// caller's handle stays valid; other options are not copied.
BOOL SocketRenew(SOCKET s) {
    auto fnGetInt = [s](int nOption, int* pnValue) {
        socklen_t nLen = sizeof(*pnValue);
        return getsockopt(s, SOL_SOCKET, nOption, pnValue, &nLen) == 0;
    };
    int nFamily = 0;
    int nType = 0;
    int nProtocol = 0;
    timeval xTimeout{};
    socklen_t nTimeoutLen = sizeof(xTimeout);
    if (!fnGetInt(SO_DOMAIN, &nFamily) || !fnGetInt(SO_TYPE, &nType) || !fnGetInt(SO_PROTOCOL, &nProtocol) ||
        getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &xTimeout, &nTimeoutLen) != 0) {
        Fail(errno);
        return FALSE;
    }
    int nFresh = socket(nFamily, nType | SOCK_CLOEXEC, nProtocol);
    if (nFresh < 0) {
        Fail(errno);
        return FALSE;
    }
    setsockopt(nFresh, SOL_SOCKET, SO_RCVTIMEO, &xTimeout, sizeof(xTimeout));
    int nResult = dup3(nFresh, s, O_CLOEXEC);
    // errno is saved before close, which could overwrite it.
    int nError = errno;
    close(nFresh);
    if (nResult < 0) {
        Fail(nError);
        return FALSE;
    }
    return TRUE;
}

DWORD SetSocketConnectTimeout(DWORD dwMilliseconds) { return g_dwConnectTimeout.exchange(dwMilliseconds); }

int SocketSend(SOCKET s, const char* pData, int nLength, int nFlags) {
    if (nLength < 0 || (pData == nullptr && nLength > 0)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE (WSAECONNRESET) rather than
        // SIGPIPE; the result may be shorter than nLength.
        ssize_t nSent = send(s, pData, static_cast<size_t>(nLength), nFlags | MSG_NOSIGNAL);
        if (nSent >= 0) return static_cast<int>(nSent);
        if (errno != EINTR) return Fail(errno);
    }
}

int SocketRecv(SOCKET s, char* pBuffer, int nLength, int nFlags) {
    if (nLength < 0 || (pBuffer == nullptr && nLength > 0)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    for (;;) {
        ssize_t nRead = recv(s, pBuffer, static_cast<size_t>(nLength), nFlags);
        // 0 means the peer shut down in order.
        if (nRead >= 0) return static_cast<int>(nRead);
        if (errno != EINTR) return FailReceive(s, nFlags, errno);
    }
}

int SocketSendTo(SOCKET s, const char* pData, int nLength, int nFlags, const sockaddr* pTo, socklen_t nToLen) {
    if (nLength < 0 || (pData == nullptr && nLength > 0)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    for (;;) {
        ssize_t nSent = sendto(s, pData, static_cast<size_t>(nLength), nFlags | MSG_NOSIGNAL, pTo, nToLen);
        if (nSent >= 0) return static_cast<int>(nSent);
        if (errno != EINTR) return Fail(errno);
    }
}

int SocketRecvFrom(SOCKET s, char* pBuffer, int nLength, int nFlags, sockaddr* pFrom, socklen_t* pFromLen) {
    if (nLength < 0 || (pBuffer == nullptr && nLength > 0)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // recvmsg is used rather than recvfrom so that MSG_TRUNC shows a datagram larger than the
    // buffer. That case is reported as WSAEMSGSIZE after the sender's address has still been
    // filled in.
    iovec xPart{pBuffer, static_cast<size_t>(nLength)};
    msghdr xMessage{};
    xMessage.msg_iov = &xPart;
    xMessage.msg_iovlen = 1;
    xMessage.msg_name = pFrom;
    xMessage.msg_namelen = pFrom != nullptr && pFromLen != nullptr ? *pFromLen : 0;
    for (;;) {
        ssize_t nRead = recvmsg(s, &xMessage, nFlags);
        if (nRead >= 0) {
            if (pFrom != nullptr && pFromLen != nullptr) *pFromLen = xMessage.msg_namelen;
            if (xMessage.msg_flags & MSG_TRUNC) return Fail(EMSGSIZE);
            WSASetLastError(0);
            return static_cast<int>(nRead);
        }
        if (errno != EINTR) return FailReceive(s, nFlags, errno);
    }
}

int SocketWaitReadable(SOCKET s, DWORD dwMilliseconds) { return WaitFor(s, POLLIN, dwMilliseconds); }

int SocketWaitWritable(SOCKET s, DWORD dwMilliseconds) { return WaitFor(s, POLLOUT, dwMilliseconds); }

BOOL ResolveHostIPv4(const char* szHost, in_addr* pAddr) {
    if (szHost == nullptr || pAddr == nullptr) {
        WSASetLastError(WSAEFAULT);
        return FALSE;
    }
    // AF_INET with SOCK_STREAM gives one entry per address, and only the first is used; EAI_AGAIN
    // maps to WSATRY_AGAIN and every other failure to WSAHOST_NOT_FOUND.
    addrinfo xHints{};
    xHints.ai_family = AF_INET;
    xHints.ai_socktype = SOCK_STREAM;
    addrinfo* pResult = nullptr;
    int nResult = getaddrinfo(szHost, nullptr, &xHints, &pResult);
    if (nResult != 0 || pResult == nullptr) {
        WSASetLastError(nResult == EAI_AGAIN ? WSATRY_AGAIN : WSAHOST_NOT_FOUND);
        return FALSE;
    }
    *pAddr = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr)->sin_addr;
    freeaddrinfo(pResult);
    return TRUE;
}

BOOL GetLocalHostEntry(std::string* pName, in_addr* pAddr) {
    LocalHostEntrySource fnSource;
    {
        std::lock_guard<std::mutex> xGuard(g_xSourceLock);
        fnSource = g_fnLocalHostSource;
    }
    return fnSource ? fnSource(pName, pAddr) : SystemLocalHostEntry(pName, pAddr);
}

LocalHostEntrySource SetLocalHostEntrySource(LocalHostEntrySource fnSource) {
    // An empty source restores the system lookup; the replaced source is returned.
    std::lock_guard<std::mutex> xGuard(g_xSourceLock);
    LocalHostEntrySource fnPrevious = std::move(g_fnLocalHostSource);
    g_fnLocalHostSource = std::move(fnSource);
    return fnPrevious;
}
