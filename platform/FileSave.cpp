#include "platform/FileSave.h"

#include "platform/CString.h"
#include "platform/FileOps.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/Path.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Temporary names tried beside the target (".tmp", ".tmp1" ...) before a save gives up.
const int kTempNameTries = 100;

BOOL FailWithFileType(const struct stat& xStat) {
    return S_ISDIR(xStat.st_mode) ? FailWithErrno(EISDIR) : FailWith(ERROR_BAD_FILE_TYPE);
}

// Writes all of szData from the file's start; *pnWritten counts what reached it.
BOOL WriteAll(int hFd, const std::string& szData, size_t* pnWritten) {
    *pnWritten = 0;
    while (*pnWritten < szData.size()) {
        ssize_t n = pwrite(hFd, szData.data() + *pnWritten, szData.size() - *pnWritten, static_cast<off_t>(*pnWritten));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return FailWithErrno(n < 0 ? errno : ENOSPC);
        *pnWritten += static_cast<size_t>(n);
    }
    return TRUE;
}

// Whether the folder of szPath is there, so that a new file could be made in it; errno tells
// why not.
BOOL FolderExists(const std::string& szPath) {
    const size_t nSep = szPath.rfind('/');
    const std::string szDir =
        nSep == std::string::npos ? std::string(".") : (nSep == 0 ? std::string("/") : szPath.substr(0, nSep));
    struct stat xStat;
    if (stat(szDir.c_str(), &xStat) != 0) return FALSE;
    if (S_ISDIR(xStat.st_mode)) return TRUE;
    errno = ENOTDIR;
    return FALSE;
}

// Whether the open file has an access list beyond its mode bits (users or groups of its own).
BOOL HasAccessList(int hFd) { return fgetxattr(hFd, "system.posix_acl_access", nullptr, 0) > 0; }

class CFileSave : public CHandleObject {
public:
    CFileSave(std::string szTarget, int hOld) : m_szTarget(std::move(szTarget)), m_hOld(hOld) {}
    ~CFileSave() override {
        if (m_hOld >= 0) close(m_hOld);
    }

