#pragma once
// A scripted file-dialog handler for tests: while it lives it answers every file dialog with
// the planned answers in order (Cancel once they run out) and records each request with the
// answer it gave. It puts the previous handler back when it ends.
//
//     CFileDialogScript xFiles;
//     xFiles.PlanPath(xDir.Path("project.tvc"));
//     ...code under test...
//     EXPECT_EQ(xFiles.GetAt(0).szDefExt, CString(u"tvc"));

#include "platform/FileDialog.h"

#include <deque>
#include <mutex>
#include <vector>

struct CFileDialogShown : CFileDialogRequest {
    CFileDialogAnswer xAnswer;
};

class CFileDialogScript {
public:
    CFileDialogScript();
    ~CFileDialogScript();
    CFileDialogScript(const CFileDialogScript&) = delete;
    CFileDialogScript& operator=(const CFileDialogScript&) = delete;

    // OK with this path (and, when above 0, this filter chosen).
    void PlanPath(const CString& szPath, int nFilterIndex = 0);
    void PlanCancel();
    int GetPlannedLeft() const;

    int GetCount() const;
    // A copy of request nIndex in the order shown; an empty one for an index out of range.
    CFileDialogShown GetAt(int nIndex) const;
    void Clear();

private:
    CFileDialogAnswer Answer(const CFileDialogRequest& xRequest);

    mutable std::mutex m_xLock;
    std::deque<CFileDialogAnswer> m_xPlan;
    std::vector<CFileDialogShown> m_xShown;
    FileDialogHandler m_fnPrevious;
};
