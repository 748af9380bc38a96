#include "platform/save/NewFile.h"

#include "platform/FileBytes.h"
#include "platform/LastError.h"
#include "platform/save/Access.h"
#include "platform/save/Leftovers.h"
#include "platform/save/Turn.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const int kNameTries = 1000;

// A denial sends the save in place; any other failure would lose the old file there too.
EEnd FailForErrno() { return FailEnd(errno, IsDenied(errno) ? EEnd::InPlace : EEnd::Failed); }

// Whether a question about owner or attributes that got no answer (nErrno) leaves nothing to
// keep: where the file system keeps none and the other file gets the same answer (fnAsk). A
// denial says nothing of that (NFS lets only the owner ask).
template <class FnAsk>
bool NothingToKeep(const CFileSystem& xFs, int nErrno, FnAsk fnAsk) {
    return !IsDenied(nErrno) && !xFs.KeepsListsAndAttributes() && !fnAsk() && errno == nErrno;
}

// The old file's extended attributes (file managers' tags and comments, labels) on the new.
bool GiveAttributes(int hNew, int hOld, const CFileSystem& xFs) {
    std::string szNames;
    // smbnetfs is not asked for the list where both files refuse a users' name alike; elsewhere
    // it is, as a file system without users' attributes may keep others (NFS's system.nfs4_acl).
    const char kAnyName[] = "user.tavelin";
    if (xFs.eBridge == EBridge::SmbNetFs && !ReadAttribute(hOld, kAnyName, &szNames) && errno == ENOTSUP &&
        NothingToKeep(xFs, ENOTSUP, [&] { return ReadAttribute(hNew, kAnyName, &szNames); })) {
        return true;
    }
    if (!ReadAttribute(hOld, nullptr, &szNames)) {
        return NothingToKeep(xFs, errno, [&] { return ReadAttribute(hNew, nullptr, &szNames); });
    }
    for (size_t nAt = 0; nAt < szNames.size();) {
        const std::string szName = szNames.substr(nAt, szNames.find('\0', nAt) - nAt);
        nAt += szName.size() + 1;
        std::string szValue, szHas;
        if (szName.empty()) continue;
        if (!ReadAttribute(hOld, szName.c_str(), &szValue)) {
            if (errno == ENODATA) continue;
            return false;
        }
        if (ReadAttribute(hNew, szName.c_str(), &szHas) && szHas == szValue) continue;
        if (fsetxattr(hNew, szName.c_str(), szValue.data(), szValue.size(), 0) != 0) return false;
    }
    return true;
}

