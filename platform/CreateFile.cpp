/*
 * Opens names for the Windows-style file calls. CreateFileW sends port names and terminal
 * character devices to CCommPort through OpenPort, refuses other device-namespace names, and opens
 * everything else through OpenPlainFile. CreateRegularFileW sends every name it accepts through
 * OpenPlainFile in its regular-only mode. OpenPlainFile turns access and disposition into open
 * flags and wraps the descriptor in a CFileHandle, which is registered in the handle table through
 * RegisterHandle. The handle's Read, Write, Flush and Seek map descriptor errors to the last error
 * through FailWithErrno and set ERROR_SUCCESS on success.
 */
#include "platform/CreateFile.h"

#include "platform/Comm.h"
#include "platform/CommPort.h"
#include "platform/FileOpen.h"
#include "platform/FileStatusNative.h"
#include "platform/LastError.h"
#include "platform/Path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor belongs to the object and is closed in its destructor, so nothing else may close
// it.
class CFileHandle : public CHandleObject {
public:
    explicit CFileHandle(int nFd) : m_nFd(nFd) {}
    ~CFileHandle() override { close(m_nFd); }

    BOOL Read(void* pBuffer, DWORD nToRead, DWORD* pnRead) override {
        *pnRead = 0;
        // Loops until all nToRead bytes arrive or the file ends; a read of 0 bytes ends the loop
        // with TRUE and a short *pnRead, so end of file is a success with fewer bytes.
        while (*pnRead < nToRead) {
            ssize_t n = read(m_nFd, static_cast<BYTE*>(pBuffer) + *pnRead, nToRead - *pnRead);
            // An interrupted call is retried without counting anything.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return FailWithErrno();
            }
            if (n == 0) {
                break;
            }
            *pnRead += static_cast<DWORD>(n);
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    BOOL Write(const void* pBuffer, DWORD nToWrite, DWORD* pnWritten) override {
        *pnWritten = 0;
        while (*pnWritten < nToWrite) {
            ssize_t n = write(m_nFd, static_cast<const BYTE*>(pBuffer) + *pnWritten, nToWrite - *pnWritten);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A write that takes no bytes would loop forever, so it fails as ENOSPC; *pnWritten
            // keeps what went out before the failure.
            if (n <= 0) {
                return FailWithErrno(n < 0 ? errno : ENOSPC);
            }
            *pnWritten += static_cast<DWORD>(n);
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    BOOL Flush() override {
        // Devices and pipes have nothing to put on storage.
        if (fdatasync(m_nFd) != 0 && errno != EINVAL && errno != EROFS) {
            return FailWithErrno();
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    BOOL Seek(LONGLONG nDistance, DWORD nMethod, LONGLONG* pnNew) override {
        // Any method other than FILE_BEGIN or FILE_CURRENT is taken as FILE_END.
        int nWhence = nMethod == FILE_BEGIN ? SEEK_SET : (nMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END);
        off_t nNew = lseek(m_nFd, static_cast<off_t>(nDistance), nWhence);
        if (nNew < 0) {
            return FailWithErrno();
        }
        *pnNew = static_cast<LONGLONG>(nNew);
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

private:
    int m_nFd;
};

HANDLE OpenPlainFile(const std::string& szPath, DWORD nAccess, DWORD nDisposition, BOOL bRegularOnly) {
    int nFlags = O_CLOEXEC | O_NOCTTY;
    BOOL bRead = (nAccess & GENERIC_READ) != 0;
    BOOL bWrite = (nAccess & GENERIC_WRITE) != 0;
    // Neither access bit set opens read-only; both bits open for reading and writing.
    nFlags |= bRead && bWrite ? O_RDWR : (bWrite ? O_WRONLY : O_RDONLY);
    switch (nDisposition) {
        case CREATE_NEW:
            nFlags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            nFlags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            nFlags |= O_CREAT;
            break;
        // Truncating needs write access, so without GENERIC_WRITE this fails before anything is
        // touched.
        case TRUNCATE_EXISTING:
            if (!bWrite) {
                FailWith(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            nFlags |= O_TRUNC;
            break;
        default:
            FailWith(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    struct stat xStat;
    // The name is looked at before the open: bExisted later decides ERROR_ALREADY_EXISTS, and the
    // file type decides the refusals below.
    BOOL bExisted = stat(szPath.c_str(), &xStat) == 0;
    if (bExisted && S_ISDIR(xStat.st_mode)) {
        // ERROR_ACCESS_DENIED as the caller expects, with the words of the real cause.
        FailWithErrno(EISDIR);
        return INVALID_HANDLE_VALUE;
    }
    // Where only a regular file will do: a FIFO must not hold the open until its other end
    // comes, nor a device be opened at all, and nothing is emptied before what was opened is
    // known.
    BOOL bTruncate = (nFlags & O_TRUNC) != 0;
    if (bRegularOnly) {
        if (bExisted && !S_ISREG(xStat.st_mode)) {
            FailWithFileType(xStat);
            return INVALID_HANDLE_VALUE;
        }
        // O_TRUNC is held back here and done by ftruncate only after fstat shows a regular file;
        // bTruncate remembers that it was asked for.
        nFlags &= ~O_TRUNC;
    }
    // Such an open waits for nothing but a lease's break (a file server's, say).
    int nFd =
        bRegularOnly ? OpenNonBlockingAt(AT_FDCWD, szPath.c_str(), nFlags, 0666) : open(szPath.c_str(), nFlags, 0666);
    if (nFd < 0) {
        FailWithErrno();
        return INVALID_HANDLE_VALUE;
    }
    if (bRegularOnly) {
        // What was opened, since the name may have been replaced after it was looked at.
        int nErrno = 0;
        // Every failure after the open closes the descriptor before reporting, so no descriptor
        // outlives a failed call.
        if (fstat(nFd, &xStat) != 0) {
            nErrno = errno;
        } else if (!S_ISREG(xStat.st_mode)) {
            close(nFd);
            FailWithFileType(xStat);
            return INVALID_HANDLE_VALUE;
        } else if (bTruncate && ftruncate(nFd, 0) != 0) {
            nErrno = errno;
        }
        if (nErrno != 0) {
            close(nFd);
            FailWithErrno(nErrno);
            return INVALID_HANDLE_VALUE;
        }
    }
    HANDLE hFile = RegisterHandle(std::make_shared<CFileHandle>(nFd));
    // Only the two dispositions that succeed on an existing file report ERROR_ALREADY_EXISTS;
    // CREATE_NEW on an existing file already failed through O_EXCL, and OPEN_EXISTING or
    // TRUNCATE_EXISTING report ERROR_SUCCESS.
    BOOL bSays = bExisted && (nDisposition == CREATE_ALWAYS || nDisposition == OPEN_ALWAYS);
    SetLastError(bSays ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return hFile;
}

HANDLE OpenPort(const std::string& szPath, DWORD nDisposition, DWORD nFlags, BOOL bOnlyTerminal) {
    // Ports open only as existing, non-overlapped handles; on a null port no error is set here.
    if (nDisposition != OPEN_EXISTING || (nFlags & FILE_FLAG_OVERLAPPED) != 0) {
        FailWith(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<CCommPort> pPort = CCommPort::Open(szPath, bOnlyTerminal);
    if (pPort == nullptr) {
        return INVALID_HANDLE_VALUE;
    }
    return RegisterHandle(std::move(pPort));
}

}  // namespace

HANDLE CreateFileW(LPCWSTR szName, DWORD nAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD nDisposition, DWORD nFlags,
                   HANDLE) {
    // A null name is a bad parameter, an empty one a path that is not found.
    if (szName == nullptr || szName[0] == 0) {
        FailWith(szName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string szPath;
    // Port names are tested before the device-namespace prefix, so a port name written in that
    // namespace still opens as a port.
    if (IsCommPortName(szName, nullptr)) {
        GetCommDevicePath(szName, &szPath);
        return OpenPort(szPath, nDisposition, nFlags, TRUE);
    }
    if (std::u16string_view(szName).substr(0, 4) == u"\\\\.\\") {
        // The device namespace holds nothing else we know.
        FailWith(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    szPath = PathToNative(szName);
    struct stat xStat;
    if (stat(szPath.c_str(), &xStat) == 0 && S_ISCHR(xStat.st_mode)) {
        HANDLE hPort = OpenPort(szPath, OPEN_EXISTING, nFlags, FALSE);
        // A null port with the last error still ERROR_SUCCESS counts as not a port and falls
        // through to the plain open; a port, or any failure that set an error, is returned as it
        // is.
        if (hPort != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SUCCESS) {
            return hPort;
        }
        // A character device that is no terminal (/dev/null, ...) opens as a file.
    }
    return OpenPlainFile(szPath, nAccess, nDisposition, FALSE);
}

// Share mode, security, flags and template are ignored, and unlike CreateFileW no name ever
// reaches the port code.
HANDLE CreateRegularFileW(LPCWSTR szName, DWORD nAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD nDisposition, DWORD,
                          HANDLE) {
    if (szName == nullptr || szName[0] == 0) {
        FailWith(szName == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A port name, or any name of the device namespace, names a device.
    if (IsCommPortName(szName, nullptr) || std::u16string_view(szName).substr(0, 4) == u"\\\\.\\") {
        FailWith(ERROR_BAD_FILE_TYPE);
        return INVALID_HANDLE_VALUE;
    }
    return OpenPlainFile(PathToNative(szName), nAccess, nDisposition, TRUE);
}
