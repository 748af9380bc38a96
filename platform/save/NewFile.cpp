#include "platform/save/NewFile.h"

#include "platform/FileBytes.h"
#include "platform/save/Access.h"
#include "platform/save/Leftovers.h"
#include "platform/save/Turn.h"
#include "platform/save/FileSystem.h"
#include "platform/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Tries of random names before a save gives up: far too many for leftovers to take them all.
const int kNameTries = 1000;

// An extended attribute's value, or a list of names (szName null); FALSE with errno set.
// The file open as hFile may be an O_PATH descriptor, which is asked through the name the
// kernel gives it.
bool ReadAttribute(int hFile, const char* szName, std::string* pszValue) {
    const std::string szSelf = "/proc/self/fd/" + std::to_string(hFile);
    bool bByName = false;
    auto fnRead = [&](char* pBuffer, size_t nBuffer) {
        ssize_t nSize = -1;
        if (!bByName) {
            nSize =
                szName != nullptr ? fgetxattr(hFile, szName, pBuffer, nBuffer) : flistxattr(hFile, pBuffer, nBuffer);
            bByName = nSize < 0 && errno == EBADF;
        }
        if (bByName) {
            nSize = szName != nullptr ? getxattr(szSelf.c_str(), szName, pBuffer, nBuffer)
                                      : listxattr(szSelf.c_str(), pBuffer, nBuffer);
        }
        return nSize;
    };
    for (int nTry = 0; nTry < 4; ++nTry) {
        ssize_t nSize = fnRead(nullptr, 0);
        if (nSize < 0) return false;
        pszValue->assign(static_cast<size_t>(nSize), '\0');
        nSize = fnRead(pszValue->data(), pszValue->size());
        if (nSize >= 0) {
            pszValue->resize(static_cast<size_t>(nSize));
            return true;
        }
        // Grown between the two calls: ask again.
        if (errno != ERANGE) return false;
    }
    return false;
}

enum class EGiven { All, NotAll, Failed };

ENewFileSave Fail(ENewFileSave eWhy, int nErrno) {
    FailWithErrno(nErrno);
    return eWhy;
}

// Whether a question about the new file's or the old file's attributes or owner that got no
// answer (nErrno) leaves nothing of the kind to keep: not on a file system where every file may
// have them; elsewhere where the other file in the same folder gets the same answer to the
// same question (fnAsk), as on a file system or bridge that keeps none. A denial (a file system
// that lets only its owner or root change a file, NFS and CIFS among them, or a sandbox's
// filter refusing the call) says nothing of what the file system keeps.
template <class FnAsk>
bool NothingToKeep(int hOld, int nErrno, FnAsk fnAsk) {
    return !IsDenied(nErrno) && !KeepsAccessListsAndAttributes(hOld) && !fnAsk() && errno == nErrno;
}

// Gives the new file the old one's extended attributes (tags and comments of file managers,
// labels): NotAll where one cannot be given, or the old file's cannot be read, for then only
// the old file itself keeps them.
EGiven GiveAttributes(int hNew, int hOld) {
    std::string szNames;
    // smbnetfs fails the question for the list of names, and takes the whole share down for
    // seconds: there the list is not asked for where both files refuse a name of the users'
    // own alike, which says that the share keeps none. Everywhere else the list is asked, as
    // a file system without users' attributes may still keep others (NFS its access lists as
    // system.nfs4_acl, FUSE file systems trusted ones).
    const char kAnyName[] = "user.tavelin";
    if (BridgeOf(hOld) == EBridge::SmbNetFs && !ReadAttribute(hOld, kAnyName, &szNames) && errno == ENOTSUP &&
        NothingToKeep(hOld, ENOTSUP, [&] { return ReadAttribute(hNew, kAnyName, &szNames); })) {
        return EGiven::All;
    }
    if (!ReadAttribute(hOld, nullptr, &szNames)) {
        return NothingToKeep(hOld, errno, [&] { return ReadAttribute(hNew, nullptr, &szNames); }) ? EGiven::All
                                                                                                  : EGiven::NotAll;
    }
    size_t nAt = 0;
    while (nAt < szNames.size()) {
        size_t nEnd = szNames.find('\0', nAt);
        if (nEnd == std::string::npos) nEnd = szNames.size();
        const std::string szName = szNames.substr(nAt, nEnd - nAt);
        nAt = nEnd + 1;
        std::string szValue, szHas;
        if (szName.empty()) continue;
        if (!ReadAttribute(hOld, szName.c_str(), &szValue)) {
            if (errno == ENODATA) continue;
            return EGiven::NotAll;
        }
        if (ReadAttribute(hNew, szName.c_str(), &szHas) && szHas == szValue) continue;
        if (fsetxattr(hNew, szName.c_str(), szValue.data(), szValue.size(), 0) != 0) return EGiven::NotAll;
    }
    return EGiven::All;
}