    BOOL Write(const void* pBuffer, DWORD nToWrite, DWORD* pnWritten) override {
        *pnWritten = 0;
        try {
            m_szData.append(static_cast<const char*>(pBuffer), nToWrite);
        } catch (const std::bad_alloc&) {
            return FailWith(ERROR_NOT_ENOUGH_MEMORY);
        } catch (const std::length_error&) {
            return FailWith(ERROR_NOT_ENOUGH_MEMORY);
        }
        *pnWritten = nToWrite;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    BOOL Commit(BOOL* pbIncomplete) {
        *pbIncomplete = FALSE;
        struct stat xOld = {};
        if (m_hOld >= 0) {
            if (fstat(m_hOld, &xOld) != 0) return FailWithErrno();
            // Every other name of the file would keep the old content after a rename, and an
            // access list would not come along to a new file.
            if (xOld.st_nlink > 1 || HasAccessList(m_hOld)) return WriteInPlace(xOld, pbIncomplete);
        }
        std::string szTemp;
        int hTemp = CreateTemp(&szTemp);
        if (hTemp < 0) {
            // A folder that takes no new file may still hold a file its user may write: in
            // place is the only way left to save it. Any other reason (a full disk, a quota,
            // a name too long) would make writing in place lose the old file.
            const int nErrno = errno;
            if (m_hOld >= 0 && (nErrno == EACCES || nErrno == EPERM)) return WriteInPlace(xOld, pbIncomplete);
            return FailWithErrno(nErrno);
        }
        EAccess eAccess = m_hOld >= 0 ? GiveAccess(hTemp, xOld) : EAccess::Given;
        if (eAccess != EAccess::Given) {
            const int nErrno = errno;
            close(hTemp);
            unlink(szTemp.c_str());
            if (eAccess == EAccess::OwnerRefused) return WriteInPlace(xOld, pbIncomplete);
            return FailWithErrno(nErrno);
        }
        size_t nWritten = 0;
        BOOL bOk = WriteAll(hTemp, m_szData, &nWritten);
        if (bOk && fsync(hTemp) != 0) bOk = FailWithErrno();
        // Some file systems report a failed write only when the file is closed.
        if (close(hTemp) != 0 && bOk) bOk = FailWithErrno();
        // Through to the storage: the rename is an entry of the folder, which must get there too.
        if (bOk) {
            bOk = MoveFileExW(PathFromNative(szTemp), PathFromNative(m_szTarget),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }
        if (!bOk) unlink(szTemp.c_str());
        return bOk;
    }

private:
    enum class EAccess { Given, OwnerRefused, Failed };

    // A new file beside the target that nobody else has opened; its name to *pszTemp. Only its
    // owner may read it until it has the old file's rights.
    int CreateTemp(std::string* pszTemp) const {
        const mode_t nMode = m_hOld >= 0 ? 0600 : 0666;
        for (int i = 0; i < kTempNameTries; ++i) {
            std::string szTemp = m_szTarget + ".tmp";
            if (i > 0) szTemp += std::to_string(i);
            int hTemp = open(szTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, nMode);
            if (hTemp >= 0) {
                *pszTemp = szTemp;
                return hTemp;
            }
            if (errno != EEXIST) return -1;
        }
        errno = EEXIST;
        return -1;
    }

    // Gives the new file the old one's owner, group and mode, on its descriptor.
    static EAccess GiveAccess(int hTemp, const struct stat& xOld) {
        struct stat xNew;
        if (fstat(hTemp, &xNew) != 0) return EAccess::Failed;
        if (xNew.st_uid != xOld.st_uid || xNew.st_gid != xOld.st_gid) {
            const uid_t nUid = xNew.st_uid != xOld.st_uid ? xOld.st_uid : static_cast<uid_t>(-1);
            const gid_t nGid = xNew.st_gid != xOld.st_gid ? xOld.st_gid : static_cast<gid_t>(-1);
            if (fchown(hTemp, nUid, nGid) != 0) return EAccess::OwnerRefused;
        }
        // After the owner: a change of owner clears the set-id bits.
        return fchmod(hTemp, xOld.st_mode & 07777) == 0 ? EAccess::Given : EAccess::Failed;
    }

    // Writes the old file itself, through the descriptor opened at the start, so that owner,
    // group, mode and every name stay.
    BOOL WriteInPlace(const struct stat& xOld, BOOL* pbIncomplete) {
        const off_t nLength = static_cast<off_t>(m_szData.size());
        // Room first, so that a full disk or a quota is found before one byte changes. Without
        // the size: a failure later must not leave the file longer. A file system that cannot
        // reserve gets the writes alone.
        if (nLength > 0) {
            int nResult;
            while ((nResult = fallocate(m_hOld, FALLOC_FL_KEEP_SIZE, 0, nLength)) != 0 && errno == EINTR) {
            }
            if (nResult != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return FailWithErrno();
        }
        size_t nWritten = 0;
        BOOL bOk = WriteAll(m_hOld, m_szData, &nWritten);
        BOOL bChanged = nWritten > 0;
        if (bOk && xOld.st_size != nLength) {
            if (ftruncate(m_hOld, nLength) == 0) {
                bChanged = TRUE;
            } else {
                bOk = FailWithErrno();
            }
        }
        if (bOk && fsync(m_hOld) != 0) bOk = FailWithErrno();
        if (!bOk) {
            *pbIncomplete = bChanged;
            return FALSE;
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    std::string m_szTarget;
    // The old file, opened for writing once at the start; -1 when there is none.
    int m_hOld;
    std::string m_szData;
};

}  // namespace

HANDLE BeginFileSave(LPCWSTR szPath) {
    if (szPath == nullptr || szPath[0] == 0) {
        FailWith(szPath == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    CString szTarget;
    if (!ResolveLinkTarget(szPath, &szTarget)) return INVALID_HANDLE_VALUE;
    std::string szNative = PathToNative(szTarget);
    // A FIFO would hold the open until a reader came, and a device is no file to save into:
    // look first, and check again what was opened.
    struct stat xStat = {};
    if (stat(szNative.c_str(), &xStat) == 0 && !S_ISREG(xStat.st_mode)) {
        FailWithFileType(xStat);
        return INVALID_HANDLE_VALUE;
    }
    // Opening for writing is the one true test of whether this user may write the file. No
    // truncation: nothing changes before the commit. No link swapped in meanwhile is followed.
    int hOld = open(szNative.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (hOld < 0 && (errno != ENOENT || !FolderExists(szNative))) {
        FailWithErrno();
        return INVALID_HANDLE_VALUE;
    }
    if (hOld >= 0) {
        const BOOL bRegular =
            fstat(hOld, &xStat) == 0 ? S_ISREG(xStat.st_mode) || FailWithFileType(xStat) : FailWithErrno();
        if (!bRegular) {
            close(hOld);
            return INVALID_HANDLE_VALUE;
        }
    }
    std::shared_ptr<CFileSave> pSave;
    try {
        pSave = std::make_shared<CFileSave>(std::move(szNative), hOld);
    } catch (const std::bad_alloc&) {
        if (hOld >= 0) close(hOld);
        FailWith(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(pSave);
}

BOOL CommitFileSave(HANDLE hSave, BOOL* pbIncomplete) {
    BOOL bIncomplete = FALSE;
    if (pbIncomplete != nullptr) *pbIncomplete = FALSE;
    std::shared_ptr<CFileSave> pSave = FindHandleOf<CFileSave>(hSave);
    if (pSave == nullptr) return FALSE;
    // Out of the table first: the object lives on for the commit, and the handle is gone
    // however the commit ends.
    CloseHandle(hSave);
    BOOL bOk = pSave->Commit(&bIncomplete);
    if (pbIncomplete != nullptr) *pbIncomplete = bIncomplete;
    return bOk;
}
