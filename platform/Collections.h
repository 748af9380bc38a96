/*
 * Provides a doubly linked list and a vector-backed array under the framework's member names.
 * CList owns nodes created with new by its insert calls and deleted in RemoveAt, which is why
 * copying is disabled. A POSITION is a node pointer seen through the empty base __POSITION, and
 * Node casts it back. Iteration runs from GetHeadPosition through GetNext until the position
 * becomes null. CArray forwards to std::vector and indexes with at(), so a bad index throws
 * std::out_of_range.
 */
#pragma once
// The framework's list and array templates with the members the program calls. A
// POSITION is an opaque handle to a list node; it stays valid until that node is removed.

#include "platform/CString.h"
#include "platform/Types.h"

#include <utility>
#include <vector>

// An empty base with no members; CNode derives from it, so a node pointer converts to POSITION and
// back with static_cast.
struct __POSITION {};
typedef __POSITION* POSITION;

template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CList {
    struct CNode : __POSITION {
        CNode* pNext = nullptr;
        CNode* pPrev = nullptr;
        TYPE data;
        // Built from ARG_TYPE, which is LPCWSTR for CStringList, so the stored CString is
        // constructed from the raw text.
        explicit CNode(ARG_TYPE value) : data(value) {}
    };

public:
    CList() = default;
    // Copying is deleted because two lists would otherwise delete the same nodes.
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The head and tail accessors dereference the node directly, so the list must not be empty.
    TYPE& GetHead() { return m_pHead->data; }
    const TYPE& GetHead() const { return m_pHead->data; }
    TYPE& GetTail() { return m_pTail->data; }
    const TYPE& GetTail() const { return m_pTail->data; }

    POSITION AddHead(ARG_TYPE value) { return InsertNode(new CNode(value), nullptr, m_pHead); }
    POSITION AddTail(ARG_TYPE value) { return InsertNode(new CNode(value), m_pTail, nullptr); }
    // Appends a copy of each element of pOther in order; a null pOther adds nothing.
    void AddTail(const CList* pOther) {
        for (CNode* p = pOther != nullptr ? pOther->m_pHead : nullptr; p != nullptr; p = p->pNext) AddTail(p->data);
    }
    // A null position inserts at the head; InsertAfter with a null position inserts at the tail.
    POSITION InsertBefore(POSITION pos, ARG_TYPE value) {
        if (pos == nullptr) return AddHead(value);
        CNode* pAt = Node(pos);
        return InsertNode(new CNode(value), pAt->pPrev, pAt);
    }
    POSITION InsertAfter(POSITION pos, ARG_TYPE value) {
        if (pos == nullptr) return AddTail(value);
        CNode* pAt = Node(pos);
        return InsertNode(new CNode(value), pAt, pAt->pNext);
    }

    // Moves the value out before the node is deleted; the list must not be empty.
    TYPE RemoveHead() {
        TYPE value = std::move(m_pHead->data);
        RemoveAt(m_pHead);
        return value;
    }
    TYPE RemoveTail() {
        TYPE value = std::move(m_pTail->data);
        RemoveAt(m_pTail);
        return value;
    }
    // Relinks the neighbours, or the head or tail when the node sits at an end; the POSITION is
    // invalid afterwards. A null position does nothing.
    void RemoveAt(POSITION pos) {
        CNode* p = Node(pos);
        if (p == nullptr) return;
        (p->pPrev != nullptr ? p->pPrev->pNext : m_pHead) = p->pNext;
        (p->pNext != nullptr ? p->pNext->pPrev : m_pTail) = p->pPrev;
        delete p;
        m_nCount--;
    }
    void RemoveAll() {
        while (m_pHead != nullptr) RemoveAt(m_pHead);
    }

    POSITION GetHeadPosition() const { return m_pHead; }
    POSITION GetTailPosition() const { return m_pTail; }
    // Returns the element at pos and moves pos to the next node, or to null after the tail, which
    // ends the usual loop.
    TYPE& GetNext(POSITION& pos) {
        CNode* p = Node(pos);
        pos = p->pNext;
        return p->data;
    }
    const TYPE& GetNext(POSITION& pos) const {
        CNode* p = Node(pos);
        pos = p->pNext;
        return p->data;
    }
    TYPE& GetPrev(POSITION& pos) {
        CNode* p = Node(pos);
        pos = p->pPrev;
        return p->data;
    }
    TYPE& GetAt(POSITION pos) { return Node(pos)->data; }
    const TYPE& GetAt(POSITION pos) const { return Node(pos)->data; }
    void SetAt(POSITION pos, ARG_TYPE value) { Node(pos)->data = value; }

    // Compares with operator== and starts after startAfter, so passing back the previous result
    // finds the next duplicate.
    POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
        CNode* p = startAfter != nullptr ? Node(startAfter)->pNext : m_pHead;
        for (; p != nullptr; p = p->pNext) {
            if (p->data == value) return p;
        }
        return nullptr;
    }
    // Walks from the head, so the cost grows with the index; an index outside 0 to count-1 gives
    // null. With 3 elements, index 2 is the tail and index 3 is null.
    POSITION FindIndex(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
        CNode* p = m_pHead;
        while (nIndex-- > 0) p = p->pNext;
        return p;
    }

