/*
 * Holds each thread's last error code, together with the errno it came from when there was one,
 * and turns them into text. Failing calls go through FailWith or FailWithErrno, which set both
 * values and return FALSE. ErrnoToWinError folds errno values into the nearest Windows code.
 * GetLastErrorText prefers the errno's system text, then this file's table, then a numbered
 * fallback.
 */
#include "platform/LastError.h"

#include "platform/Clock.h"
#include "platform/FileFind.h"
#include "platform/Registry.h"
#include "platform/Socket.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <cstring>

namespace {
// Thread-local, so each thread keeps its own error, as on Windows; a failure in one thread never
// overwrites another's.
thread_local DWORD g_nLastError = ERROR_SUCCESS;
// The errno behind the last error, 0 when a code was set directly: the code alone is coarser
// (a read-only file system and a refused permission are both ERROR_ACCESS_DENIED).
thread_local int g_nLastErrno = 0;

// The words for a code set without an errno, each naming its own cause (the system's words
// would name another one: a missing path is no "Not a directory").
struct SErrorText {
    DWORD nCode;
    const char16_t* szText;
};
// Searched in order and the first match wins. Codes that share a meaning (ERROR_FILE_EXISTS and
// ERROR_ALREADY_EXISTS) share their words.
const SErrorText s_axErrorTexts[] = {
    {ERROR_FILE_NOT_FOUND, u"No such file or directory"},
    {ERROR_PATH_NOT_FOUND, u"No such file or directory"},
    {ERROR_ACCESS_DENIED, u"Permission denied"},
    {ERROR_INVALID_HANDLE, u"Invalid handle"},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory"},
    {ERROR_NO_MORE_FILES, u"No more files"},
    {ERROR_GEN_FAILURE, u"General failure"},
    {ERROR_SHARING_VIOLATION,
     u"File locked by another save (where no program has it open, a save that ended left the lock; mounting the "
     u"file system anew clears it)"},
    {ERROR_LOCK_VIOLATION, u"File locked by another program"},
    {ERROR_BUSY, u"File kept being replaced during the save"},
    {ERROR_WRITE_FAULT, u"File changed by another save during the save"},
    {ERROR_NET_WRITE_FAULT, u"The upload did not arrive on the server"},
    {ERROR_FILE_INVALID, u"File moved away by another program during the save"},
    {ERROR_NOT_SUPPORTED, u"Not supported"},
    {ERROR_FILE_EXISTS, u"File exists"},
    {ERROR_INVALID_PARAMETER, u"Invalid parameter"},
    {ERROR_DISK_FULL, u"No space left on device"},
    {ERROR_INSUFFICIENT_BUFFER, u"Buffer too small"},
    {ERROR_ALREADY_EXISTS, u"File exists"},
    {ERROR_BAD_FILE_TYPE, u"Not a regular file"},
    {ERROR_MORE_DATA, u"More data than the buffer holds"},
    {ERROR_NO_MORE_ITEMS, u"No more items"},
    {ERROR_OPERATION_ABORTED, u"Operation aborted"},
    {ERROR_INVALID_FLAGS, u"Invalid flags"},
    {ERROR_BADKEY, u"Invalid registry key"},
    {ERROR_CANTOPEN, u"Registry key cannot be opened"},
    {ERROR_CANTREAD, u"Registry key cannot be read"},
    {ERROR_CANTWRITE, u"Registry key cannot be written"},
    {ERROR_REGISTRY_CORRUPT, u"Registry store damaged"},
    {ERROR_KEY_DELETED, u"Registry key deleted"},
    {ERROR_PRIVILEGE_NOT_HELD, u"Privilege not held"},
    {ERROR_TIMEOUT, u"Timed out"},
    {WSAEINTR, u"Socket call interrupted"},
    {WSAEBADF, u"Bad socket"},
    {WSAEACCES, u"Permission denied"},
    {WSAEFAULT, u"Bad address"},
    {WSAEINVAL, u"Invalid argument"},
    {WSAEMFILE, u"Too many open sockets"},
    {WSAEWOULDBLOCK, u"Operation would block"},
    {WSAEINPROGRESS, u"Operation in progress"},
    {WSAEALREADY, u"Operation already in progress"},
    {WSAENOTSOCK, u"Not a socket"},
    {WSAEMSGSIZE, u"Message too long"},
    {WSAENOPROTOOPT, u"Protocol option not available"},
    {WSAEAFNOSUPPORT, u"Address family not supported"},
    {WSAEADDRINUSE, u"Address already in use"},
    {WSAEADDRNOTAVAIL, u"Address not available"},
    {WSAENETDOWN, u"Network is down"},
    {WSAENETUNREACH, u"Network is unreachable"},
    {WSAECONNABORTED, u"Connection aborted"},
    {WSAECONNRESET, u"Connection reset by peer"},
    {WSAENOBUFS, u"No buffer space available"},
    {WSAEISCONN, u"Socket is already connected"},
    {WSAENOTCONN, u"Socket is not connected"},
    {WSAETIMEDOUT, u"Connection timed out"},
    {WSAECONNREFUSED, u"Connection refused"},
    {WSAEHOSTDOWN, u"Host is down"},
    {WSAEHOSTUNREACH, u"No route to host"},
    {WSAVERNOTSUPPORTED, u"Socket library version not supported"},
    {WSANOTINITIALISED, u"Socket library not started"},
    {WSASYSCALLFAILURE, u"System call failed"},
    {WSAHOST_NOT_FOUND, u"Host not found"},
    {WSATRY_AGAIN, u"Host not found, try again"},
    {WSANO_RECOVERY, u"Name lookup failed"},
    {WSANO_DATA, u"No address for the name"},
};

}  // namespace

