#pragma once
// The way of a save by a new file: made in the old file's folder (without a name while it is
// written where the file system allows, else under a hidden one), given the old file's owner,
// group, mode and attributes and no access list, written through to the storage, and put in
// the old file's place in one step: by an exchange of the names, after which the file that
// left the name is looked at once more (still the one judged, still writable, its rights as
// given: a change made to them meanwhile is carried over, or the names go back), else by a
// rename after a last look. Without an old file, a file that appeared under the name is never
// replaced, but where neither a move that never replaces nor a second name can be made.

#include "platform/FileOpen.h"
#include "platform/save/Common.h"
#include "platform/save/FileSystem.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <sys/stat.h>

class CNewFile;

class CNewFileSave {
public:
    CNewFileSave(int hDir, const std::string& szName, const CFileSystem& xFs, bool bAppendOnly,
                 CLeaseDeadline* pDeadline);
    ~CNewFileSave();
    CNewFileSave(const CNewFileSave&) = delete;
    CNewFileSave& operator=(const CNewFileSave&) = delete;

    // Makes the new file with what the old file (any descriptor; -1 for none) has: Done;
    // InPlace where the folder takes no new file from this user or the new file cannot be
    // given what the old one has; Failed. Nothing is left behind but on Done.
    EEnd Prepare(int hOld);
    // The status of the file made, as the file system showed it then; null before.
    const struct stat* Made() const;
    // After Finish: an O_PATH descriptor of the file put in place, which goes to the caller,
    // so that no later file gets its inode number while the caller holds it (-1 for none).
    int TakePlaced() { return std::exchange(m_hPlaced, -1); }
    // The old file's status as the new file was given it.
    const struct stat& Given() const { return m_xOld; }
    // Writes szData to the prepared file and puts it in the old file's place (hOld, opened
    // for reading or writing; -1 for none): Done; StartOver where another program put a file
    // under the name or took the name away (theirs untouched); InPlace where the new file may
    // not take the old one's place or the old one's rights changed beyond what a new file can
    // carry; Failed. fnLetGo closes the old file just before a rename, where a bridge renames
    // over no open file.
    // hOldPath: the old file's O_PATH descriptor, which outlives fnLetGo.
    EEnd Finish(int hOld, int hOldPath, const std::string& szData, const std::function<void()>& fnLetGo);

private:
    EEnd Make(int hOld, bool bUnnamed);
    EEnd Complete(int hOld, int hOldPath, const std::string& szData, const std::function<void()>& fnLetGo);

    int m_hDir;
    const std::string& m_szName;
    const CFileSystem& m_xFs;
    bool m_bHidden;
    CLeaseDeadline* m_pDeadline;
    std::unique_ptr<CNewFile> m_pNew;
    struct stat m_xOld = {};
    int m_hPlaced = -1;
};
