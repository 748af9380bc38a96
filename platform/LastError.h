#pragma once
// The thread's last error, as the program reads it after a failed platform call, and the
// Windows codes our platform calls report.

#include "platform/CString.h"
#include "platform/Types.h"

#define ERROR_PATH_NOT_FOUND 3L
// A saved file did not read back as what was saved: another writer mixed in.
#define ERROR_WRITE_FAULT 29L
#define ERROR_GEN_FAILURE 31L
// A save's other causes of a file in use, each of its own: another program's lock on it.
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
// An upload through a bridge did not read back as what was sent.
#define ERROR_NET_WRITE_FAULT 88L
#define ERROR_DISK_FULL 112L
// Files kept coming under the name while a save began anew.
#define ERROR_BUSY 170L
// Not a regular file (a folder, a device, a FIFO) where a file's content must go.
#define ERROR_BAD_FILE_TYPE 222L
#define ERROR_OPERATION_ABORTED 995L
// Another program moved the file away while it was written in place, and it could not be
// given its old content back.
#define ERROR_FILE_INVALID 1006L

DWORD GetLastError();
void SetLastError(DWORD nError);

// The Windows code closest in meaning to an errno value.
DWORD ErrnoToWinError(int nErrno);
// Sets the last error from errno (or the given value); returns FALSE so that a failing
// call can end with "return FailWithErrno();".
BOOL FailWithErrno(int nErrno);
BOOL FailWithErrno();
BOOL FailWith(DWORD nError);

// The words for the thread's last failure (as FormatMessage gives them), without a final
// stop: the system's errno text when an errno set it, else our text for the code ("Error n"
// for a code we never set). Empty after a success.
CString GetLastErrorText();
