#pragma once
// Critical sections as the program uses them: a lock that the thread holding it may take
// again (the log writer re-enters its own lock while it writes a banner entry).

#include "platform/Types.h"

#include <mutex>

class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    BOOL Lock() {
        m_xMutex.lock();
        return TRUE;
    }
    BOOL TryLock() { return m_xMutex.try_lock() ? TRUE : FALSE; }
    BOOL Unlock() {
        m_xMutex.unlock();
        return TRUE;
    }

private:
    std::recursive_mutex m_xMutex;
};

// Holds a critical section for a scope; a null section is no lock at all.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* pSection, BOOL bInitialLock = FALSE) : m_pSection(pSection) {
        if (bInitialLock) Lock();
    }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock() {
        if (m_pSection == nullptr || m_bLocked) return m_bLocked;
        m_bLocked = m_pSection->Lock();
        return m_bLocked;
    }
    BOOL Unlock() {
        if (m_bLocked) m_pSection->Unlock();
        m_bLocked = FALSE;
        return TRUE;
    }
    BOOL IsLocked() const { return m_bLocked; }

private:
    CCriticalSection* m_pSection;
    BOOL m_bLocked = FALSE;
};

// The Win32 spelling of the same lock.
typedef CCriticalSection CRITICAL_SECTION;
inline void InitializeCriticalSection(CRITICAL_SECTION*) {}  // constructed ready for use
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}      // released by its destructor
inline void EnterCriticalSection(CRITICAL_SECTION* pSection) { pSection->Lock(); }
inline void LeaveCriticalSection(CRITICAL_SECTION* pSection) { pSection->Unlock(); }
inline BOOL TryEnterCriticalSection(CRITICAL_SECTION* pSection) { return pSection->TryLock(); }