// Whether the new file open as hNew shows the mode nOld given it (nNew). Where the file system
// is not one of the kernel's own, the execute bits need not: a bridge to a Windows share derives
// them from the file's DOS attributes and takes no change of those that its name decides
// (smbnetfs shows every file with a hidden name, as the new one has until it is placed, as
// executable by others). A project is never run, and who may read or write it is as asked.
bool ModeArrived(int hNew, mode_t nNew, mode_t nOld) {
    const mode_t nDiffer = (nNew ^ nOld) & 07777;
    return nDiffer == 0 || ((nDiffer & ~static_cast<mode_t>(0111)) == 0 && !KeepsAccessListsAndAttributes(hNew));
}

// Gives the new file the old one's owner, group, mode and attributes, on its descriptor, and
// looks that they arrived (some file systems take a change and keep what they had).
EGiven GiveAccess(int hNew, int hOld, const struct stat& xOld) {
    // A folder's default access list came along to the new file. The old file has none (it
    // would be written in place), so neither may the new one: it would open the project to
    // the list's users. Removed before the mode is given, which removing it would not change.
    // Where the old file's list gets no answer, the new file's must get the same.
    const EAccessList eOld = AccessListOf(hOld);
    if (eOld == EAccessList::Some) return EGiven::NotAll;
    const int nOldErrno = errno;
    auto fnNoList = [hNew, eOld, nOldErrno] {
        const EAccessList eNew = AccessListOf(hNew);
        return eOld == EAccessList::None ? eNew == EAccessList::None
                                         : eNew == EAccessList::Unknown && errno == nOldErrno && !IsDenied(nOldErrno) &&
                                               !KeepsAccessListsAndAttributes(hNew);
    };
    if (AccessListOf(hNew) == EAccessList::Some && !RemoveAccessList(hNew)) return EGiven::NotAll;
    if (!fnNoList()) return EGiven::NotAll;
    struct stat xNew;
    if (fstat(hNew, &xNew) != 0) return EGiven::Failed;
    // Whether the owner and group are the file system's own rather than the file's: a bridge
    // that shows every file under the server's account (kio-fuse) sets none, and answers the
    // same when the old file is given its own again.
    bool bOwnerShown = false;
    if (xNew.st_uid != xOld.st_uid || xNew.st_gid != xOld.st_gid) {
        const uid_t nUid = xNew.st_uid != xOld.st_uid ? xOld.st_uid : static_cast<uid_t>(-1);
        const gid_t nGid = xNew.st_gid != xOld.st_gid ? xOld.st_gid : static_cast<gid_t>(-1);
        if (fchown(hNew, nUid, nGid) != 0) {
            bOwnerShown =
                NothingToKeep(hOld, errno, [&] { return fchownat(hOld, "", nUid, nGid, AT_EMPTY_PATH) == 0; });
            if (!bOwnerShown) return EGiven::NotAll;
        }
        // A change of owner clears the set-id bits.
        if (fstat(hNew, &xNew) != 0) return EGiven::Failed;
    }
    // No change asked where none is needed: some file systems refuse every one (a disk mounted
    // for everyone gives each new file the same owner and mode).
    if ((xNew.st_mode & 07777) != (xOld.st_mode & 07777) && fchmod(hNew, xOld.st_mode & 07777) != 0) {
        return IsFilteredCall(errno) || errno == ENOTSUP ? EGiven::NotAll : EGiven::Failed;
    }
    if (fstat(hNew, &xNew) != 0) return EGiven::Failed;
    const bool bOwnerKept = bOwnerShown || (xNew.st_uid == xOld.st_uid && xNew.st_gid == xOld.st_gid);
    if (!bOwnerKept || !ModeArrived(hNew, xNew.st_mode, xOld.st_mode) || !fnNoList()) {
        return EGiven::NotAll;
    }
    return GiveAttributes(hNew, hOld);
}

