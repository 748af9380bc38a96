/*
 * Replaces the message box handler for its own lifetime and puts the previous one back when
 * destroyed. The script must outlive any box shown while it is installed, because the handler
 * refers to it. Each box takes the next planned answer, or the style's default button once the
 * plan runs out. Every box is recorded with its answer for later inspection, all under one lock.
 */
#include "platform/MessageBoxScript.h"

CMessageBoxScript::CMessageBoxScript() {
    m_fnPrevious = SetMessageBoxHandler([this](const CMessageBoxRequest& xRequest) { return Answer(xRequest); });
}

CMessageBoxScript::~CMessageBoxScript() { SetMessageBoxHandler(std::move(m_fnPrevious)); }

int CMessageBoxScript::Answer(const CMessageBoxRequest& xRequest) {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    CMessageBoxShown xShown;
    // Copies the request into the base part of the record; nAnswer is filled in next.
    static_cast<CMessageBoxRequest&>(xShown) = xRequest;
    if (!m_xPlan.empty()) {
        xShown.nAnswer = m_xPlan.front();
        m_xPlan.pop_front();
    } else {
        xShown.nAnswer = GetMessageBoxDefaultId(xRequest.nType);
    }
    m_xShown.push_back(xShown);
    return xShown.nAnswer;
}

void CMessageBoxScript::PlanAnswer(int nId) {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    m_xPlan.push_back(nId);
}

void CMessageBoxScript::PlanAnswers(std::initializer_list<int> xIds) {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    m_xPlan.insert(m_xPlan.end(), xIds.begin(), xIds.end());
}

int CMessageBoxScript::GetPlannedLeft() const {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    return static_cast<int>(m_xPlan.size());
}

int CMessageBoxScript::GetCount() const {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    return static_cast<int>(m_xShown.size());
}

CMessageBoxShown CMessageBoxScript::GetAt(int nIndex) const {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    // An index out of range gives an empty record instead of failing.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_xShown.size())) return CMessageBoxShown();
    return m_xShown[static_cast<size_t>(nIndex)];
}

CMessageBoxShown CMessageBoxScript::GetLast() const {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    return m_xShown.empty() ? CMessageBoxShown() : m_xShown.back();
}

std::vector<CMessageBoxShown> CMessageBoxScript::GetAll() const {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    return m_xShown;
}

// Drops both the planned answers that are left and the recorded boxes, while the script stays
// installed as the handler.
void CMessageBoxScript::Clear() {
    std::lock_guard<std::mutex> xGuard(m_xLock);
    m_xPlan.clear();
    m_xShown.clear();
}
