#pragma once
// A scripted message-box handler for tests: while it lives it answers every box, from any
// thread, with the planned answers in order (the default button once they run out), and
// records each box with the answer it gave. It puts the previous handler back when it ends;
// join the threads that may show boxes before that.
//
//     CMessageBoxScript xBoxes;
//     xBoxes.PlanAnswer(IDNO);
//     ...code under test...
//     EXPECT_EQ(xBoxes.GetCount(), 1);
//     EXPECT_EQ(xBoxes.GetAt(0).szCaption, CString(u"Query"));

#include "platform/MessageBox.h"

#include <deque>
#include <initializer_list>
#include <mutex>
#include <vector>

struct CMessageBoxShown : CMessageBoxRequest {
    int nAnswer = 0;
};

class CMessageBoxScript {
public:
    CMessageBoxScript();
    ~CMessageBoxScript();
    CMessageBoxScript(const CMessageBoxScript&) = delete;
    CMessageBoxScript& operator=(const CMessageBoxScript&) = delete;

    void PlanAnswer(int nId);
    void PlanAnswers(std::initializer_list<int> xIds);
    // Planned answers not used yet.
    int GetPlannedLeft() const;

    int GetCount() const;
    // A copy of box nIndex in the order shown; an empty request for an index out of range.
    CMessageBoxShown GetAt(int nIndex) const;
    CMessageBoxShown GetLast() const;
    std::vector<CMessageBoxShown> GetAll() const;
    // Forgets the boxes shown and the answers planned.
    void Clear();

private:
    int Answer(const CMessageBoxRequest& xRequest);

    mutable std::mutex m_xLock;
    std::deque<int> m_xPlan;
    std::vector<CMessageBoxShown> m_xShown;
    MessageBoxHandler m_fnPrevious;
};
