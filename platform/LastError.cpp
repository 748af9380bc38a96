#include "platform/LastError.h"

#include <cerrno>

namespace {
thread_local DWORD g_nLastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return g_nLastError; }

void SetLastError(DWORD nError) { g_nLastError = nError; }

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

BOOL FailWithErrno(int nErrno) { return FailWith(ErrnoToWinError(nErrno)); }

BOOL FailWithErrno() { return FailWithErrno(errno); }

BOOL FailWith(DWORD nError) {
    SetLastError(nError);
    return FALSE;
}
