#include "platform/FileSave.h"

#include "platform/CString.h"
#include "platform/FileOps.h"
#include "platform/FileSaveInPlace.h"
#include "platform/FileSaveNew.h"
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

BOOL FailWithFileType(const struct stat& xStat) {
    return S_ISDIR(xStat.st_mode) ? FailWithErrno(EISDIR) : FailWith(ERROR_BAD_FILE_TYPE);
}

// Whether the open file has an access list beyond its mode bits (users or groups of its own).
BOOL HasAccessList(int hFd) { return fgetxattr(hFd, "system.posix_acl_access", nullptr, 0) > 0; }

// Whether the folder lets files in but none out (append-only): a new file there could never
// replace the old one, nor be removed again.
BOOL IsAppendOnly(int hDir) {
    struct statx xStat;
    if (statx(hDir, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &xStat) != 0) return FALSE;
    return (xStat.stx_attributes_mask & xStat.stx_attributes & STATX_ATTR_APPEND) != 0;
}

class CFileSave : public CHandleObject {
public:
    // hDir is the target's folder, hOld the target itself (-1 when there is none), both open.
    CFileSave(int hDir, std::string szName, int hOld, BOOL bReadable)
        : m_hDir(hDir), m_szName(std::move(szName)), m_hOld(hOld), m_bReadable(bReadable) {}
    ~CFileSave() override {
        if (m_hOld >= 0) close(m_hOld);
        close(m_hDir);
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
        if (m_hOld >= 0) {
            struct stat xOld = {};
            if (fstat(m_hOld, &xOld) != 0) return FailWithErrno();
            // Every other name of the file would keep the old content after a rename, and an
            // access list would not come along to a new file.
            if (xOld.st_nlink > 1 || HasAccessList(m_hOld) || IsAppendOnly(m_hDir)) return WriteInPlace(pbIncomplete);
        }
        switch (SaveAsNewFile(m_hDir, m_szName, m_hOld, m_szData)) {
            case ENewFileSave::Saved:
                return TRUE;
            case ENewFileSave::InPlace:
                return WriteInPlace(pbIncomplete);
            case ENewFileSave::Failed:
                break;
        }
        return FALSE;
    }

private:
    // The old file itself, through the descriptor opened at the start, so that owner, group,
    // mode, attributes and every name stay.
    BOOL WriteInPlace(BOOL* pbIncomplete) { return WriteFileInPlace(m_hOld, m_bReadable, m_szData, pbIncomplete); }

    int m_hDir;
    // The target's name in its folder.
    std::string m_szName;
    // The old file, opened for writing (and reading, where its user may) once at the start.
    int m_hOld;
    BOOL m_bReadable;
    std::string m_szData;
};

// Opens the folder of szPath, only as a place to make and rename files in; its name in it to
// *pszName.
int OpenFolderOf(const std::string& szPath, std::string* pszName) {
    const size_t nSep = szPath.rfind('/');
    *pszName = nSep == std::string::npos ? szPath : szPath.substr(nSep + 1);
    const std::string szDir =
        nSep == std::string::npos ? std::string(".") : (nSep == 0 ? std::string("/") : szPath.substr(0, nSep));
    return open(szDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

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
    std::string szName;
    const int hDir = OpenFolderOf(szNative, &szName);
    if (hDir < 0) {
        FailWithErrno();
        return INVALID_HANDLE_VALUE;
    }
    // Opening for writing is the one true test of whether this user may write the file; for
    // reading too where allowed, so that a save in place can put the old content back. No
    // truncation: nothing changes before the commit. No link swapped in meanwhile is followed.
    const int nFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    BOOL bReadable = TRUE;
    int hOld = openat(hDir, szName.c_str(), O_RDWR | nFlags);
    if (hOld < 0 && errno == EACCES) {
        bReadable = FALSE;
        hOld = openat(hDir, szName.c_str(), O_WRONLY | nFlags);
    }
    if (hOld < 0 && errno != ENOENT) {
        FailWithErrno();
        close(hDir);
        return INVALID_HANDLE_VALUE;
    }
    if (hOld >= 0) {
        const BOOL bRegular =
            fstat(hOld, &xStat) == 0 ? S_ISREG(xStat.st_mode) || FailWithFileType(xStat) : FailWithErrno();
        if (!bRegular) {
            close(hOld);
            close(hDir);
            return INVALID_HANDLE_VALUE;
        }
    }
    std::shared_ptr<CFileSave> pSave;
    try {
        pSave = std::make_shared<CFileSave>(hDir, std::move(szName), hOld, bReadable);
    } catch (const std::bad_alloc&) {
        if (hOld >= 0) close(hOld);
        close(hDir);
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
