#include "platform/FileSave.h"

#include "platform/CString.h"
#include "platform/FileOpen.h"
#include "platform/FileOps.h"
#include "platform/save/Access.h"
#include "platform/save/InPlace.h"
#include "platform/save/Leftovers.h"
#include "platform/save/Turn.h"
#include "platform/save/NewFile.h"
#include "platform/save/Upload.h"
#include "platform/FileStatusNative.h"
#include "platform/save/FileSystem.h"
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
    Found,
    // The name led to another file while it was judged: the save starts over against it.
    Replaced,
    // The last error says why.
    Failed,
};

// Why the look at the old file alone has a save write it itself rather than a new file that
// takes its place (what making a new file finds may have it do so too: Decide).
enum class EInPlace {
    // It does not: a new file takes its place.
    No,
    // The folder lets no file out (append-only): a new file could never replace it.
    AppendOnly,
    // The file has other names, which would keep the old content after a rename.
    OtherNames,
    // The folder takes no new file from this user.
    FolderClosed,
    // A new file could not carry its access list, or the list cannot be read where it may have one.
    AccessList,
    // The sticky folder's owner and the file's are other users: a rename would be denied.
    StickyFolder,
};

// The file the name leads to at the commit: first judged by a descriptor that opens nothing
// (no lease is asked for, nothing copied up from an overlay's lower layer), so that the save
// knows how it will go before it opens the file, and then opened once: for writing only where
// it is written in place (on overlayfs an open for writing alone copies it up, and it would
// break another program's read lease). So a lease that holds the open back is waited for once.
class COldFile {
public:
    explicit COldFile(CLeaseDeadline* pDeadline) : m_pDeadline(pDeadline) {}
    ~COldFile() {
        LetGo();
        if (m_hPath >= 0) close(m_hPath);
    }
    COldFile(const COldFile&) = delete;
    COldFile& operator=(const COldFile&) = delete;

    // Judges what the name leads to; bAppendOnly: the folder lets no file out.
    EOldFile Look(int hDir, const std::string& szName, BOOL bAppendOnly) {
        m_hPath = openat(hDir, szName.c_str(), O_PATH | kOpenFlags);
        if (m_hPath < 0) return errno == ENOENT ? EOldFile::Missing : Failed();
        if (fstat(m_hPath, &m_xStat) != 0) return Failed();
        if (!S_ISREG(m_xStat.st_mode)) {
            FailWithFileType(m_xStat);
            return EOldFile::Failed;
        }
        // Its user may have lost the right to write it since the start: then it is not saved
        // over, by a rename either.
        m_eMay = MayWrite(m_hPath, hDir, szName);
        if (m_eMay == EMayWrite::No) return EOldFile::Failed;
        m_eInPlace = bAppendOnly                              ? EInPlace::AppendOnly
                     : m_xStat.st_nlink > 1                   ? EInPlace::OtherNames
                     : MayChangeFolder(hDir) == EMayWrite::No ? EInPlace::FolderClosed
                     : KeepsItsAccessList(m_hPath)            ? EInPlace::AccessList
                     : IsDeniedRename(hDir)                   ? EInPlace::StickyFolder
                                                              : EInPlace::No;
        return EOldFile::Found;
    }

    // Opens the file judged, for writing too where bInPlace; Replaced where the name leads to
    // another file by now.
    EOldFile Open(int hDir, const std::string& szName, bool bInPlace) {
        m_hFile = OpenAs(hDir, szName, bInPlace ? O_RDWR : O_RDONLY);
        // A file its user may write but not read: then its old content cannot be kept.
        if (m_hFile < 0 && errno == EACCES) {
            m_bReadable = FALSE;
            m_hFile = OpenAs(hDir, szName, O_WRONLY);
        }
        if (bInPlace) m_hWrite = m_hFile;
        // Gone meanwhile: whatever comes under the name next is the file to save to.
        if (m_hFile < 0) return errno == ENOENT ? EOldFile::Replaced : Failed();
        struct stat xOpened;
        if (fstat(m_hFile, &xOpened) != 0) return Failed();
        if (xOpened.st_dev != m_xStat.st_dev || xOpened.st_ino != m_xStat.st_ino) return EOldFile::Replaced;
        // Where the kernel could not tell whether its user may write it, the file itself
        // settles it: by the open for writing just made, else by one of its own.
        if (m_eMay == EMayWrite::Unknown) {
            switch (LookAt(m_hFile, hDir, szName, m_pDeadline)) {
                case ELook::Same:
                    break;
                case ELook::Replaced:
                    return EOldFile::Replaced;
                case ELook::NotWritable:
                    return EOldFile::Failed;
            }
        }
        return EOldFile::Found;
    }

