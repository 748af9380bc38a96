#include "platform/FileSave.h"

#include "platform/CString.h"
#include "platform/FileOps.h"
#include "platform/FileStatusNative.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/Path.h"
#include "platform/save/Access.h"
#include "platform/save/InPlace.h"
#include "platform/save/Leftovers.h"
#include "platform/save/NewFile.h"
#include "platform/save/Turn.h"
#include "platform/save/Upload.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a commit starts over because the name came to lead to another file meanwhile: with
// its turn only for other programs; without, for other saves of its own too.
const int kStartOvers = 5;
const int kStartOversWithoutTurn = 200;
// How often the turn is taken anew because another save replaced the file while it waited.
const int kTurnsAnew = 100;
// No link swapped in meanwhile is followed (and OpenNonBlockingAt waits on no FIFO).
const int kOpenFlags = O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// What the name leads to at a try of the commit: looked at by a descriptor that opens nothing (no
// lease is broken, nothing copied up from an overlay's lower layer), and opened once the way is
// chosen: for writing only where it is written in place.
class COldFile {
public:
    COldFile(int hDir, const std::string& szName, const CFileSystem& xFs, CLeaseDeadline* pDeadline)
        : m_hDir(hDir), m_szName(szName), m_xFs(xFs), m_pDeadline(pDeadline) {}
    ~COldFile() {
        LetGo();
        if (m_hPath >= 0) close(m_hPath);
    }
    COldFile(const COldFile&) = delete;
    COldFile& operator=(const COldFile&) = delete;

    // Done (the file found, or none: Missing); StartOver where it lost its name as it was looked
    // at (a FUSE file system that finds files by name); Failed: no regular file, or its user may
    // not write it.
    EEnd Look() {
        m_hPath = openat(m_hDir, m_szName.c_str(), O_PATH | kOpenFlags);
        if (m_hPath < 0) return errno == ENOENT ? EEnd::Done : FailEnd(errno);
        if (fstat(m_hPath, &m_xStat) != 0) return errno == ENOENT ? EEnd::StartOver : FailEnd(errno);
        if (!S_ISREG(m_xStat.st_mode)) {
            FailWithFileType(m_xStat);
            return EEnd::Failed;
        }
        m_eMay = MayWrite(m_hPath, m_hDir, m_szName, m_xFs);
        if (m_eMay != EMayWrite::No) return EEnd::Done;
        return GetLastError() == ERROR_FILE_NOT_FOUND ? EEnd::StartOver : EEnd::Failed;
    }