// Gives the new file the old one's owner, group, mode and attributes and looks that they arrived
// (some file systems take a change and keep what they had): Done, InPlace, Failed.
EEnd GiveAccess(int hNew, int hOld, const struct stat& xOld, const CFileSystem& xFs) {
    // No access list on the new file, as the old has none: a folder's default list would open the
    // project to its users. Where the old file's list gets no answer, the new one's must get the same.
    const EAccessList eOld = AccessListOf(hOld);
    if (eOld == EAccessList::Some) return FailEnd(EPERM, EEnd::InPlace);
    const int nOldErrno = errno;
    auto fnNoList = [&] {
        const EAccessList eNew = AccessListOf(hNew);
        return eOld == EAccessList::None ? eNew == EAccessList::None
                                         : eNew == EAccessList::Unknown && errno == nOldErrno && !IsDenied(nOldErrno) &&
                                               !xFs.KeepsListsAndAttributes();
    };
    if (AccessListOf(hNew) == EAccessList::Some && fremovexattr(hNew, kAccessListName) != 0) return FailForErrno();
    if (!fnNoList()) return FailEnd(EPERM, EEnd::InPlace);
    struct stat xNew;
    if (fstat(hNew, &xNew) != 0) return FailEnd(errno);
    // A bridge that shows every file under the server's account (kio-fuse) sets no owner, not even
    // the old file's own: nothing to keep there.
    bool bOwnerShown = false;
    if (xNew.st_uid != xOld.st_uid || xNew.st_gid != xOld.st_gid) {
        const uid_t nUid = xNew.st_uid != xOld.st_uid ? xOld.st_uid : static_cast<uid_t>(-1);
        const gid_t nGid = xNew.st_gid != xOld.st_gid ? xOld.st_gid : static_cast<gid_t>(-1);
        if (fchown(hNew, nUid, nGid) != 0) {
            bOwnerShown = NothingToKeep(xFs, errno, [&] { return fchownat(hOld, "", nUid, nGid, AT_EMPTY_PATH) == 0; });
            if (!bOwnerShown) return FailEnd(EPERM, EEnd::InPlace);
        }
        // A change of owner clears the set-id bits.
        if (fstat(hNew, &xNew) != 0) return FailEnd(errno);
    }
    // No change asked where none is needed: a disk mounted for everyone refuses every one.
    if ((xNew.st_mode & 07777) != (xOld.st_mode & 07777) && fchmod(hNew, xOld.st_mode & 07777) != 0) {
        return FailEnd(errno, IsFilteredCall(errno) || errno == ENOTSUP ? EEnd::InPlace : EEnd::Failed);
    }
    if (fstat(hNew, &xNew) != 0) return FailEnd(errno);
    // Execute bits need not arrive but on the kernel's own file systems: a bridge to a Windows share
    // derives them from the name. A project is never run.
    const mode_t nDiffer = (xNew.st_mode ^ xOld.st_mode) & 07777;
    const bool bModeKept = nDiffer == 0 || ((nDiffer & ~static_cast<mode_t>(0111)) == 0 && !xFs.bLocal);
    const bool bOwnerKept = bOwnerShown || (xNew.st_uid == xOld.st_uid && xNew.st_gid == xOld.st_gid);
    if (!bOwnerKept || !bModeKept || !fnNoList() || !GiveAttributes(hNew, hOld, xFs)) {
        return FailEnd(IsDenied(errno) ? errno : EPERM, EEnd::InPlace);
    }
    return EEnd::Done;
}

// Whether errno says that a move with a flag cannot be made here though a rename can (FUSE, network
// file systems, a filter; for the exchange also overlayfs that cannot copy the old file up).
bool IsNoRenameFlagHere() { return errno == EINVAL || errno == ENOTSUP || IsFilteredCall(errno); }
bool IsNoExchangeHere() { return IsNoRenameFlagHere() || errno == ENOSPC || errno == EXDEV; }

// Whether the old file's owner, group, mode or access list changed since it was judged.
bool RightsChanged(const struct stat& xGiven, const struct stat& xNow, int hOld) {
    return xGiven.st_uid != xNow.st_uid || xGiven.st_gid != xNow.st_gid ||
           (xGiven.st_mode & 07777) != (xNow.st_mode & 07777) || AccessListOf(hOld) == EAccessList::Some;
}

}  // namespace

CNewFile::CNewFile(int hDir, const std::string& szTarget, const CFileSystem& xFs, bool bAppendOnly,
                   CLeaseDeadline* pDeadline)
    : m_hDir(hDir), m_szTarget(szTarget), m_xFs(xFs), m_bAppendOnly(bAppendOnly), m_pDeadline(pDeadline) {}

CNewFile::~CNewFile() {
    Drop();
    if (m_hPlaced >= 0) close(m_hPlaced);
}

// Closed first: some bridges remove no open file. Removed only while the name is its own.
void CNewFile::Drop() {
    Close();
    if (!m_szName.empty() && NameHoldsIt(m_szName)) Remove();
    m_szName.clear();
    if (m_hKeep >= 0) close(m_hKeep);
    m_hKeep = -1;
}