// Whether errno says that a move with a flag (renameat2) cannot be made here, though a plain
// rename may still work: the file system has no such move (FUSE, network file systems), or a
// sandbox's filter refuses the call.
bool IsNoRenameFlagHere() { return errno == EINVAL || errno == ENOTSUP || IsFilteredCall(errno); }

// The same for the exchange of two names, which overlayfs makes only after copying the old
// file up from its lower layer, for which the upper one may lack the room (ENOSPC) or the way
// (EXDEV).
bool IsNoExchangeHere() { return IsNoRenameFlagHere() || errno == ENOSPC || errno == EXDEV; }

// How a step of a save as a new file ended: Saved lets the next step go on; any other, with
// the errno that says why.
struct CStep {
    ENewFileSave eHow = ENewFileSave::Saved;
    int nErrno = 0;
    // Stopped where a sandbox's filter refuses to name the unnamed file: worth a try with a
    // file that has a hidden name from the start.
    bool bNamingFiltered = false;
    bool IsDone() const { return eHow != ENewFileSave::Saved; }
};
CStep Stop(ENewFileSave eHow, int nErrno) { return CStep{eHow, nErrno}; }
CStep StopFiltered(int nErrno) {
    CStep xStep = Stop(ENewFileSave::Failed, nErrno);
    xStep.bNamingFiltered = true;
    return xStep;
}
// Stopped for errno, which says why: eHow where it is a denial, else Failed.
CStep StopForErrno(ENewFileSave eDenied = ENewFileSave::Failed) {
    return Stop(IsDenied(errno) ? eDenied : ENewFileSave::Failed, errno);
}
// Another program put a file of its own under the name, or took the name away.
CStep StopReplaced() { return Stop(ENewFileSave::Replaced, EBUSY); }
// A file the save was to name, unnamed, got no name: a sandbox's filter may refuse the call.
CStep StopUnnamed() { return IsFilteredCall(errno) ? StopFiltered(errno) : StopForErrno(); }

}  // namespace

// The new file in the folder: removed again unless it took its place.
class CNewFile {
public:
    explicit CNewFile(int hDir) : m_hDir(hDir) {}
    ~CNewFile() {
        // Closed first: some bridges remove no open file (kio-fuse, smbnetfs), or make it again
        // when it is closed (rclone without a cache). Only while the name is its own: a file
        // the save moved there from the target's name and could not put back is another
        // program's.
        Close();
        if (!m_szName.empty() && NameHoldsIt(m_szName)) Remove();
    }
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    int Descriptor() const { return m_hFile; }
    // What the file is, as the file system shows it since it was made.
    const struct stat& Status() const { return m_xFile; }

