#pragma once
// CreateFileW for what the program opens: serial ports and plain files. A port name
// ("COMn", "\\.\COMn") or a path to a terminal device opens a serial port (platform/Comm.h);
// any other name opens a file (a relative name from the current directory). Sharing modes
// are not enforced for files; ports are always exclusive.

#include "platform/Handle.h"
#include "platform/Types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_OVERLAPPED 0x40000000u

typedef void* LPSECURITY_ATTRIBUTES;

// INVALID_HANDLE_VALUE with the last error set on failure: ERROR_FILE_NOT_FOUND for a port
// or file that does not exist, ERROR_ACCESS_DENIED for a port held open by any handle,
// ERROR_INVALID_PARAMETER for a port opened other than OPEN_EXISTING or with overlapped
// input and output (not offered). CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed
// with ERROR_ALREADY_EXISTS.
HANDLE CreateFileW(LPCWSTR szName, DWORD nAccess, DWORD nShareMode, LPSECURITY_ATTRIBUTES pSecurity, DWORD nDisposition,
                   DWORD nFlags, HANDLE hTemplate);
#define CreateFile CreateFileW

// CreateFileW for a caller that wants a regular file and nothing else. A port name, a folder,
// a device, a FIFO or a socket is refused at once (ERROR_BAD_FILE_TYPE; "Is a directory" for
// a folder) and left as it is: the open never waits for a FIFO's other end, a device is never
// opened, and nothing is created or emptied. What was opened is checked too, so a name
// replaced after the look is refused the same way; CREATE_ALWAYS and TRUNCATE_EXISTING empty
// the file only once it is known to be a regular file. An open held back by a lease (a file
// server's) waits for the lease's break, as a plain open does.
HANDLE CreateRegularFileW(LPCWSTR szName, DWORD nAccess, DWORD nShareMode, LPSECURITY_ATTRIBUTES pSecurity,
                          DWORD nDisposition, DWORD nFlags, HANDLE hTemplate);