    // The same file opened for writing too, where a new file that was to take its place could
    // not after all; -1 with the last error set, or with *pbReplaced TRUE where the name leads
    // to another file by now. This open was not foreseen, so it waits for a lease again.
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

    // Closes it, but for the descriptor that judged it: some bridges replace no open file.
    void LetGo() {
        if (m_hWrite >= 0 && m_hWrite != m_hFile) close(m_hWrite);
        if (m_hFile >= 0) close(m_hFile);
        m_hWrite = m_hFile = -1;
    }

    // Whether szName in hDir still leads to the file judged.
    bool IsStillNamed(int hDir, const std::string& szName) const { return NameLeadsTo(hDir, szName, m_xStat); }
    // The descriptor that judged it (O_PATH), and the one opened.
    int PathDescriptor() const { return m_hPath; }
    int Descriptor() const { return m_hFile; }
    BOOL IsReadable() const { return m_bReadable; }
    // Why the look alone sends the save in place.
    EInPlace InPlaceByLook() const { return m_eInPlace; }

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
    // Whether a rename over the file would be denied: in a sticky folder only the owner of
    // the file or of the folder may replace it (root aside, whom the kernel then lets).
    bool IsDeniedRename(int hDir) const {
        struct stat xDir;
        return fstat(hDir, &xDir) == 0 && (xDir.st_mode & S_ISVTX) != 0 && m_xStat.st_uid != geteuid() &&
               xDir.st_uid != geteuid() && geteuid() != 0;
    }
    static EOldFile Failed() {
        FailWithErrno();
        return EOldFile::Failed;
    }

    CLeaseDeadline* m_pDeadline;
    int m_hPath = -1;
    int m_hFile = -1;
    int m_hWrite = -1;
    BOOL m_bReadable = TRUE;
    EMayWrite m_eMay = EMayWrite::Unknown;
    EInPlace m_eInPlace = EInPlace::No;
    struct stat m_xStat = {};
};

// Every way a try of the commit goes on.
enum class EWay {
    // The save is made.
    Saved,
    // A new file takes the old one's place, or the name where there was none.
    NewFile,
    // The old file is written itself.
    InPlace,
    // The name leads to another file by now: the commit starts over against it.
    StartOver,
    // The last error says why.
    Failed,
};