    bool Missing() const { return m_hPath < 0; }
    const struct stat* Status() const { return Missing() ? nullptr : &m_xStat; }
    // Whether the name still leads to the file looked at, which can still be asked of (a FUSE file
    // system may give a file that replaced it its inode number, and answer "No such file" for it).
    bool IsStillNamed() const {
        struct stat xNow;
        return fstat(m_hPath, &xNow) == 0 && NameLeadsTo(m_hDir, m_szName, m_xStat);
    }
    bool IsAsLooked() const {
        struct stat xNow;
        return Missing() ? fstatat(m_hDir, m_szName.c_str(), &xNow, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
                         : IsStillNamed();
    }

    // Whether only the file itself can stay what it is (other names would keep the old content;
    // no rename may replace another user's file in a sticky folder).
    bool StaysInPlace(bool bAppendOnly) const {
        const EAccessList eList = AccessListOf(m_hPath);
        struct stat xDir;
        return bAppendOnly || m_xStat.st_nlink > 1 || MayChangeFolder(m_hDir, m_xFs) == EMayWrite::No ||
               eList == EAccessList::Some || (eList == EAccessList::Unknown && m_xFs.KeepsListsAndAttributes()) ||
               (fstat(m_hDir, &xDir) == 0 && (xDir.st_mode & S_ISVTX) != 0 && m_xStat.st_uid != geteuid() &&
                xDir.st_uid != geteuid() && geteuid() != 0);
    }

    // Opens the file looked at, for writing too where bWrite: Done, StartOver, Failed. A second
    // open, for writing after one for reading, waits for a lease again.
    EEnd Open(bool bWrite) {
        if (m_hWrite >= 0 || (m_hRead >= 0 && !bWrite)) return EEnd::Done;
        int hFile = OpenNonBlockingAt(m_hDir, m_szName.c_str(), (bWrite ? O_RDWR : O_RDONLY) | kOpenFlags, 0,
                                      m_hRead < 0 ? m_pDeadline : nullptr);
        // A file its user may write but not read: its old content cannot be kept.
        if (hFile < 0 && errno == EACCES && m_hRead < 0) {
            m_bReadable = false;
            hFile = OpenNonBlockingAt(m_hDir, m_szName.c_str(), O_WRONLY | kOpenFlags, 0, m_pDeadline);
            bWrite = true;
        }
        if (hFile < 0) return errno == ENOENT ? EEnd::StartOver : FailEnd(errno);
        (m_hRead < 0 ? m_hRead : m_hWrite) = hFile;
        if (bWrite) m_hWrite = hFile;
        struct stat xOpened;
        if (fstat(hFile, &xOpened) != 0) return FailEnd(errno);
        if (!IsSameFile(xOpened, m_xStat)) return EEnd::StartOver;
        // Where the kernel could not tell whether its user may write it, the file settles it.
        return m_eMay == EMayWrite::Unknown ? LookAt(hFile, m_hDir, m_szName, m_xFs, m_pDeadline) : EEnd::Done;
    }

    // Closes it but for the descriptor that looked at it: some bridges replace no open file.
    void LetGo() {
        if (m_hWrite >= 0 && m_hWrite != m_hRead) close(m_hWrite);
        if (m_hRead >= 0) close(m_hRead);
        m_hWrite = m_hRead = -1;
    }

    int PathDescriptor() const { return m_hPath; }
    int Descriptor() const { return m_hRead; }
    int WriteDescriptor() const { return m_hWrite; }
    bool IsReadable() const { return m_bReadable; }

private:
    int m_hDir;
    const std::string& m_szName;
    const CFileSystem& m_xFs;
    CLeaseDeadline* m_pDeadline;
    int m_hPath = -1;
    // The first open, and the one for writing (the same where it was opened for writing).
    int m_hRead = -1;
    int m_hWrite = -1;
    bool m_bReadable = true;
    EMayWrite m_eMay = EMayWrite::Unknown;
    struct stat m_xStat = {};
};

class CFileSave : public CHandleObject {
public:
    CFileSave(int hDir, std::string szName, BOOL bExisted, const CFileSystem& xFs)
        : m_hDir(hDir), m_szName(std::move(szName)), m_bExisted(bExisted), m_xFs(xFs) {}
    ~CFileSave() override {
        close(m_hDir);
        if (m_hPlaced >= 0) close(m_hPlaced);
    }

