#include "platform/FileSaveNew.h"

#include "platform/FileBytes.h"
#include "platform/FileSaveAccess.h"
#include "platform/FileSaveLeftovers.h"
#include "platform/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Tries of random names before a save gives up: far too many for leftovers to take them all.
const int kNameTries = 1000;

// An extended attribute's value, or a list of names (szName null); FALSE with errno set.
bool ReadAttribute(int hFile, const char* szName, std::string* pszValue) {
    for (int nTry = 0; nTry < 4; ++nTry) {
        ssize_t nSize = szName != nullptr ? fgetxattr(hFile, szName, nullptr, 0) : flistxattr(hFile, nullptr, 0);
        if (nSize < 0) return false;
        pszValue->assign(static_cast<size_t>(nSize), '\0');
        nSize = szName != nullptr ? fgetxattr(hFile, szName, pszValue->data(), pszValue->size())
                                  : flistxattr(hFile, pszValue->data(), pszValue->size());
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

// Gives the new file the old one's extended attributes (tags and comments of file managers,
// labels): NotAll where one cannot be given, for then only the old file itself keeps them.
EGiven GiveAttributes(int hNew, int hOld) {
    std::string szNames;
    if (!ReadAttribute(hOld, nullptr, &szNames)) return errno == ENOTSUP ? EGiven::All : EGiven::NotAll;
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

// Gives the new file the old one's owner, group, mode and attributes, on its descriptor, and
// looks that they arrived (some file systems take a change and keep what they had).
EGiven GiveAccess(int hNew, int hOld, const struct stat& xOld) {
    struct stat xNew;
    if (fstat(hNew, &xNew) != 0) return EGiven::Failed;
    if (xNew.st_uid != xOld.st_uid || xNew.st_gid != xOld.st_gid) {
        const uid_t nUid = xNew.st_uid != xOld.st_uid ? xOld.st_uid : static_cast<uid_t>(-1);
        const gid_t nGid = xNew.st_gid != xOld.st_gid ? xOld.st_gid : static_cast<gid_t>(-1);
        if (fchown(hNew, nUid, nGid) != 0) return EGiven::NotAll;
        // A change of owner clears the set-id bits.
        if (fstat(hNew, &xNew) != 0) return EGiven::Failed;
    }
    // No change asked where none is needed: some file systems refuse every one (a disk mounted
    // for everyone gives each new file the same owner and mode).
    if ((xNew.st_mode & 07777) != (xOld.st_mode & 07777) && fchmod(hNew, xOld.st_mode & 07777) != 0) {
        return errno == EPERM || errno == ENOSYS || errno == ENOTSUP ? EGiven::NotAll : EGiven::Failed;
    }
    if (fstat(hNew, &xNew) != 0) return EGiven::Failed;
    if (xNew.st_uid != xOld.st_uid || xNew.st_gid != xOld.st_gid || (xNew.st_mode & 07777) != (xOld.st_mode & 07777)) {
        return EGiven::NotAll;
    }
    return GiveAttributes(hNew, hOld);
}

// The new file in the folder: removed again unless it took its place.
class CNewFile {
public:
    explicit CNewFile(int hDir) : m_hDir(hDir) {}
    ~CNewFile() {
        // Only while the name is its own: a file the save moved there from the target's name
        // and could not put back is another program's.
        if (!m_szName.empty() && NameHoldsIt(m_szName)) unlinkat(m_hDir, m_szName.c_str(), 0);
        if (m_hFile >= 0) close(m_hFile);
    }
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    int Descriptor() const { return m_hFile; }
    // Whether the file was unnamed and could not be given a name.
    bool IsNamingRefused() const { return m_bNamingRefused; }

    // Without a name where the file system allows and bUnnamed (it gets one through /proc),
    // else under a random hidden one; held by a lock for as long as this save lives, so that
    // no other save takes it for a leftover. FALSE with errno set.
    bool Create(mode_t nMode, bool bUnnamed) {
        if (bUnnamed && access("/proc/self/fd", X_OK) == 0) {
            m_hFile = openat(m_hDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, nMode);
            // A file system, or a kernel, that has no unnamed files.
            if (m_hFile < 0 && errno != ENOTSUP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) return false;
        }
        if (m_hFile < 0 && !TakeHiddenName([this, nMode](const std::string& szName) {
                m_hFile = openat(m_hDir, szName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, nMode);
                return m_hFile >= 0;
            })) {
            return false;
        }
        flock(m_hFile, LOCK_EX | LOCK_NB);
        return true;
    }

    // Writes szData through to the storage; 0 or the errno.
    int Write(const std::string& szData) {
        size_t nWritten = 0;
        if (int nError = WriteBytesAt(m_hFile, szData.data(), szData.size(), 0, &nWritten); nError != 0) return nError;
        if (fsync(m_hFile) != 0) return errno;
        // Some file systems report a failed write only when a descriptor of the file is
        // closed; the file itself stays open, for an unnamed one gets its name through it.
        int hCopy = fcntl(m_hFile, F_DUPFD_CLOEXEC, 0);
        if (hCopy < 0) return errno;
        return close(hCopy) == 0 ? 0 : errno;
    }

    // Takes the place of the old file hOld (status xOld at the start) as szTarget in one step.
    // FALSE with errno set; FALSE with *pbOther set where the name no longer led to the old
    // file: it then leads to another program's file, untouched, or to nothing.
    bool Replace(const std::string& szTarget, int hOld, const struct stat& xOld, bool* pbOther) {
        *pbOther = false;
        if (m_szName.empty() && !TakeHiddenName([this](const std::string& szName) { return LinkUnnamed(szName); })) {
            return false;
        }
        if (!Exchange(szTarget)) {
            // The old file lost its name meanwhile: whatever has it next is the file to save to.
            if (errno == ENOENT) *pbOther = true;
            if (!IsNoExchangeHere()) return false;
            // A rename replaces whatever has the name by then: one last look at it first.
            struct stat xNow;
            if (fstat(hOld, &xNow) != 0) return false;
            if (!NameLeadsTo(m_hDir, szTarget, xNow)) {
                *pbOther = true;
                errno = EBUSY;
                return false;
            }
            if (renameat(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str()) != 0) return false;
            m_szName.clear();
            return true;
        }
        // The name holds the new file, and the hidden name what had the name until now.
        if (NameLeadsTo(m_hDir, m_szName, xOld)) {
            unlinkat(m_hDir, m_szName.c_str(), 0);
            m_szName.clear();
            return true;
        }
        // Another program put a file of its own there after the old one was judged: it goes
        // back, by a rename where the exchange fails (then the new file loses its name).
        *pbOther = true;
        if (!Exchange(szTarget)) {
            if (renameat(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str()) == 0) m_szName.clear();
            errno = EBUSY;
            return false;
        }
        // Yet another file came under the name between the two exchanges: the last one to
        // come takes it back, and the one it replaced stays where it is.
        if (!NameHoldsIt(m_szName) && Exchange(szTarget)) m_szName.clear();
        errno = EBUSY;
        return false;
    }

    // Puts the file under szTarget where no file has that name; EEXIST where one has.
    bool PlaceNew(const std::string& szTarget) {
        if (m_szName.empty()) return LinkUnnamed(szTarget);
        if (renameat2(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str(), RENAME_NOREPLACE) == 0) {
            m_szName.clear();
            return true;
        }
        // No such move here, or a sandbox's filter refuses it: a second name never replaces
        // either (the first goes at the end).
        if (!IsNoRenameFlagHere()) return false;
        if (linkat(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str(), 0) == 0) return true;
        if (errno == EEXIST) return false;
        // No second names either: look, then move.
        struct stat xStat;
        if (fstatat(m_hDir, szTarget.c_str(), &xStat, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return false;
        }
        if (renameat(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str()) != 0) return false;
        m_szName.clear();
        return true;
    }

private:
    // Gives the file a random hidden name through fnName, which says whether it took the name
    // (errno EEXIST: taken already, another is tried). FALSE with errno set.
    template <class FnName>
    bool TakeHiddenName(FnName fnName) {
        for (int i = 0; i < kNameTries; ++i) {
            std::string szName = NewSaveFileName();
            if (fnName(szName)) {
                m_szName = std::move(szName);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    // Whether errno says that a move with a flag (renameat2) cannot be made here, though a
    // plain rename may still work: the file system has no such move (FUSE, network file
    // systems), or a sandbox's filter refuses the call (EPERM, EACCES; an append-only folder,
    // which refuses the rename too).
    static bool IsNoRenameFlagHere() {
        return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EPERM || errno == EACCES;
    }

    // The same for the exchange of two names, which overlayfs makes only after copying the old
    // file up from its lower layer, for which the upper one may lack the room (ENOSPC) or the
    // way (EXDEV).
    static bool IsNoExchangeHere() { return IsNoRenameFlagHere() || errno == ENOSPC || errno == EXDEV; }

    // Swaps the file's hidden name and szTarget in one step.
    bool Exchange(const std::string& szTarget) const {
        return renameat2(m_hDir, m_szName.c_str(), m_hDir, szTarget.c_str(), RENAME_EXCHANGE) == 0;
    }

    // Whether szName in the folder leads to this file.
    bool NameHoldsIt(const std::string& szName) const {
        struct stat xFile;
        return fstat(m_hFile, &xFile) == 0 && NameLeadsTo(m_hDir, szName, xFile);
    }

    // A name for the unnamed file; never replaces one that is there (EEXIST). A sandbox's
    // filter may refuse the call (EPERM, ENOSYS): then no unnamed file of this save gets one.
    bool LinkUnnamed(const std::string& szName) {
        const std::string szSelf = "/proc/self/fd/" + std::to_string(m_hFile);
        if (linkat(AT_FDCWD, szSelf.c_str(), m_hDir, szName.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        m_bNamingRefused = errno == EPERM || errno == ENOSYS;
        return false;
    }

    int m_hDir;
    int m_hFile = -1;
    // Its name in the folder while it is not yet in its place; empty while it has none.
    std::string m_szName;
    bool m_bNamingRefused = false;
};

ENewFileSave Fail(ENewFileSave eWhy, int nErrno) {
    FailWithErrno(nErrno);
    return eWhy;
}

// Whether errno says that this user may not do it, rather than that it could not be done.
bool IsRefused() { return errno == EACCES || errno == EPERM; }

// One try of SaveAsNewFile, with the new file unnamed while written where bUnnamed and the
// file system allows; *pbNamingRefused where it could then not be given a name.
ENewFileSave SaveOnce(int hDir, const std::string& szName, int hOld, const struct stat& xOld, const std::string& szData,
                      bool bUnnamed, bool* pbNamingRefused) {
    CNewFile xNew(hDir);
    // Private to its owner until it has the old file's rights.
    if (!xNew.Create(hOld >= 0 ? 0600 : 0666, bUnnamed)) {
        return Fail(IsRefused() ? ENewFileSave::CreateRefused : ENewFileSave::Failed, errno);
    }
    if (hOld >= 0) {
        const EGiven eGiven = GiveAccess(xNew.Descriptor(), hOld, xOld);
        if (eGiven != EGiven::All) {
            return Fail(eGiven == EGiven::NotAll ? ENewFileSave::AccessNotGiven : ENewFileSave::Failed, errno);
        }
    }
    if (int nError = xNew.Write(szData); nError != 0) return Fail(ENewFileSave::Failed, nError);
    bool bOther = false;
    if (hOld >= 0 ? !xNew.Replace(szName, hOld, xOld, &bOther) : !xNew.PlaceNew(szName)) {
        *pbNamingRefused = xNew.IsNamingRefused();
        if (bOther) return Fail(ENewFileSave::Replaced, errno);
        return Fail(hOld >= 0 && IsRefused() ? ENewFileSave::ReplaceRefused : ENewFileSave::Failed, errno);
    }
    return ENewFileSave::Saved;
}

}  // namespace

ENewFileSave SaveAsNewFile(int hDir, const std::string& szName, int hOld, const std::string& szData) {
    struct stat xOld = {};
    if (hOld >= 0 && fstat(hOld, &xOld) != 0) return Fail(ENewFileSave::Failed, errno);
    bool bNamingRefused = false;
    ENewFileSave eSaved = SaveOnce(hDir, szName, hOld, xOld, szData, true, &bNamingRefused);
    // An unnamed file that may not be given a name (a sandbox's filter refusing linkat): once
    // more, with a file that has a hidden name from the start.
    if (bNamingRefused) eSaved = SaveOnce(hDir, szName, hOld, xOld, szData, false, &bNamingRefused);
    if (eSaved != ENewFileSave::Saved) return eSaved;
    // The new entry of the folder must reach the storage too.
    const int hSync = openat(hDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hSync >= 0) {
        fsync(hSync);
        close(hSync);
    }
    // A save killed after its new file got a name left that file behind.
    RemoveSaveLeftovers(hDir);
    SetLastError(ERROR_SUCCESS);
    return ENewFileSave::Saved;
}
