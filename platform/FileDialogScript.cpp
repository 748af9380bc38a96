/*
 * Installs Answer as the file-dialog handler while the script lives and puts the replaced handler
 * back at destruction. Answer hands out planned answers from the front of the queue; once it is
 * empty the default answer, IDCANCEL, is given. Each request is stored with the answer it got.
 * Every member takes m_xLock, so dialogs shown from several threads are recorded one at a time,
 * each with its own answer.
 */
#include "platform/FileDialogScript.h"

CFileDialogScript::CFileDialogScript() {
    // The lambda holds this, so it must not stay installed past the object; the destructor
    // reinstalls the previous handler.
    m_fnPrevious = SetFileDialogHandler([this](const CFileDialogRequest& xRequest) { return Answer(xRequest); });
}

CFileDialogScript::~CFileDialogScript() { SetFileDialogHandler(std::move(m_fnPrevious)); }

CFileDialogAnswer CFileDialogScript::Answer(const CFileDialogRequest& xRequest) {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    CFileDialogShown xShown;
    // Fills the request part of the record; xAnswer stays IDCANCEL unless a plan entry follows.
    static_cast<CFileDialogRequest&>(xShown) = xRequest;
    if (!m_xPlan.empty()) {
        xShown.xAnswer = m_xPlan.front();
        m_xPlan.pop_front();
    }
    m_xShown.push_back(xShown);
    return xShown.xAnswer;
}

void CFileDialogScript::PlanPath(const CString& szPath, int nFilterIndex) {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    CFileDialogAnswer xAnswer;
    xAnswer.nResult = IDOK;
    xAnswer.szPath = szPath;
    xAnswer.nFilterIndex = nFilterIndex;
    m_xPlan.push_back(xAnswer);
}

void CFileDialogScript::PlanCancel() {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    // A default answer: IDCANCEL, empty path, filter index 0.
    m_xPlan.push_back(CFileDialogAnswer());
}

int CFileDialogScript::GetPlannedLeft() const {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    return static_cast<int>(m_xPlan.size());
}

int CFileDialogScript::GetCount() const {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    return static_cast<int>(m_xShown.size());
}

CFileDialogShown CFileDialogScript::GetAt(int nIndex) const {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    // Out of range gives a default record, whose answer reads IDCANCEL.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_xShown.size())) return CFileDialogShown();
    return m_xShown[static_cast<size_t>(nIndex)];
}

void CFileDialogScript::Clear() {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    m_xPlan.clear();
    m_xShown.clear();
}
