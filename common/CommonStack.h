#pragma once
// A last-in, first-out stack of records of eight integers, with a text dump for diagnostics.
// It takes no lock: a stack shared by threads needs the caller's lock around every call.

#include "platform/CString.h"
#include "platform/Types.h"

class CCommonStack {
public:
    CCommonStack() = default;
    virtual ~CCommonStack();
    // The stack owns its nodes: a copy would free them twice.
    CCommonStack(const CCommonStack&) = delete;
    CCommonStack& operator=(const CCommonStack&) = delete;

    // Returns the new count.
    int Push(int a, int b, int c, int d, int e, int f, int g, int h);
    // FALSE, writing nothing, when the stack is empty; each output may be null.
    BOOL Pop(int* pa, int* pb, int* pc, int* pd, int* pe, int* pf, int* pg, int* ph);
    // "<count> items: " and then "{a,b,c,d,e,f,g,h} " for every record, newest first.
    CString ToString() const;
    void RemoveAll();

    int GetCount() const { return m_nCount; }

private:
    struct CNode {
        int nValues[8];
        CNode* pNext;  // the next older record
    };

    CNode* m_pHead = nullptr;  // newest
    CNode* m_pTail = nullptr;  // oldest
    int m_nCount = 0;
};
