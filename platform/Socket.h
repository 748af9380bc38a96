#pragma once
// Windows Sockets 2.2 over POSIX sockets. A SOCKET is the file descriptor (INVALID_SOCKET is -1,
// the same bits as on Windows). The calls below keep Winsock's meaning where Linux differs:
// every socket is close-on-exec, a send never raises SIGPIPE, readiness is tested with poll
// (no descriptor-set limit), a connect has a deadline, and each call leaves the thread's socket
// error as the WSA code the program compares (WSAGetLastError, the same value as GetLastError). inet_addr, inet_ntoa,
// htons and the address structures are the system's own, with the same meaning as Winsock's.

#include "platform/Types.h"

#include <functional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEMSGSIZE 10040
#define WSAENOPROTOOPT 10042
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSASYSCALLFAILURE 10107
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

// The library's users are counted; start and clean-up do nothing else. WSAStartup gives the
// version asked for up to 2.2, and WSAVERNOTSUPPORTED below 1.0.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
// SOCKET_ERROR with WSANOTINITIALISED when there was no start to balance.
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int nError);
// The WSA code for an errno value (WSASYSCALLFAILURE for one the program never compares).
int WsaErrorFromErrno(int nErrno);

// socket() made close-on-exec.
SOCKET SocketCreate(int nFamily, int nType, int nProtocol);
int closesocket(SOCKET s);
// SO_RCVTIMEO in milliseconds, as Winsock takes it.
BOOL SocketSetReceiveTimeout(SOCKET s, DWORD dwMilliseconds);
BOOL SocketSetIntOption(SOCKET s, int nLevel, int nOption, int nValue);
// Nagle's algorithm off (bNoDelay TRUE) or on for a TCP socket: with it off, a small write goes
// out at once instead of waiting for the ACK of data still in flight.
BOOL SocketSetNoDelay(SOCKET s, BOOL bNoDelay);
// Asks a TCP socket to acknowledge what it receives at once rather than after the delayed-ACK
// timer, so that a peer holding its next small write back until our ACK (Nagle's algorithm) is
// not slowed down. Linux drops the request as the connection goes on (a send of ours puts it back
// to delaying), so a reader makes it again before each wait for a reply and after each receive; an
// ACK already owed goes out with the next receive. Leaves the thread's socket error as it was;
// FALSE where the system has no such request.
BOOL SocketRequestQuickAck(SOCKET s);
// Winsock's largest-message-size option: it can be read, not set (WSAENOPROTOOPT).
#define SO_MAX_MSG_SIZE 0x2003
// getsockopt of an int with Winsock's meaning: SO_ERROR gives the WSA code, SO_RCVBUF and
// SO_SNDBUF the size that was set (Linux reports twice that), SO_MAX_MSG_SIZE the largest
// datagram (0xFFFFFFFF, no limit, on a stream).
BOOL SocketGetIntOption(SOCKET s, int nLevel, int nOption, int* pnValue);

int SocketBind(SOCKET s, const sockaddr* pAddr, socklen_t nAddrLen);
int SocketListen(SOCKET s, int nBacklog);
// accept() made close-on-exec; INVALID_SOCKET on failure.
SOCKET SocketAccept(SOCKET s, sockaddr* pAddr, socklen_t* pAddrLen);

// A blocking connect bounded by the connect deadline: WSAETIMEDOUT when the peer does not
// answer in time (instead of the kernel's minutes of retries).
int SocketConnect(SOCKET s, const sockaddr* pAddr, socklen_t nAddrLen);
// Puts a fresh, unconnected socket of the same kind under the same handle (its receive time-out
// kept). Linux may refuse a second connect on a socket whose connect failed; a retry on "the
// same socket" renews it first.
BOOL SocketRenew(SOCKET s);
// The connect deadline in milliseconds (10000 unless changed); returns the previous one.
DWORD SetSocketConnectTimeout(DWORD dwMilliseconds);

// send() without SIGPIPE; like Winsock's send it may send fewer bytes than asked.
int SocketSend(SOCKET s, const char* pData, int nLength, int nFlags);
// A blocking receive that runs out of its receive time-out fails with WSAETIMEDOUT, as Winsock's.
int SocketRecv(SOCKET s, char* pBuffer, int nLength, int nFlags);
int SocketSendTo(SOCKET s, const char* pData, int nLength, int nFlags, const sockaddr* pTo, socklen_t nToLen);
// As SocketRecv, and a datagram longer than the buffer fails with WSAEMSGSIZE (the buffer holds
// its first part), as Winsock's.
int SocketRecvFrom(SOCKET s, char* pBuffer, int nLength, int nFlags, sockaddr* pFrom, socklen_t* pFromLen);

// Readiness of one socket, as select() with that socket in the read or write set: 1 ready,
// 0 time-out, SOCKET_ERROR on error. A peer that closed or an error pending counts as ready,
// as with select.
int SocketWaitReadable(SOCKET s, DWORD dwMilliseconds);
int SocketWaitWritable(SOCKET s, DWORD dwMilliseconds);

// The first IPv4 address of a host name or dotted text; FALSE with WSAHOST_NOT_FOUND.
BOOL ResolveHostIPv4(const char* szHost, in_addr* pAddr);

// The local computer's host entry: its name (the system's host name) and its first IPv4
// address: that of the first interface that is up and not the loopback, else the first address
// the host name resolves to. Tests replace the source to play a computer with other addresses;
// an empty source restores the system's. Returns the previous source.
typedef std::function<BOOL(std::string* pName, in_addr* pAddr)> LocalHostEntrySource;
BOOL GetLocalHostEntry(std::string* pName, in_addr* pAddr);
LocalHostEntrySource SetLocalHostEntrySource(LocalHostEntrySource fnSource);
