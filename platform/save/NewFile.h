#pragma once
// The way of a save by a new file beside the old one, given the old file's owner, group, mode
// and attributes and no access list, synced, and put in its place by an exchange of the names,
// else by a rename after a last look.

#include "platform/FileOpen.h"
#include "platform/save/Common.h"

#include <functional>
#include <string>
#include <utility>
#include <sys/stat.h>

class CNewFile {
public:
    CNewFile(int hDir, const std::string& szTarget, const CFileSystem& xFs, bool bAppendOnly,
             CLeaseDeadline* pDeadline);
    ~CNewFile();
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    // Makes it with what the old file hOld (any descriptor; -1 for none) has: Done; InPlace where
    // it cannot be made or given that; Failed.
    EEnd Prepare(int hOld);
    // Its status as made, after Prepare; else null.
    const struct stat* Made() const { return m_hFile >= 0 ? &m_xFile : nullptr; }
    // After Prepare's Done: writes szData and puts the file in the place of hOld (open; -1 for
    // none): Done; StartOver where the name came to lead elsewhere; InPlace where it may not take
    // the old file's place or carry its rights; Failed. fnLetGo closes the old file, for a
    // bridge that renames over no open file.
    EEnd Finish(int hOld, const std::string& szData, const std::function<void()>& fnLetGo);
    // After Finish: an O_PATH descriptor of the file placed, so that no later file gets its inode.
    int TakePlaced() { return std::exchange(m_hPlaced, -1); }
    // The old file's status as the new file was given it.
    const struct stat& Given() const { return m_xOld; }

private:
    EEnd Complete(int hOld, const std::string& szData, const std::function<void()>& fnLetGo);
    EEnd Replace(int hOld, const std::function<void()>& fnLetGo);
    EEnd Rename(const std::function<void()>& fnLetGo);
    void GiveBack();
    EEnd PlaceNew();
    bool Exchange() const;
    int Move(unsigned int nFlags) const;
    int Remove() const;
    bool Close();
    bool CloseACopy();
    bool NameHoldsIt(const std::string& szName) const;
    void Drop();

    int m_hDir;
    const std::string& m_szTarget;
    const CFileSystem& m_xFs;
    bool m_bAppendOnly;
    CLeaseDeadline* m_pDeadline;
    struct stat m_xOld = {};
    int m_hFile = -1;
    // Kept until the save has read the name back.
    int m_hKeep = -1;
    int m_hPlaced = -1;
    struct stat m_xFile = {};
    bool m_bFlushed = false;
    // Its hidden name while it is not in its place; empty while it has none.
    std::string m_szName;
};
