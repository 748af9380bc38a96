#include "platform/FileSave.h"

#include "platform/CString.h"
#include "platform/FileOpen.h"
#include "platform/FileOps.h"
#include "platform/FileSaveAccess.h"
#include "platform/FileSaveInPlace.h"
#include "platform/FileSaveLeftovers.h"
#include "platform/FileSaveNew.h"
#include "platform/FileStatusNative.h"
#include "platform/FileSystemKind.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/Path.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many times a commit starts over when another program keeps putting files of its own
// under the name while the old file is saved.
const int kCommitTries = 5;

// No link swapped in meanwhile is followed (and OpenNonBlockingAt waits on no FIFO).
const int kOpenFlags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

enum class EOldFile {
    // Nothing has the name.
    Missing,
    // A regular file its user may write.
    Opened,
    // The name led to another file while it was judged: the save starts over against it.
    Replaced,
    // The last error says why.
    Failed,
};

// The file the name leads to at the commit, judged before it is opened, and then opened once:
// for writing too where it will be written in place or where nothing else settles whether its
// user may write it, else for reading only (on overlayfs an open for writing alone copies it up
// from its lower layer, and it would break another program's read lease). So a lease that
// holds the open back is waited for once.
class COldFile {
public:
    explicit COldFile(CLeaseDeadline* pDeadline) : m_pDeadline(pDeadline) {}
    ~COldFile() {
        if (m_hWrite >= 0 && m_hWrite != m_hFile) close(m_hWrite);
        if (m_hFile >= 0) close(m_hFile);
    }
    COldFile(const COldFile&) = delete;
    COldFile& operator=(const COldFile&) = delete;

    // bAppendOnly: the folder lets no file out, so the file will be written in place.
    EOldFile Open(int hDir, const std::string& szName, BOOL bAppendOnly) {
        // Judged by a descriptor that opens nothing: no lease is asked for, nothing copied up.
        const int hPath = openat(hDir, szName.c_str(), O_PATH | kOpenFlags);
        if (hPath < 0) return errno == ENOENT ? EOldFile::Missing : Failed();
        struct stat xPath = {};
        bool bJudged = fstat(hPath, &xPath) == 0 || FailWithErrno();
        bJudged = bJudged && (S_ISREG(xPath.st_mode) || FailWithFileType(xPath));
        // Its user may have lost the right to write it since the start: then it is not saved
        // over, by a rename either.
        const EMayWrite eMay = bJudged ? MayWrite(hPath, hDir, szName) : EMayWrite::No;
        // Every other name of the file would keep the old content after a rename, an access
        // list would not come along to a new file, and a folder that lets no file out, or
        // takes none in from this user, leaves only the old file itself to be written.
        const bool bNoNewFile = bAppendOnly || xPath.st_nlink > 1 || MayChangeFolder(hDir) == EMayWrite::No;
        m_bInPlace = bJudged && (bNoNewFile || KeepsItsAccessList(hPath));
        close(hPath);
        if (eMay == EMayWrite::No) return EOldFile::Failed;

        if (m_bInPlace) {
            m_hFile = m_hWrite = OpenAs(hDir, szName, O_RDWR);
        } else {
            m_hFile = OpenAs(hDir, szName, O_RDONLY);
        }
        // A file its user may write but not read: then its old content cannot be kept.
        if (m_hFile < 0 && errno == EACCES) {
            m_bReadable = FALSE;
            m_hFile = m_hWrite = OpenAs(hDir, szName, O_WRONLY);
        }
        // Gone meanwhile: whatever comes under the name next is the file to save to.
        if (m_hFile < 0) return errno == ENOENT ? EOldFile::Replaced : Failed();
        if (fstat(m_hFile, &m_xStat) != 0) return Failed();
        if (m_xStat.st_dev != xPath.st_dev || m_xStat.st_ino != xPath.st_ino) return EOldFile::Replaced;
        // Asked again of the open file: without /proc an O_PATH descriptor gets no answer.
        m_bInPlace = bNoNewFile || KeepsItsAccessList(m_hFile);
        // Where the kernel could not tell whether its user may write it, the file itself
        // settles it: by the open for writing just made, else by one of its own.
        if (eMay == EMayWrite::Unknown) {
            switch (LookAt(m_hFile, hDir, szName, m_pDeadline)) {
                case ELook::Same:
                    break;
                case ELook::Replaced:
                    return EOldFile::Replaced;
                case ELook::NotWritable:
                    return EOldFile::Failed;
            }
        }
        return EOldFile::Opened;
    }

    // The same file opened for writing too, to be written in place; -1 with the last error
    // set, or with *pbReplaced TRUE where the name leads to another file by now. An open that
    // was not foreseen (a new file turned out impossible) waits for a lease again.
    int OpenForWriting(int hDir, const std::string& szName, BOOL* pbReplaced) {
        *pbReplaced = FALSE;
        if (m_hWrite >= 0) return m_hWrite;
        m_hWrite = OpenNonBlockingAt(hDir, szName.c_str(), O_RDWR | kOpenFlags);
        struct stat xStat;
        if (m_hWrite >= 0 && fstat(m_hWrite, &xStat) == 0) {
            *pbReplaced = xStat.st_dev != m_xStat.st_dev || xStat.st_ino != m_xStat.st_ino;
            return *pbReplaced ? -1 : m_hWrite;
        }
        if (errno == ENOENT) {
            *pbReplaced = TRUE;
        } else {
            FailWithErrno();
        }
        return -1;
    }