    BOOL Write(const void* pBuffer, DWORD nToWrite, DWORD* pnWritten) override {
        *pnWritten = 0;
        try {
            m_szData.append(static_cast<const char*>(pBuffer), nToWrite);
        } catch (const std::exception&) {
            return FailWith(ERROR_NOT_ENOUGH_MEMORY);
        }
        *pnWritten = nToWrite;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    // The commit, as one story: look at what the name leads to by now, take the turn of this
    // file's saves, choose the way, write, and read back what the name holds.
    BOOL Commit(BOOL* pbIncomplete) {
        *pbIncomplete = FALSE;
        CLeaseDeadline xLeaseWait;
        std::optional<CSaveTurn> xTurn;
        int nStartOvers = 0, nTurnsAnew = 0;
        // With its turn a save starts over only for other programs; without, for saves of its own.
        auto fnStartOverOnceMore = [&] {
            return ++nStartOvers < (xTurn && xTurn->IsHeld() ? kStartOvers : kStartOversWithoutTurn) ||
                   FailWith(ERROR_BUSY);
        };
        for (bool bFirst = true;; bFirst = false) {
            // Saves that meet without turns: one of them goes first.
            if (!bFirst && !(xTurn && xTurn->IsHeld())) BackOff();
            COldFile xOld(m_hDir, m_szName, m_xFs, &xLeaseWait);
            const EEnd eLook = xOld.Look();
            if (eLook == EEnd::Failed || (eLook == EEnd::StartOver && !fnStartOverOnceMore())) return FALSE;
            if (eLook == EEnd::StartOver) continue;
            // The turn is keyed by what the name leads to, and taken anew where another save
            // replaced that file while this one waited for it.
            if (!xTurn || (nTurnsAnew < kTurnsAnew && !xTurn->IsFor(xOld.Status()))) {
                if (xTurn) ++nTurnsAnew;
                xTurn.emplace(m_hDir, m_szName, xOld.Status(), xOld.PathDescriptor());
                if (!xOld.IsAsLooked()) continue;
            }
            // The user chose a name that nothing had; somebody else's file has it now.
            if (!xOld.Missing() && !m_bExisted) return FailWithErrno(EEXIST);
            if (m_xFs.eBridge == EBridge::GvfsDav) {
                return UploadWhole(m_hDir, m_szName, !xOld.Missing(), m_szData, xTurn->Descriptor(), m_xFs,
                                   pbIncomplete);
            }
            const EEnd eEnd = Try(&xOld, &xLeaseWait, pbIncomplete);
            if (eEnd == EEnd::Done && !ReadBack(&xLeaseWait, pbIncomplete)) return FALSE;
            if (eEnd == EEnd::Done) {
                KeepLateRights(xOld);
                return TRUE;
            }
            if (eEnd == EEnd::Failed || !fnStartOverOnceMore()) return FALSE;
        }
    }

private:
    // One try against the file looked at: Done, StartOver or Failed.
    EEnd Try(COldFile* pOld, CLeaseDeadline* pLeaseWait, BOOL* pbIncomplete) {
        const bool bAppendOnly = IsAppendOnly(m_hDir);
        CNewFile xNew(m_hDir, m_szName, m_xFs, bAppendOnly, pLeaseWait);
        EEnd eEnd = EEnd::InPlace;
        if (pOld->Missing() || !pOld->StaysInPlace(bAppendOnly)) {
            eEnd = xNew.Prepare(pOld->Missing() ? -1 : pOld->PathDescriptor());
            // A FUSE file system that finds files by name answers "No such file" for the old file
            // once another program renamed a file over it, whatever was asked.
            if (eEnd != EEnd::Done && !pOld->Missing() && !pOld->IsStillNamed()) return EEnd::StartOver;
        }
        // What killed saves left, judged where owners are not the kernel's by a file this save
        // made there; never the file saved, whatever its name.
        CleanUp(xNew.Made());
        if (eEnd == EEnd::Done) {
            eEnd = pOld->Missing() ? EEnd::Done : pOld->Open(false);
            if (eEnd != EEnd::Done) return eEnd;
            eEnd = xNew.Finish(pOld->Descriptor(), m_szData, [pOld] { pOld->LetGo(); });
            m_hPlaced = xNew.TakePlaced();
            m_xGiven = xNew.Given();
            m_bNewFile = true;
        }
        // Nothing can be written in place where there was no file.
        if (eEnd != EEnd::InPlace || pOld->Missing()) return eEnd == EEnd::InPlace ? EEnd::Failed : eEnd;
        if ((eEnd = pOld->Open(true)) != EEnd::Done) return eEnd;
        m_bNewFile = false;
        return WriteInPlace(m_hDir, m_szName, pOld->WriteDescriptor(), pOld->IsReadable(), m_szData, m_xFs,
                            pbIncomplete);
    }

    // Saved only where the name reads back as the content saved (but for a file its user may not
    // read), so that of saves that mix a file the last to end says so. Where another file has
    // the name by now, a later save placed it over this one's new file.
    BOOL ReadBack(CLeaseDeadline* pLeaseWait, BOOL* pbIncomplete) {
        const int hFile = OpenNonBlockingAt(m_hDir, m_szName.c_str(), O_RDONLY | kOpenFlags, 0, pLeaseWait);
        if (hFile < 0 && errno == EACCES) return TRUE;
        struct stat xNamed, xPlaced;
        const bool bReplacedSince = hFile >= 0 && m_bNewFile && fstat(hFile, &xNamed) == 0 &&
                                    fstat(m_hPlaced, &xPlaced) == 0 && !IsSameFile(xNamed, xPlaced);
        const int nResult = hFile < 0 ? errno : bReplacedSince ? 0 : CompareContent(hFile, m_szData, m_xFs.bCaches);
        if (hFile >= 0) close(hFile);
        if (nResult == 0) {
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        *pbIncomplete = TRUE;
        return nResult > 0 ? FailWithErrno(nResult) : FailWith(ERROR_WRITE_FAULT);
    }

    // A change of the old file's mode or owner that it still shows once the new file took its
    // place goes to the new file too, while the name leads to it. Asked through the open old
    // file, which a FUSE file system keeps, else through its O_PATH descriptor.
    void KeepLateRights(const COldFile& xOld) {
        struct stat xNow, xName, xPlaced;
        const int hOld = xOld.Descriptor() >= 0 ? xOld.Descriptor() : xOld.PathDescriptor();
        if (!m_bNewFile || hOld < 0 || fstat(hOld, &xNow) != 0 || fstat(m_hPlaced, &xPlaced) != 0 ||
            fstatat(m_hDir, m_szName.c_str(), &xName, AT_SYMLINK_NOFOLLOW) != 0 || !IsSameFile(xName, xPlaced)) {
            return;
        }
        if ((xNow.st_mode & 07777) != (m_xGiven.st_mode & 07777))
            chmod(SelfPath(m_hPlaced).c_str(), xNow.st_mode & 07777);
        if (xNow.st_uid != m_xGiven.st_uid || xNow.st_gid != m_xGiven.st_gid)
            fchownat(m_hPlaced, "", xNow.st_uid, xNow.st_gid, AT_EMPTY_PATH);
    }

    // Once per commit; it sets no last error.
    void CleanUp(const struct stat* pxMade) {
        if (!m_bCleanedUp) RemoveSaveLeftovers(m_hDir, m_szName, m_xFs, pxMade);
        m_bCleanedUp = true;
    }

    int m_hDir;
    std::string m_szName;
    BOOL m_bExisted;
    // The folder's file system, asked once for the save.
    CFileSystem m_xFs;
    std::string m_szData;
    bool m_bCleanedUp = false;
    // The way the last try went, and the file it placed, held (O_PATH).
    bool m_bNewFile = false;
    int m_hPlaced = -1;
    // The old file's status as the new file was given it.
    struct stat m_xGiven = {};
};

}  // namespace

HANDLE BeginFileSave(LPCWSTR szPath) {
    if (szPath == nullptr || szPath[0] == 0) {
        FailWith(szPath == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    CString szTarget;
    if (!ResolveLinkTarget(szPath, &szTarget)) return INVALID_HANDLE_VALUE;
    // The folder, only as a place to make and rename files in.
    const std::string szNative = PathToNative(szTarget);
    const size_t nSep = szNative.rfind('/');
    std::string szName = nSep == std::string::npos ? szNative : szNative.substr(nSep + 1);
    const std::string szDir = nSep == std::string::npos ? "." : nSep == 0 ? "/" : szNative.substr(0, nSep);
    const int hDir = open(szDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (hDir < 0) {
        FailWithErrno();
        return INVALID_HANDLE_VALUE;
    }
    // Nothing is opened for writing before the commit: on overlayfs that alone would copy the
    // file up, another program's lease would be broken and file watchers would see a write, even
    // for a save that is then dropped. Whether its user may write it, by the kernel's answer;
    // where none settles it, by the commit.
    const CFileSystem xFs = FileSystemOf(hDir);
    BOOL bOk = FALSE, bExisted = FALSE;
    EEnd eLook = EEnd::StartOver;
    for (int nTry = 0; nTry < kStartOvers && eLook == EEnd::StartOver; ++nTry) {
        COldFile xOld(hDir, szName, xFs, nullptr);
        eLook = xOld.Look();
        bOk = eLook == EEnd::Done;
        bExisted = !xOld.Missing();
    }
    std::shared_ptr<CFileSave> pSave;
    try {
        if (bOk) pSave = std::make_shared<CFileSave>(hDir, std::move(szName), bExisted, xFs);
    } catch (const std::bad_alloc&) {
        bOk = FailWith(ERROR_NOT_ENOUGH_MEMORY);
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
    // Out of the table first: the object lives on for the commit, and the handle is gone however
    // the commit ends.
    CloseHandle(hSave);
    const BOOL bOk = pSave->Commit(&bIncomplete);
    if (pbIncomplete != nullptr) *pbIncomplete = bIncomplete;
    return bOk;
}