    // Without a name where the file system allows and bUnnamed (it gets one through /proc),
    // else, where bHidden, under a random hidden one; held by a lock for as long as it is open,
    // so that no other save takes it for a leftover. false with errno set.
    bool Create(mode_t nMode, bool bUnnamed, bool bHidden) {
        if (bUnnamed && access("/proc/self/fd", X_OK) == 0) {
            m_hFile = openat(m_hDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, nMode);
            // A file system, or a kernel, that has no unnamed files.
            if (m_hFile < 0 && errno != ENOTSUP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) return false;
        }
        if (m_hFile < 0 && !bHidden) {
            errno = ENOTSUP;
            return false;
        }
        if (m_hFile < 0 && !TakeHiddenName([this, nMode](const std::string& szName) {
                m_hFile = openat(m_hDir, szName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, nMode);
                return m_hFile >= 0;
            })) {
            return false;
        }
        flock(m_hFile, LOCK_EX | LOCK_NB);
        return Remember();
    }

    // Writes szData through to the storage; 0 or the errno.
    int Write(const std::string& szData) {
        size_t nWritten = 0;
        if (int nError = WriteBytesAt(m_hFile, szData.data(), szData.size(), 0, &nWritten); nError != 0) return nError;
        if (fsync(m_hFile) != 0) return errno;
        // Some file systems report a failed write only when a descriptor of the file is
        // closed; the file itself stays open, for an unnamed one gets its name through it.
        return CloseACopy() ? 0 : errno;
    }

    // Gives an unnamed file a hidden name, on its way to its place.
    CStep NameHidden() {
        if (!m_szName.empty() || TakeHiddenName([this](const std::string& szName) { return LinkUnnamed(szName); })) {
            return CStep();
        }
        return StopUnnamed();
    }

    // Takes the place of the old file (open as hOld) as szTarget in one step, errno set where
    // it does not. The file has a hidden name (NameHidden). The exchange's second look at the
    // old file waits for a lease until pDeadline's end. fnLetGo closes the old file, where a
    // bridge replaces no open file.
    CStep Replace(const std::string& szTarget, int hOld, CLeaseDeadline* pDeadline,
                  const std::function<void()>& fnLetGo) {
        if (!Exchange(szTarget)) {
            // The old file lost its name meanwhile: whatever has it next is the file to save to.
            if (errno == ENOENT) return StopReplaced();
            if (!IsNoExchangeHere()) return StopForErrno(ENewFileSave::ReplaceDenied);
            // A rename replaces whatever has the name by then: a file put there, or made
            // read-only, in the instant since the caller's last look is replaced. Closed first:
            // some bridges rename no open file (smbnetfs), nor over one: then the old file is
            // let go at the last moment, as a plain save would never have held it.
            if (!Close()) return StopForErrno();
            if (renameat(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str()) != 0) {
                if (!TryAgainWhileBusy(m_hDir, errno, 0)) return StopForErrno(ENewFileSave::ReplaceDenied);
                fnLetGo();
                if (Move(szTarget, 0) != 0) return StopForErrno(ENewFileSave::ReplaceDenied);
            }
            m_szName.clear();
            return CStep();
        }
        // The name holds the new file, and the hidden name what had the name until now: the old
        // file, whose user may still write it, or it goes back. Another program may have put a
        // file of its own under the name, or its user made it read-only, in the instant since
        // the caller's last look.
        const ELook eLook = LookAt(hOld, m_hDir, m_szName, pDeadline);
        if (eLook == ELook::Same) {
            Remove();
            m_szName.clear();
            return CStep();
        }
        const CStep xStep = eLook == ELook::NotWritable ? Stop(ENewFileSave::Failed, errno) : StopReplaced();
        GiveBack(szTarget);
        return xStep;
    }