// Under a hidden name, private to its owner until it has the old file's rights, and flocked
// while open, so that no save takes it for a leftover. None in an append-only folder, where it
// could never go again. Nothing is left behind but on Done.
EEnd CNewFile::Prepare(int hOld) {
    if (hOld >= 0 && fstat(hOld, &m_xOld) != 0) return FailEnd(errno);
    if (m_bAppendOnly) return FailEnd(EPERM, EEnd::InPlace);
    for (int i = 0; i < kNameTries && m_hFile < 0; ++i) {
        std::string szName = NewSaveFileName();
        m_hFile = openat(m_hDir, szName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         hOld >= 0 ? 0600 : 0666);
        if (m_hFile >= 0) m_szName = std::move(szName);
        if (m_hFile < 0 && errno != EEXIST) break;
    }
    if (m_hFile < 0) return FailForErrno();
    flock(m_hFile, LOCK_EX | LOCK_NB);
    m_hKeep = open(SelfPath(m_hFile).c_str(), O_PATH | O_CLOEXEC);
    EEnd eEnd = fstat(m_hFile, &m_xFile) == 0 ? EEnd::Done : FailEnd(errno);
    if (eEnd == EEnd::Done && hOld >= 0) eEnd = GiveAccess(m_hFile, hOld, m_xOld, m_xFs);
    if (eEnd != EEnd::Done) Drop();
    return eEnd;
}

