/*
 * Tests the Windows-style threads and events. It covers AfxBeginThread starting suspended,
 * ResumeThread counts, exit codes and waits on the thread handle, automatic deletion of the thread
 * object, events reset by a wait or by hand, and thread priorities. CountAndWait counts its start
 * in a shared CWorkerControl and blocks on xGo until the test sets it or 5 s pass. It then returns
 * 7 as the exit code. With m_bAutoDelete set to FALSE the test owns the object, and deleting it
 * also closes m_hThread.
 */
#include "platform/Event.h"
#include "platform/LastError.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct CWorkerControl {
    std::atomic<int> nRuns{0};
    // Not set at first, so a worker waits in CountAndWait until the test calls SetEvent.
    CEvent xGo{FALSE, TRUE};
};

UINT CountAndWait(LPVOID pParam) {
    auto* pControl = static_cast<CWorkerControl*>(pParam);
    pControl->nRuns++;
    pControl->xGo.Lock(5000);
    return 7;
}

TEST(Thread, SuspendedStartExitCodeAndWait) {
    CWorkerControl xControl;
    CWinThread* pThread = AfxBeginThread(CountAndWait, &xControl, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    // Keeps the object after the thread ends, so its exit code can be read before the test deletes
    // it.
    pThread->m_bAutoDelete = FALSE;
    EXPECT_NE(pThread->m_nThreadID, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Still 0 after 50 ms: the suspended thread has not run.
    EXPECT_EQ(xControl.nRuns.load(), 0);
    // ResumeThread returns the suspend count from before the call: 1, then 0 once the thread is
    // running.
    EXPECT_EQ(pThread->ResumeThread(), 1u);
    EXPECT_EQ(pThread->ResumeThread(), 0u);
    // The worker is now waiting on xGo, so the handle is unsignalled and the exit code reads
    // STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(pThread->m_hThread, 50), WAIT_TIMEOUT);
    DWORD nExitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(pThread->m_hThread, &nExitCode));
    EXPECT_EQ(nExitCode, static_cast<DWORD>(STILL_ACTIVE));
    xControl.xGo.SetEvent();
    EXPECT_EQ(WaitForSingleObject(pThread->m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pThread->m_hThread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(GetExitCodeThread(pThread->m_hThread, &nExitCode));
    EXPECT_EQ(nExitCode, 7u);
    EXPECT_EQ(xControl.nRuns.load(), 1);
    HANDLE hThread = pThread->m_hThread;
    delete pThread;
    // The object closed its handle: a wait on it fails instead of following a stale pointer.
    EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetExitCodeThread(hThread, &nExitCode));
}

TEST(Thread, AutoDeleteObjectGoesWithTheThread) {
    CWorkerControl xControl;
    // Set in advance so that the worker returns at once.
    xControl.xGo.SetEvent();
    CWinThread* pThread = AfxBeginThread(CountAndWait, &xControl, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    HANDLE hThread = pThread->m_hThread;
    pThread->ResumeThread();
    // The thread deletes its object (and closes the handle) when it ends.
    for (int i = 0; i < 500 && WaitForSingleObject(hThread, 0) != WAIT_FAILED; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_FAILED);
    EXPECT_EQ(xControl.nRuns.load(), 1);
    // A null function gives nullptr.
    EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
    EXPECT_EQ(AfxBeginThread(CountAndWait, &xControl, 7), nullptr);  // no such priority
}

TEST(Thread, EventsResetAutomaticallyOrByHand) {
    CEvent xAuto;
    // A default CEvent starts unset, and the one wait it releases resets it.
    EXPECT_EQ(WaitForSingleObject(xAuto, 0), WAIT_TIMEOUT);
    xAuto.SetEvent();
    EXPECT_EQ(WaitForSingleObject(xAuto, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(xAuto, 0), WAIT_TIMEOUT);

    CEvent xManual(TRUE, TRUE);
    // A manual event created set stays set through any number of waits until ResetEvent.
    EXPECT_TRUE(xManual.Lock(0));
    EXPECT_TRUE(xManual.Lock(0));
    xManual.ResetEvent();
    auto tStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(xManual.Lock(100));
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(100));

    // Sets the event from another thread after 30 ms while this thread waits.
    std::thread xSetter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        xAuto.SetEvent();
    });
    EXPECT_EQ(WaitForSingleObject(xAuto, 5000), WAIT_OBJECT_0);
    xSetter.join();
    EXPECT_FALSE(SetEvent(nullptr));
}

UINT ReadOwnPriority(LPVOID pParam) {
    *static_cast<int*>(pParam) = GetThreadPriority(GetCurrentThread());
    return 0;
}

TEST(Thread, PriorityOfANewThread) {
    // 99 shows whether the thread wrote its priority.
    int nSeen = 99;
    CWinThread* pThread = AfxBeginThread(ReadOwnPriority, &nSeen, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(pThread->m_hThread, 5000), WAIT_OBJECT_0);
    // Lowering a priority needs no privilege.
    EXPECT_EQ(nSeen, THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(pThread->GetThreadPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    // 5 is refused as a priority.
    EXPECT_FALSE(pThread->SetThreadPriority(5));
    delete pThread;
    // A handle never issued gives THREAD_PRIORITY_ERROR_RETURN.
    EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x12345)), THREAD_PRIORITY_ERROR_RETURN);
}

}  // namespace