    // Puts the file under szTarget where no file has that name; EEXIST where one has.
    CStep PlaceNew(const std::string& szTarget) {
        if (m_szName.empty()) return LinkUnnamed(szTarget) ? CStep() : StopUnnamed();
        // Closed first: some bridges rename no open file (smbnetfs).
        if (!Close()) return StopForErrno();
        if (Move(szTarget, RENAME_NOREPLACE) == 0) {
            m_szName.clear();
            return CStep();
        }
        // No such move here, or a sandbox's filter refuses it: a second name never replaces
        // either (the first goes at the end; a kill in between leaves it, and a later save
        // removes it once it is old).
        if (!IsNoRenameFlagHere()) return StopForErrno();
        if (linkat(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str(), 0) == 0) return CStep();
        if (errno == EEXIST) return StopForErrno();
        // No second names either: look, then move. A file put there in the instant between
        // the two is replaced.
        struct stat xStat;
        if (fstatat(m_hDir, szTarget.c_str(), &xStat, AT_SYMLINK_NOFOLLOW) == 0)
            return Stop(ENewFileSave::Failed, EEXIST);
        if (Move(szTarget, 0) != 0) return StopForErrno();
        m_szName.clear();
        return CStep();
    }

private:
    // After an exchange, gives the file that left szTarget (now under the hidden name) its name
    // back, by a rename where the exchange fails (then the new file loses its name).
    void GiveBack(const std::string& szTarget) {
        if (!Exchange(szTarget)) {
            if (Move(szTarget, 0) == 0) m_szName.clear();
        } else if (!NameHoldsIt(m_szName) && Exchange(szTarget)) {
            // Yet another file came under the name between the two exchanges: the last one to
            // come takes it back, and the one it replaced stays where it is.
            m_szName.clear();
        }
    }

