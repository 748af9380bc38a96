#pragma once
// Host-and-port texts, dotted IPv4 texts and the computer's own address.

#include "platform/CString.h"
#include "platform/Types.h"

#include <functional>
#include <vector>

// Reads "host" or "host:port" (the port may be a keyword such as "dali1"). The outputs are
// written also on failure, so a caller can tell an empty host from a bad port. nDefaultPort < 0
// means 6666. FALSE for an empty text, an empty or blank host, or a port that is not 1-65535.
BOOL ParseHostAndPort(CString szText, CString* pszHost, int* pnPort, int nDefaultPort, int* pbNoPortGiven);
// The host of ParseHostAndPort; the port (0 for an unusable port text) through pnPort.
CString GetHostAndPort(CString szText, int* pnPort, int nDefaultPort);
CString GetHostAndPortText(CString szHost, UINT nPort);

// A dotted IPv4 text, each number read as C's %i (octal after 0, hexadecimal after 0x), text
// after the fourth ignored; a text beginning with "localhost" is accepted without numbers.
// pnNumbers (four) and pnLast are optional; pnLast is -1 unless four numbers were read.
BOOL ParseIpAddress(CString szText, int* pnNumbers, int* pnLast);
// "IP" and the address's last number ("IP-1" for localhost), or "IP???".
CString GetIpLastByteText(CString szAddress);
BOOL IsLocalHost(CString szText);

BOOL GetLocalHostNameAndIp(CString* pszAddress, CString* pszHostName);
// FALSE when the computer's address is the loopback address 127.0.0.1.
BOOL GetLocalIpAddress(CString* pszAddress);

// Gives a NetworkManager connection the fixed IPv4 address (an empty mask is 255.255.255.0, an
// empty gateway none). Every value is checked first and nothing runs when one is not plain:
// the address, mask and gateway must be dotted IPv4 addresses and the mask a network mask, and
// the connection name must not hold quotes, control or command characters or begin with '-'.
// The commands run as argument vectors (nmcli), each waited for up to the time left of 5 s;
// TRUE when they all ended in time and succeeded.
BOOL SetStaticIpAddress(CString szConnection, CString szAddress, CString szMask, CString szGateway);

// Runs one command (argument vector, the program first) and waits up to dwTimeoutMs; TRUE when
// it ended in time with success. Tests replace it: the computer's network is never changed by a
// test. An empty runner restores the real one; the previous runner is returned.
typedef std::function<BOOL(const std::vector<CString>& xArgs, DWORD dwTimeoutMs)> NetworkCommandRunner;
NetworkCommandRunner SetNetworkCommandRunner(NetworkCommandRunner fnRunner);
