#pragma once
// The thread's last error, as the program reads it after a failed platform call, and the
// Windows codes our platform calls report.

#include "platform/CString.h"
#include "platform/Types.h"

#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_GEN_FAILURE 31L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_DISK_FULL 112L
#define ERROR_OPERATION_ABORTED 995L

DWORD GetLastError();
void SetLastError(DWORD nError);

// The Windows code closest in meaning to an errno value.
DWORD ErrnoToWinError(int nErrno);
// Sets the last error from errno (or the given value); returns FALSE so that a failing
// call can end with "return FailWithErrno();".
BOOL FailWithErrno(int nErrno);
BOOL FailWithErrno();
BOOL FailWith(DWORD nError);

// The system's own words for the thread's last failure (as FormatMessage gives them), without
// a final stop: the errno text when an errno set it, else the text of the errno closest to
// the code. Empty after a success.
CString GetLastErrorText();