EEnd CNewFile::Finish(int hOld, const std::string& szData, const std::function<void()>& fnLetGo) {
    const EEnd eEnd = Complete(hOld, szData, fnLetGo);
    if (eEnd == EEnd::Done) m_hPlaced = std::exchange(m_hKeep, -1);
    Drop();
    // The folder's new entry must reach the storage too.
    const int hSync = eEnd == EEnd::Done ? openat(m_hDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (hSync >= 0) {
        fsync(hSync);
        close(hSync);
    }
    return eEnd;
}

EEnd CNewFile::Complete(int hOld, const std::string& szData, const std::function<void()>& fnLetGo) {
    size_t nWritten = 0;
    if (int nError = WriteBytesAt(m_hFile, szData.data(), szData.size(), 0, &nWritten); nError != 0) {
        return FailEnd(nError);
    }
    // Some file systems tell of a failed write only at a close (of a copy: the file itself stays
    // open until its rights are final).
    if (fsync(m_hFile) != 0 || !CloseACopy()) return FailEnd(errno);
    if (hOld < 0) return PlaceNew();
    // The file's lock marks the old file as a live save's while it lies under a hidden name after
    // the exchange, and keeps saves in place out. Not waited for: a new file never mixes. Then the
    // last look: still the old file, still writable.
    std::optional<CSaveLock> xLock(std::in_place, hOld, false);
    const EEnd eEnd = LookAt(hOld, m_hDir, m_szTarget, m_xFs, m_pDeadline);
    if (eEnd != EEnd::Done) return eEnd == EEnd::StartOver ? FailEnd(EBUSY, eEnd) : eEnd;
    return Replace(hOld, [&xLock, &fnLetGo] {
        xLock.reset();
        if (fnLetGo) fnLetGo();
    });
}

// Takes the place of the old file hOld, of status m_xOld when it was judged.
EEnd CNewFile::Replace(int hOld, const std::function<void()>& fnLetGo) {
    if (!Exchange()) {
        // The old file lost its name meanwhile: whatever has it next is the file to save to.
        if (errno == ENOENT) return FailEnd(EBUSY, EEnd::StartOver);
        return IsNoExchangeHere() ? Rename(fnLetGo) : FailForErrno();
    }
    // The old file, now under the hidden name: still writable, or it goes back; a change of its
    // rights since it was judged comes along.
    EEnd eEnd = LookAt(hOld, m_hDir, m_szName, m_xFs, m_pDeadline);
    struct stat xNow;
    if (eEnd == EEnd::Done && fstat(hOld, &xNow) == 0 && RightsChanged(m_xOld, xNow, hOld)) {
        eEnd = GiveAccess(m_hFile, hOld, xNow, m_xFs);
    }
    if (eEnd == EEnd::Done) {
        Remove();
        m_szName.clear();
        return EEnd::Done;
    }
    if (eEnd == EEnd::StartOver) FailWithErrno(EBUSY);
    GiveBack();
    return eEnd;
}

// A rename replaces whatever has the name by then. Closed first: some bridges rename no open file
// (smbnetfs), nor over one: then the old file is let go at the last moment.
EEnd CNewFile::Rename(const std::function<void()>& fnLetGo) {
    if (!Close()) return FailEnd(errno);
    int nResult = renameat(m_hDir, m_szName.c_str(), m_hDir, m_szTarget.c_str());
    if (nResult != 0 && WaitWhileBusy(m_xFs, errno, 0)) {
        fnLetGo();
        nResult = Move(0);
    }
    if (nResult != 0) return FailForErrno();
    m_szName.clear();
    return EEnd::Done;
}

// Gives the old file its name back after an exchange, by a rename where no second exchange can
// be made; where yet another file came under the name meanwhile, that one takes it back.
void CNewFile::GiveBack() {
    if (!Exchange()) {
        if (Move(0) == 0) m_szName.clear();
    } else if (!NameHoldsIt(m_szName) && Exchange()) {
        m_szName.clear();
    }
}

// Puts the file under the name where no file has it; EEXIST where one has.
EEnd CNewFile::PlaceNew() {
    // Closed first: some bridges rename no open file (smbnetfs).
    if (!Close()) return FailEnd(errno);
    if (Move(RENAME_NOREPLACE) == 0) {
        m_szName.clear();
        return EEnd::Done;
    }
    if (!IsNoRenameFlagHere()) return FailEnd(errno);
    // A second name never replaces either (the hidden one goes at the end).
    if (linkat(m_hDir, m_szName.c_str(), m_hDir, m_szTarget.c_str(), 0) == 0) return EEnd::Done;
    if (errno == EEXIST) return FailEnd(errno);
    // Neither: look, then move. A file put there in the instant between is replaced.
    struct stat xStat;
    if (fstatat(m_hDir, m_szTarget.c_str(), &xStat, AT_SYMLINK_NOFOLLOW) == 0) return FailEnd(EEXIST);
    if (Move(0) != 0) return FailEnd(errno);
    m_szName.clear();
    return EEnd::Done;
}

bool CNewFile::Exchange() const {
    return renameat2(m_hDir, m_szName.c_str(), m_hDir, m_szTarget.c_str(), RENAME_EXCHANGE) == 0;
}
int CNewFile::Move(unsigned int nFlags) const {
    return RetriedWhileBusy(m_xFs,
                            [&] { return renameat2(m_hDir, m_szName.c_str(), m_hDir, m_szTarget.c_str(), nFlags); });
}
int CNewFile::Remove() const {
    return RetriedWhileBusy(m_xFs, [this] { return unlinkat(m_hDir, m_szName.c_str(), 0); });
}

// Closes the file; false with errno set where the close tells of a failed write.
bool CNewFile::Close() {
    if (m_hFile < 0) return true;
    // rclone without a cache makes a file never written to only at its second close: a copy is
    // closed first.
    const bool bCopyClosed = m_bFlushed || CloseACopy();
    const int nErrno = errno;
    const int hFile = std::exchange(m_hFile, -1);
    if (close(hFile) != 0) return false;
    errno = nErrno;
    return bCopyClosed;
}
bool CNewFile::CloseACopy() {
    const int hCopy = fcntl(m_hFile, F_DUPFD_CLOEXEC, 0);
    if (hCopy < 0) return false;
    m_bFlushed = true;
    return close(hCopy) == 0;
}

bool CNewFile::NameHoldsIt(const std::string& szName) const {
    struct stat xName;
    return fstatat(m_hDir, szName.c_str(), &xName, AT_SYMLINK_NOFOLLOW) == 0 && IsSameFile(xName, m_xFile);
}