    int Descriptor() const { return m_hFile; }
    BOOL IsReadable() const { return m_bReadable; }
    bool IsInPlace() const { return m_bInPlace; }

private:
    int OpenAs(int hDir, const std::string& szName, int nAccess) {
        return OpenNonBlockingAt(hDir, szName.c_str(), nAccess | kOpenFlags, 0, m_pDeadline);
    }
    // Whether only the file itself can keep its access list: it has one, or the question got
    // no answer on a file system where every file may have one. Elsewhere a new file that
    // gets the same answer has nothing of the kind to keep (the new file's part).
    static bool KeepsItsAccessList(int hFile) {
        const EAccessList eList = AccessListOf(hFile);
        return eList == EAccessList::Some || (eList == EAccessList::Unknown && KeepsAccessListsAndAttributes(hFile));
    }
    static EOldFile Failed() {
        FailWithErrno();
        return EOldFile::Failed;
    }

    CLeaseDeadline* m_pDeadline;
    int m_hFile = -1;
    int m_hWrite = -1;
    BOOL m_bReadable = TRUE;
    bool m_bInPlace = false;
    struct stat m_xStat = {};
};

class CFileSave : public CHandleObject {
public:
    // hDir is the target's folder, open; bExisted says whether the target existed at the start.
    CFileSave(int hDir, std::string szName, BOOL bExisted)
        : m_hDir(hDir), m_szName(std::move(szName)), m_bExisted(bExisted) {}
    ~CFileSave() override { close(m_hDir); }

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

    // Every way a save can go. Against what the name leads to now, as a new save of it would.
    BOOL Commit(BOOL* pbIncomplete) {
        *pbIncomplete = FALSE;
        // What killed saves left first (never the file saved, whatever its name): a second
        // name of this very file among it would otherwise have it written in place.
        RemoveSaveLeftovers(m_hDir, m_szName);
        CLeaseDeadline xLeaseWait;
        for (int nTry = 0; nTry < kCommitTries; ++nTry) {
            COldFile xOld(&xLeaseWait);
            const BOOL bAppendOnly = IsAppendOnly(m_hDir);
            switch (xOld.Open(m_hDir, m_szName, bAppendOnly)) {
                case EOldFile::Missing:
                    // A new file, which never replaces one that appears meanwhile.
                    return SaveAsNewFile(m_hDir, m_szName, -1, m_szData, bAppendOnly, &xLeaseWait) ==
                           ENewFileSave::Saved;
                case EOldFile::Replaced:
                    continue;
                case EOldFile::Failed:
                    return FALSE;
                case EOldFile::Opened:
                    break;
            }
            // The user chose a name that nothing had; somebody else's file has it now.
            if (!m_bExisted) return FailWithErrno(EEXIST);
            if (!xOld.IsInPlace()) {
                switch (SaveAsNewFile(m_hDir, m_szName, xOld.Descriptor(), m_szData, FALSE, &xLeaseWait)) {
                    case ENewFileSave::Saved:
                        return TRUE;
                    // Another program put a file of its own under the name after it was judged,
                    // and has it back untouched: that one is then the file to save to.
                    case ENewFileSave::Replaced:
                        continue;
                    // A folder that takes no new file may still hold a file its user may write,
                    // a new file that cannot be what the old one is would change it, and one that
                    // cannot take its place leaves only the old file itself to be written. Any
                    // other reason (a full disk, a quota) would make writing in place lose it.
                    case ENewFileSave::CreateDenied:
                    case ENewFileSave::AccessNotGiven:
                    case ENewFileSave::ReplaceDenied:
                        break;
                    case ENewFileSave::Failed:
                        return FALSE;
                }
            }
            // Another program may put a file of its own under the name meanwhile: that one is
            // then the file to save to.
            BOOL bReplaced = FALSE;
            const int hWrite = xOld.OpenForWriting(m_hDir, m_szName, &bReplaced);
            if (hWrite < 0 && !bReplaced) return FALSE;
            if (hWrite >= 0) {
                switch (WriteFileInPlace(m_hDir, m_szName, hWrite, xOld.IsReadable(), m_szData, pbIncomplete)) {
                    case EInPlaceSave::Written:
                        return TRUE;
                    case EInPlaceSave::Failed:
                        return FALSE;
                    case EInPlaceSave::Replaced:
                        break;
                }
            }
        }
        return FailWith(ERROR_SHARING_VIOLATION);
    }

private:
    int m_hDir;
    // The target's name in its folder.
    std::string m_szName;
    BOOL m_bExisted;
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
    std::string szName;
    const int hDir = OpenFolderOf(szNative, &szName);
    if (hDir < 0) {
        FailWithErrno();
        return INVALID_HANDLE_VALUE;
    }
    // Nothing is opened for writing before the commit: on overlayfs that alone would copy the
    // file up from its lower layer, a lease another program holds would be broken, and file
    // watchers would see a write, even for a save that is then dropped. What the file is can
    // be told without (and without waiting on a FIFO); whether this user may write it, by the
    // kernel's answer, and where none settles it, by the commit.
    const int hOld = openat(hDir, szName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const BOOL bExisted = hOld >= 0;
    BOOL bOk = bExisted || errno == ENOENT || FailWithErrno();
    if (bExisted) {
        struct stat xStat;
        bOk = fstat(hOld, &xStat) != 0 ? FailWithErrno() : S_ISREG(xStat.st_mode) || FailWithFileType(xStat);
        bOk = bOk && MayWrite(hOld, hDir, szName) != EMayWrite::No;
        close(hOld);
    }
    std::shared_ptr<CFileSave> pSave;
    if (bOk) {
        try {
            pSave = std::make_shared<CFileSave>(hDir, std::move(szName), bExisted);
        } catch (const std::bad_alloc&) {
            bOk = FailWith(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    if (!bOk) {
        close(hDir);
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
