#include "platform/LastError.h"

#include "platform/Utf8.h"

#include <cerrno>
#include <cstring>

namespace {
thread_local DWORD g_nLastError = ERROR_SUCCESS;
// The errno behind the last error, 0 when a code was set directly: the code alone is coarser
// (a read-only file system and a refused permission are both ERROR_ACCESS_DENIED).
thread_local int g_nLastErrno = 0;

int WinErrorToErrno(DWORD nError) {
    switch (nError) {
        case ERROR_FILE_NOT_FOUND:
            return ENOENT;
        case ERROR_PATH_NOT_FOUND:
            return ENOTDIR;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_NOT_SUPPORTED:
            return EOPNOTSUPP;
        case ERROR_NOT_ENOUGH_MEMORY:
            return ENOMEM;
        case ERROR_DISK_FULL:
            return ENOSPC;
        case ERROR_TIMEOUT:
            return ETIMEDOUT;
        default:
            return 0;
    }
}

}  // namespace

DWORD GetLastError() { return g_nLastError; }

void SetLastError(DWORD nError) {
    g_nLastError = nError;
    g_nLastErrno = 0;
}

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
        default:
            return ERROR_GEN_FAILURE;
    }
}

BOOL FailWithErrno(int nErrno) {
    FailWith(ErrnoToWinError(nErrno));
    g_nLastErrno = nErrno;
    return FALSE;
}

BOOL FailWithErrno() { return FailWithErrno(errno); }

BOOL FailWith(DWORD nError) {
    SetLastError(nError);
    return FALSE;
}

CString GetLastErrorText() {
    if (g_nLastError == ERROR_SUCCESS) return CString();
    const int nErrno = g_nLastErrno != 0 ? g_nLastErrno : WinErrorToErrno(g_nLastError);
    CString szText;
    if (nErrno == 0) {
        szText.Format(u"Error %u", static_cast<unsigned>(g_nLastError));
        return szText;
    }
    char szBuffer[256];
    // The GNU form: the text may be a static one rather than the buffer.
    const char* szMessage = strerror_r(nErrno, szBuffer, sizeof(szBuffer));
    return CString(Utf8ToUtf16(szMessage));
}