    // Gives the file a random hidden name through fnName, which says whether it took the name
    // (errno EEXIST: taken already, another is tried). false with errno set.
    template <class FnName>
    bool TakeHiddenName(FnName fnName) {
        for (int i = 0; i < kNameTries; ++i) {
            std::string szName = NewSaveFileName();
            if (fnName(szName)) {
                m_szName = std::move(szName);
                return Remember();
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    // Swaps the file's hidden name and szTarget in one step.
    bool Exchange(const std::string& szTarget) const {
        return renameat2(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str(), RENAME_EXCHANGE) == 0;
    }

    // Moves the file from its hidden name to szTarget (renameat2 with nFlags, a plain rename
    // without), or removes the hidden name; 0 or -1 with errno set. Tried again for a while
    // where a bridge still has the file open after it was closed.
    int Move(const std::string& szTarget, unsigned int nFlags) const {
        return RetriedWhileBusy(m_hDir, [&] {
            return nFlags == 0 ? renameat(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str())
                               : renameat2(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str(), nFlags);
        });
    }
    int Remove() const {
        return RetriedWhileBusy(m_hDir, [this] { return unlinkat(m_hDir, m_szName.c_str(), 0); });
    }

    // Keeps what the file is, to know it by after it is closed; false with errno set.
    bool Remember() { return fstat(m_hFile, &m_xFile) == 0; }

    // Closes the file, which the folder then holds alone; false with errno set where the close
    // tells of a write that failed.
    bool Close() {
        if (m_hFile < 0) return true;
        // rclone without a cache begins to make a file that was never written to at its first
        // close and finishes it at the next, or else at the release, which it hears of only
        // after close has returned: a removal right after would be undone. A copy closed first
        // has the file's own close finish it.
        const bool bCopyClosed = m_bFlushed || CloseACopy();
        const int nErrno = errno;
        const int hFile = m_hFile;
        m_hFile = -1;
        if (close(hFile) != 0) return false;
        errno = nErrno;
        return bCopyClosed;
    }

    // Closes a copy of the file's descriptor, which flushes the file without closing it;
    // false with errno set where the close tells of a write that failed.
    bool CloseACopy() {
        const int hCopy = fcntl(m_hFile, F_DUPFD_CLOEXEC, 0);
        if (hCopy < 0) return false;
        m_bFlushed = true;
        return close(hCopy) == 0;
    }

    // Whether szName in the folder leads to this file.
    bool NameHoldsIt(const std::string& szName) const {
        struct stat xName;
        return fstatat(m_hDir, szName.c_str(), &xName, AT_SYMLINK_NOFOLLOW) == 0 && xName.st_dev == m_xFile.st_dev &&
               xName.st_ino == m_xFile.st_ino;
    }

    // A name for the unnamed file; never replaces one that is there (EEXIST).
    bool LinkUnnamed(const std::string& szName) {
        const std::string szSelf = "/proc/self/fd/" + std::to_string(m_hFile);
        return linkat(AT_FDCWD, szSelf.c_str(), m_hDir, szName.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }

    int m_hDir;
    int m_hFile = -1;
    struct stat m_xFile = {};
    // Whether a copy of the descriptor was closed already (CloseACopy).
    bool m_bFlushed = false;
    // Its name in the folder while it is not yet in its place; empty while it has none.
    std::string m_szName;
};

namespace {

// What the old file is: open as hOld (any kind of descriptor where only its status and what
// it carries are read; or none, hOld < 0) with status xOld, in the folder hDir under szName.
struct COld {
    int hDir;
    const std::string& szName;
    int hOld;
    struct stat xOld;
};

// Make: the new file, private to its owner until it has the old file's rights.
CStep Make(std::unique_ptr<CNewFile>* ppNew, const COld& xOld, bool bUnnamed, bool bHidden) {
    *ppNew = std::make_unique<CNewFile>(xOld.hDir);
    if ((*ppNew)->Create(xOld.hOld >= 0 ? 0600 : 0666, bUnnamed, bHidden)) return CStep();
    const int nErrno = errno;
    ppNew->reset();
    return Stop(IsDenied(nErrno) ? ENewFileSave::CreateDenied : ENewFileSave::Failed, nErrno);
}

// Give rights: the old file's owner, group, mode and attributes.
CStep GiveRights(CNewFile* pNew, const COld& xOld) {
    if (xOld.hOld < 0) return CStep();
    switch (GiveAccess(pNew->Descriptor(), xOld.hOld, xOld.xOld)) {
        case EGiven::All:
            return CStep();
        case EGiven::NotAll:
            return Stop(ENewFileSave::AccessNotGiven, errno);
        case EGiven::Failed:
            break;
    }
    return Stop(ENewFileSave::Failed, errno);
}

// Make and give rights, before anything is written.
CStep MakeReady(std::unique_ptr<CNewFile>* ppNew, const COld& xOld, bool bUnnamed, bool bHidden) {
    CStep xStep = Make(ppNew, xOld, bUnnamed, bHidden);
    if (!xStep.IsDone()) xStep = GiveRights(ppNew->get(), xOld);
    if (xStep.IsDone()) ppNew->reset();
    return xStep;
}

// Write: the content, through to the storage.
CStep WriteContent(CNewFile* pNew, const std::string& szData) {
    const int nError = pNew->Write(szData);
    return nError == 0 ? CStep() : Stop(ENewFileSave::Failed, nError);
}

// Lock and look: one save at a time takes the old file's place, or writes it in place (two
// would each take the other's new file for another program's), and the old file is a live
// save's while it lies under a hidden name after an exchange. A save that holds its turn
// (bTurn) waits for no other here: one that holds the file then is on another computer, or a
// killed one whose lock the file system never let go. Where the lock is not had, the save
// goes on without it: saves as new files never mix contents, and one that finds another's new
// file in the name starts over against it. Then the last look: another program may have put a
// file of its own there since the old one was judged, or its user made it read-only meanwhile:
// then it stays.
CStep LockAndLook(std::optional<CSaveLock>* pLock, const COld& xOld, bool bTurn, CLeaseDeadline* pDeadline) {
    pLock->emplace(xOld.hOld, bTurn ? ELockWait::No : ELockWait::WhileOthersSave);
    switch (LookAt(xOld.hOld, xOld.hDir, xOld.szName, pDeadline)) {
        case ELook::Same:
            return CStep();
        case ELook::Replaced:
            return Stop(ENewFileSave::Replaced, EBUSY);
        case ELook::NotWritable:
            break;
    }
    return Stop(ENewFileSave::Failed, errno);
}

// Place: the new file takes the old one's place, or the name where there was none.
CStep Place(CNewFile* pNew, const COld& xOld, CLeaseDeadline* pDeadline, const std::function<void()>& fnLetGo) {
    return xOld.hOld >= 0 ? pNew->Replace(xOld.szName, xOld.hOld, pDeadline, fnLetGo) : pNew->PlaceNew(xOld.szName);
}

// The steps from the write on: write, a name of its own on the way to the old file's place,
// lock and look, place; fnLetGo closes the old file.
CStep Complete(CNewFile* pNew, const COld& xOld, const std::string& szData, bool bTurn, CLeaseDeadline* pDeadline,
               const std::function<void()>& fnLetGo) {
    CStep xStep = WriteContent(pNew, szData);
    if (xStep.IsDone() || xOld.hOld < 0) return xStep.IsDone() ? xStep : Place(pNew, xOld, pDeadline, {});
    xStep = pNew->NameHidden();
    if (xStep.IsDone()) return xStep;
    std::optional<CSaveLock> xLock;
    xStep = LockAndLook(&xLock, xOld, bTurn, pDeadline);
    // Letting go of the old file ends the lock on it first.
    auto fnUnlockAndLetGo = [&xLock, &fnLetGo] {
        xLock.reset();
        if (fnLetGo) fnLetGo();
    };
    return xStep.IsDone() ? xStep : Place(pNew, xOld, pDeadline, fnUnlockAndLetGo);
}

// The end of the steps as the part's result (eDone where they all went), with the last error
// set.
ENewFileSave Result(const CStep& xStep, ENewFileSave eDone) {
    if (xStep.IsDone()) return Fail(xStep.eHow, xStep.nErrno);
    SetLastError(ERROR_SUCCESS);
    return eDone;
}

}  // namespace

CNewFileSave::CNewFileSave(int hDir, std::string szName, BOOL bAppendOnly, bool bTurn, CLeaseDeadline* pDeadline)
    : m_hDir(hDir), m_szName(std::move(szName)), m_bHidden(!bAppendOnly), m_bTurn(bTurn), m_pDeadline(pDeadline) {}

CNewFileSave::~CNewFileSave() = default;

ENewFileSave CNewFileSave::Prepare(int hOld) {
    COld xOld = {m_hDir, m_szName, hOld, {}};
    if (hOld >= 0 && fstat(hOld, &xOld.xOld) != 0) return Fail(ENewFileSave::Failed, errno);
    return Result(MakeReady(&m_pNew, xOld, true, m_bHidden), ENewFileSave::Ready);
}

const struct stat* CNewFileSave::Made() const { return m_pNew != nullptr ? &m_pNew->Status() : nullptr; }

ENewFileSave CNewFileSave::Finish(int hOld, const std::string& szData, const std::function<void()>& fnLetGo) {
    COld xOld = {m_hDir, m_szName, hOld, {}};
    if (m_pNew == nullptr || (hOld >= 0 && fstat(hOld, &xOld.xOld) != 0)) return Fail(ENewFileSave::Failed, errno);
    CStep xStep = Complete(m_pNew.get(), xOld, szData, m_bTurn, m_pDeadline, fnLetGo);
    // Retry: an unnamed file that may not be given a name (a sandbox's filter refusing linkat)
    // is made again, with a hidden name from the start; in an append-only folder no file with
    // a hidden name could ever be renamed or removed.
    if (xStep.bNamingFiltered && m_bHidden) {
        xStep = MakeReady(&m_pNew, xOld, false, m_bHidden);
        if (!xStep.IsDone()) xStep = Complete(m_pNew.get(), xOld, szData, m_bTurn, m_pDeadline, fnLetGo);
    }
    xStep.bNamingFiltered = false;
    m_pNew.reset();
    if (!xStep.IsDone()) {
        // The new entry of the folder must reach the storage too.
        const int hSync = openat(m_hDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (hSync >= 0) {
            fsync(hSync);
            close(hSync);
        }
    }
    return Result(xStep, ENewFileSave::Saved);
}
