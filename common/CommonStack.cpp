/*
 * Keeps the records in a singly linked list from newest to oldest. Push links a node in front of
 * the head, Pop takes the head away, and the destructor frees whatever is left through RemoveAll.
 * m_pTail is set on the first push into an empty stack and cleared when the stack empties.
 */
#include "common/CommonStack.h"

CCommonStack::~CCommonStack() { RemoveAll(); }

int CCommonStack::Push(int a, int b, int c, int d, int e, int f, int g, int h) {
    // The node starts with no next node; on an empty stack it becomes the tail as well.
    CNode* pNode = new CNode{{a, b, c, d, e, f, g, h}, nullptr};
    if (m_pHead != nullptr) {
        pNode->pNext = m_pHead;
        m_pHead = pNode;
    } else {
        m_pHead = pNode;
        m_pTail = pNode;
    }
    return ++m_nCount;
}

BOOL CCommonStack::Pop(int* pa, int* pb, int* pc, int* pd, int* pe, int* pf, int* pg, int* ph) {
    if (m_pHead == nullptr) return FALSE;
    int* pOut[8] = {pa, pb, pc, pd, pe, pf, pg, ph};
    for (int i = 0; i < 8; i++) {
        if (pOut[i] != nullptr) *pOut[i] = m_pHead->nValues[i];
    }
    CNode* pNext = m_pHead->pNext;
    delete m_pHead;
    m_pHead = pNext;
    m_nCount--;
    // Emptying the stack resets the tail and the count together.
    if (m_pHead == nullptr) {
        m_pTail = nullptr;
        m_nCount = 0;
    }
    return TRUE;
}

CString CCommonStack::ToString() const {
    CString szText;
    szText.Format(u"%i items: ", m_nCount);
    for (const CNode* pNode = m_pHead; pNode != nullptr; pNode = pNode->pNext) {
        const int* n = pNode->nValues;
        szText.AppendFormat(u"{%i,%i,%i,%i,%i,%i,%i,%i} ", n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
    }
    return szText;
}

void CCommonStack::RemoveAll() {
    while (m_pHead != nullptr) {
        CNode* pNext = m_pHead->pNext;
        delete m_pHead;
        m_pHead = pNext;
    }
    m_pTail = nullptr;
    m_nCount = 0;
}
