#pragma once
// Happens-before marks for ThreadSanitizer, for hand-overs that go through code it cannot
// see (a library built without it, such as Qt's event queue): TsanRelease where one thread
// hands data over, TsanAcquire where another takes it, both on the same address. Outside a
// ThreadSanitizer build both are empty.

#if defined(__SANITIZE_THREAD__)
#define TAVELIN_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVELIN_TSAN_BUILD 1
#endif
#endif

#if defined(TAVELIN_TSAN_BUILD)
// The sanitizer run time's own entry points (declared here, its headers are not needed).
extern "C" void __tsan_acquire(void* pAddr);
extern "C" void __tsan_release(void* pAddr);

inline void TsanRelease(const void* pAddr) { __tsan_release(const_cast<void*>(pAddr)); }
inline void TsanAcquire(const void* pAddr) { __tsan_acquire(const_cast<void*>(pAddr)); }
#else
inline void TsanRelease(const void*) {}
inline void TsanAcquire(const void*) {}
#endif