private:
    static CNode* Node(POSITION pos) { return static_cast<CNode*>(pos); }
    // The conditional lvalues link the node into its neighbour or, at an end, into m_pHead or
    // m_pTail; in an empty list both are null, so the node becomes both head and tail.
    POSITION InsertNode(CNode* p, CNode* pPrev, CNode* pNext) {
        p->pPrev = pPrev;
        p->pNext = pNext;
        (pPrev != nullptr ? pPrev->pNext : m_pHead) = p;
        (pNext != nullptr ? pNext->pPrev : m_pTail) = p;
        m_nCount++;
        return p;
    }

    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;
    INT_PTR m_nCount = 0;
};

class CStringList : public CList<CString, LPCWSTR> {};

template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_xItems.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_xItems.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // A negative size empties the array; growing value-initializes the new elements.
    void SetSize(INT_PTR nNewSize) { m_xItems.resize(nNewSize > 0 ? static_cast<size_t>(nNewSize) : 0); }
    // Returns the index of the element just added.
    INT_PTR Add(ARG_TYPE value) {
        m_xItems.push_back(value);
        return GetSize() - 1;
    }
    TYPE& GetAt(INT_PTR nIndex) { return m_xItems.at(static_cast<size_t>(nIndex)); }
    const TYPE& GetAt(INT_PTR nIndex) const { return m_xItems.at(static_cast<size_t>(nIndex)); }
    TYPE& ElementAt(INT_PTR nIndex) { return GetAt(nIndex); }
    void SetAt(INT_PTR nIndex, ARG_TYPE value) { GetAt(nIndex) = value; }
    TYPE& operator[](INT_PTR nIndex) { return GetAt(nIndex); }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    // Indices out of range are clamped: -1 inserts at the front, and any index past the end
    // appends.
    void InsertAt(INT_PTR nIndex, ARG_TYPE value) {
        if (nIndex < 0) nIndex = 0;
        if (nIndex > GetSize()) nIndex = GetSize();
        m_xItems.insert(m_xItems.begin() + nIndex, value);
    }
    // The count stops at the end: with size 5, RemoveAt(3, 10) erases elements 3 and 4. A bad
    // start index or a count of zero or less does nothing.
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
        if (nIndex < 0 || nCount <= 0 || nIndex >= GetSize()) return;
        INT_PTR nEnd = nIndex + nCount < GetSize() ? nIndex + nCount : GetSize();
        m_xItems.erase(m_xItems.begin() + nIndex, m_xItems.begin() + nEnd);
    }
    void RemoveAll() { m_xItems.clear(); }
    // The pointer becomes invalid after any call that grows or shrinks the array.
    TYPE* GetData() { return m_xItems.data(); }

private:
    std::vector<TYPE> m_xItems;
};