// The one decision how a try of the commit goes on, taken again as more is known: what the
// look at the name found (eLook), why the old file alone must be written in place (eByLook),
// how the new file's part ended last (eNew: Ready once it is prepared, its end once it is
// finished; Failed where none was tried), and whether the name still leads to the old file.
EWay Decide(EOldFile eLook, EInPlace eByLook, ENewFileSave eNew, bool bStillNamed, BOOL bExisted) {
    switch (eLook) {
        case EOldFile::Replaced:
            return EWay::StartOver;
        case EOldFile::Failed:
            return EWay::Failed;
        // A new file, which never replaces one that appears meanwhile; nothing to write in place.
        case EOldFile::Missing:
            return eNew == ENewFileSave::Ready   ? EWay::NewFile
                   : eNew == ENewFileSave::Saved ? EWay::Saved
                                                 : EWay::Failed;
        case EOldFile::Found:
            break;
    }
    // The user chose a name that nothing had; somebody else's file has it now.
    if (!bExisted) {
        FailWithErrno(EEXIST);
        return EWay::Failed;
    }
    if (eByLook != EInPlace::No) return EWay::InPlace;
    // What the new file failed of may be the old file's own questions after another program
    // renamed a file over it: a FUSE file system that finds files by name (sshfs, ntfs-3g, gvfs)
    // answers "No such file" for the file that lost its name, also when asked of what kind it is.
    // Then the commit starts over.
    switch (eNew) {
        case ENewFileSave::Ready:
            return EWay::NewFile;
        case ENewFileSave::Saved:
            return EWay::Saved;
        // Another program put a file of its own under the name after it was judged, and has it
        // back untouched: that one is then the file to save to.
        case ENewFileSave::Replaced:
            return EWay::StartOver;
        // A folder that takes no new file may still hold a file its user may write, a new file
        // that cannot be what the old one is would change it, and one that may not take its
        // place after all (an unforeseen denial of the rename) leaves only the old file itself.
        case ENewFileSave::CreateDenied:
        case ENewFileSave::AccessNotGiven:
        case ENewFileSave::ReplaceDenied:
            return bStillNamed ? EWay::InPlace : EWay::StartOver;
        // Any other reason (a full disk, a quota) would make writing in place lose it.
        case ENewFileSave::Failed:
            break;
    }
    return bStillNamed ? EWay::Failed : EWay::StartOver;
}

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
        // Other saves of this file on this computer come before or after this one, never
        // between its steps: so a commit starts over only for what another program does.
        const CSaveTurn xTurn(m_hDir, m_szName);
        // A bridge that stops answering after some tens of renames takes the file whole instead.
        if (BridgeOf(m_hDir) == EBridge::GvfsDav)
            return UploadWhole(m_hDir, m_szName, m_bExisted, m_szData, pbIncomplete);
        // What killed saves left first (never the file saved, whatever its name): a second
        // name of this very file among it would otherwise have it written in place. Where the
        // file system's owners are not the kernel's own, the rest once the save has made a file
        // of its own there, whose owner tells the user's.
        RemoveSaveLeftovers(m_hDir, m_szName, nullptr);
        bool bLeftoversGone = IsLocalKind(m_hDir);
        CLeaseDeadline xLeaseWait;
        for (int nTry = 0; nTry < kCommitTries; ++nTry) {
            COldFile xOld(&xLeaseWait);
            const BOOL bAppendOnly = IsAppendOnly(m_hDir);
            CNewFileSave xNew(m_hDir, m_szName, bAppendOnly, xTurn.IsHeld(), &xLeaseWait);
            auto fnPrepare = [&](int hOld) {
                const ENewFileSave ePrepared = xNew.Prepare(hOld);
                if (ePrepared == ENewFileSave::Ready && !bLeftoversGone) {
                    RemoveSaveLeftovers(m_hDir, m_szName, xNew.Made());
                    bLeftoversGone = true;
                }
                return ePrepared;
            };
            const EOldFile eLook = xOld.Look(m_hDir, m_szName, bAppendOnly);
            const EInPlace eByLook = xOld.InPlaceByLook();
            const bool bTryNewFile =
                eLook == EOldFile::Missing || (eLook == EOldFile::Found && m_bExisted && eByLook == EInPlace::No);
            ENewFileSave eNew =
                bTryNewFile ? fnPrepare(eLook == EOldFile::Found ? xOld.PathDescriptor() : -1) : ENewFileSave::Failed;
            const bool bStillNamed = eLook != EOldFile::Found || eNew == ENewFileSave::Ready || !bTryNewFile ||
                                     xOld.IsStillNamed(m_hDir, m_szName);
            EWay eWay = Decide(eLook, eByLook, eNew, bStillNamed, m_bExisted);
            // The old file is opened once, for writing only where it is written in place.
            if (eLook == EOldFile::Found && (eWay == EWay::NewFile || eWay == EWay::InPlace)) {
                switch (xOld.Open(m_hDir, m_szName, eWay == EWay::InPlace)) {
                    case EOldFile::Replaced:
                        continue;
                    case EOldFile::Missing:
                    case EOldFile::Failed:
                        return FALSE;
                    case EOldFile::Found:
                        break;
                }
            }
            if (eWay == EWay::NewFile) {
                eNew =
                    xNew.Finish(eLook == EOldFile::Found ? xOld.Descriptor() : -1, m_szData, [&xOld] { xOld.LetGo(); });
                eWay = Decide(eLook, eByLook, eNew, true, m_bExisted);
            }
            switch (eWay) {
                case EWay::Saved:
                    return TRUE;
                case EWay::StartOver:
                    continue;
                case EWay::NewFile:
                case EWay::Failed:
                    return FALSE;
                case EWay::InPlace:
                    break;
            }
            // Another program may put a file of its own under the name meanwhile: that one is
            // then the file to save to.
            BOOL bReplaced = FALSE;
            const int hWrite = xOld.OpenForWriting(m_hDir, m_szName, &bReplaced);
            if (hWrite < 0 && !bReplaced) return FALSE;
            if (hWrite >= 0) {
                switch (WriteFileInPlace(m_hDir, m_szName, hWrite, xOld.IsReadable(), m_szData, xTurn.IsHeld(),
                                         pbIncomplete)) {
                    case EInPlaceSave::Written:
                        return TRUE;
                    case EInPlaceSave::Failed:
                        return FALSE;
                    case EInPlaceSave::Replaced:
                        break;
                }
            }
        }
        return FailWith(ERROR_BUSY);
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