DWORD GetLastError() { return g_nLastError; }

// Clears the errno as well, so that text from an earlier errno never sticks to a code that was set
// directly.
void SetLastError(DWORD nError) {
    g_nLastError = nError;
    g_nLastErrno = 0;
}

// Several errno values fold into one code: ENOENT, ENXIO and ENODEV all give ERROR_FILE_NOT_FOUND.
// The errno kept beside the code still tells them apart in the text.
DWORD ErrnoToWinError(int nErrno) {
    switch (nErrno) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EROFS:
        case EISDIR:
        case EWOULDBLOCK:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENOTTY:
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        // Any errno not listed above, EIO for example, becomes ERROR_GEN_FAILURE.
        default:
            return ERROR_GEN_FAILURE;
    }
}

// The errno must be stored after FailWith, because FailWith goes through SetLastError, which
// resets it to 0.
BOOL FailWithErrno(int nErrno) {
    FailWith(ErrnoToWinError(nErrno));
    g_nLastErrno = nErrno;
    return FALSE;
}

// Reads errno at the moment of the call, so it must run before anything else that could change
// errno.
BOOL FailWithErrno() { return FailWithErrno(errno); }

BOOL FailWith(DWORD nError) {
    SetLastError(nError);
    return FALSE;
}

// For example, FailWithErrno(EROFS) leaves the code ERROR_ACCESS_DENIED, but the text comes from
// strerror_r for EROFS and so names the read-only file system.
CString GetLastErrorText() {
    if (g_nLastError == ERROR_SUCCESS) return CString();
    if (g_nLastErrno != 0) {
        char szBuffer[256];
        // The GNU form: the text may be a static one rather than the buffer.
        const char* szMessage = strerror_r(g_nLastErrno, szBuffer, sizeof(szBuffer));
        return CString(Utf8ToUtf16(szMessage));
    }
    for (const SErrorText& xText : s_axErrorTexts) {
        if (xText.nCode == g_nLastError) return CString(xText.szText);
    }
    // A code found neither by errno nor in the table, such as 1234, gives "Error 1234".
    CString szText;
    szText.Format(u"Error %u", static_cast<unsigned>(g_nLastError));
    return szText;
}
