#pragma once
// Serial ports as the program drives them: the device control block, time-outs, purge,
// modem lines and events, with their Windows values. A port is opened with CreateFileW
// (platform/CreateFile.h) under its name ("COM1", "\\.\COM12", or a device path starting
// with '/'), read and written with ReadFile/WriteFile and closed with CloseHandle.
// Ports are terminals in raw mode, opened exclusively (see CommPort.h).

#include "platform/Types.h"

#include <string>

#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4

#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02

#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

#define CBR_110 110
#define CBR_300 300
#define CBR_600 600
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_57600 57600
#define CBR_115200 115200

#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008

#define SETXOFF 1
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define RESETDEV 7
#define SETBREAK 8
#define CLRBREAK 9

#define MS_CTS_ON 0x0010
#define MS_DSR_ON 0x0020
#define MS_RING_ON 0x0040
#define MS_RLSD_ON 0x0080

#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_BREAK 0x0040
#define EV_ERR 0x0080
#define EV_RING 0x0100
#define EV_PERR 0x0200
#define EV_RX80FULL 0x0400
#define EV_EVENT1 0x0800
#define EV_EVENT2 0x1000

#ifndef MAXDWORD
#define MAXDWORD 0xFFFFFFFFu
#endif

// Device control block, 28 bytes, in the Windows field order.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
typedef DCB* LPDCB;
static_assert(sizeof(DCB) == 28, "DCB keeps its Windows size");

// Milliseconds. How a read uses them (with the Windows timer's granularity kept) is told
// in CommPort.h.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
typedef COMMTIMEOUTS* LPCOMMTIMEOUTS;

// Each returns FALSE with the thread's last error set on failure (ERROR_INVALID_HANDLE for
// a handle that is not an open port, ERROR_INVALID_PARAMETER for values the port cannot
// take, ERROR_NOT_SUPPORTED for modem-line requests a pseudo-terminal refuses).
BOOL SetupComm(HANDLE hFile, DWORD nInQueue, DWORD nOutQueue);
BOOL GetCommState(HANDLE hFile, LPDCB pDcb);
BOOL SetCommState(HANDLE hFile, const DCB* pDcb);
BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS pTimeouts);
BOOL SetCommTimeouts(HANDLE hFile, const COMMTIMEOUTS* pTimeouts);
BOOL PurgeComm(HANDLE hFile, DWORD nFlags);
BOOL EscapeCommFunction(HANDLE hFile, DWORD nFunction);
BOOL GetCommModemStatus(HANDLE hFile, LPDWORD pnModemStatus);
BOOL SetCommMask(HANDLE hFile, DWORD nEventMask);
BOOL GetCommMask(HANDLE hFile, LPDWORD pnEventMask);

// Where port links live: $TAVELIN_PORT_DIR, else $XDG_CONFIG_HOME/tavelin/ports, else
// ~/.config/tavelin/ports; empty when none of them can be told.
std::string GetCommPortDirectory();
// The device a port name opens: "COMn" (any case, also as "\\.\COMn", n 1 to 255) is the
// link "comn" in the port directory when that exists, else /dev/ttyS(n-1); a name starting
// with '/' is the device path itself. FALSE for anything else.
BOOL GetCommDevicePath(LPCWSTR szName, std::string* pszPath);
// TRUE when the name has the COMn form (with or without "\\.\").
BOOL IsCommPortName(LPCWSTR szName, int* pnPort);
