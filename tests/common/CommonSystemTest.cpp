/*
 * Tests the system helpers through replaceable handlers, so that no real cursor change, sound or
 * power request leaves the process. Each test installs a recording handler, or a scripted message
 * box, and afterwards restores the previous handler so later tests see the default again. The
 * thread tests start workers that share a stop flag through a shared_ptr and time how long
 * StopThread waits. The remaining tests check command-line arguments, starting programs and
 * converting one ANSI character.
 */
#include "common/CommonSystem.h"
#include "platform/MessageBoxScript.h"
#include "platform/Shutdown.h"
#include "platform/Sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// ShowMouseCursor moves the display counter to the requested state in one call, and the handler
// receives the standard cursor id with its visibility.
TEST(CommonSystem, CursorShowsOrHidesInOneCall) {
    std::vector<std::pair<int, BOOL>> xSeen;
    CursorHandler fnPrevious = SetCursorHandler([&](int nId, BOOL bVisible) { xSeen.emplace_back(nId, bVisible); });
    // Three hides push the counter below zero, which the next ShowCursor(FALSE) shows by returning
    // less than -1.
    for (int i = 0; i < 3; i++) ShowMouseCursor(FALSE, nullptr, nullptr);
    EXPECT_LT(ShowCursor(FALSE), -1);
    ShowCursor(TRUE);
    // One show sets the counter back to 0, whatever depth the hides reached.
    ShowMouseCursor(TRUE, nullptr, nullptr);
    EXPECT_EQ(ShowCursor(FALSE), -1);  // the call left the counter at 0
    ShowCursor(TRUE);

    // IDC_WAIT is reported as its numeric id, 32514.
    SetStandardCursor(IDC_WAIT);
    EXPECT_EQ(xSeen.back(), std::make_pair(32514, TRUE));
    SetStandardCursor(IDC_ARROW);
    EXPECT_EQ(xSeen.back(), std::make_pair(32512, TRUE));
    // Hiding clears the current cursor and reports id 0 as not visible.
    HideMouseCursor();
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_EQ(xSeen.back(), std::make_pair(0, FALSE));
    // The reported id comes from the third argument, IDC_ARROW, not from the handle passed second.
    ShowMouseCursor(TRUE, LoadCursor(nullptr, IDC_WAIT), IDC_ARROW);
    EXPECT_EQ(xSeen.back(), std::make_pair(32512, TRUE));
    // Restores the previous handler so the recording lambda, whose captures die with this test, is
    // never called afterwards.
    SetCursorHandler(fnPrevious);
}

// A worker's stop flag, shared between the test and the thread: a thread left to end by itself
// may outlive the test, so it holds its own reference.
struct CWorker {
    // Written by the test and polled by the worker; atomic because two threads touch it.
    std::atomic<BOOL> bStop{FALSE};
    // Set by the worker as its last step, so the test can tell that the thread really ended.
    std::atomic<BOOL> bEnded{FALSE};
};

// The thread frees its heap-held shared_ptr through unique_ptr on return, which keeps the CWorker
// alive for as long as the thread runs.
UINT RunUntilStopped(LPVOID pParam) {
    std::unique_ptr<std::shared_ptr<CWorker>> pHeld(static_cast<std::shared_ptr<CWorker>*>(pParam));
    CWorker& xWorker = **pHeld;
    while (!xWorker.bStop) std::this_thread::sleep_for(milliseconds(5));
    xWorker.bEnded = TRUE;
    return 0;
}

// Hands the thread a heap copy of the shared_ptr; ownership passes to RunUntilStopped once the
// thread exists.
CWinThread* StartWorker(const std::shared_ptr<CWorker>& pWorker) {
    auto* pParam = new std::shared_ptr<CWorker>(pWorker);
    // Created suspended so m_bAutoDelete can be cleared before the thread can end and delete its
    // own object.
    CWinThread* pThread = AfxBeginThread(RunUntilStopped, pParam, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    // No thread means nobody else frees the parameter.
    if (pThread == nullptr) {
        delete pParam;
        return nullptr;
    }
    // Leaves deleting the CWinThread object to StopThread.
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    return pThread;
}

// A null pointer-to-pointer, or a null thread, returns at once and logs nothing.
TEST(CommonSystem, StopThreadWaitsBoundedAndClearsThePointer) {
    testing::internal::CaptureStderr();
    StopThread(nullptr, u"T", u"W", 10, FALSE);
    CWinThread* pNone = nullptr;
    StopThread(&pNone, u"T", u"W", 10, FALSE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A thread that ends within the wait.
    auto pQuick = std::make_shared<CWorker>();
    CWinThread* pThread = StartWorker(pQuick);
    ASSERT_NE(pThread, nullptr);
    // The flag is set before the call, so the thread ends within the 2000 ms wait and StopThread
    // logs a voluntary end.
    pQuick->bStop = TRUE;
    testing::internal::CaptureStderr();
    StopThread(&pThread, u"Test()", u"Quick", 2000, FALSE);
    std::string szLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pThread, nullptr);
    EXPECT_NE(szLog.find("Test() - vlakno Quick (id: "), std::string::npos) << szLog;
    EXPECT_NE(szLog.find(") skoncilo dobrovolne.\n"), std::string::npos) << szLog;

    // A thread that does not end: -5 waits 1200 ms, then it is left to end by itself.
    auto pSlow = std::make_shared<CWorker>();
    pThread = StartWorker(pSlow);
    ASSERT_NE(pThread, nullptr);
    HANDLE hThread = pThread->m_hThread;
    CWinThread* pKept = pThread;
    // With keepObject TRUE and a 20 ms wait, a thread that is still running keeps both the pointer
    // and the object.
    StopThread(&pKept, u"Test()", u"Slow", 20, TRUE);
    EXPECT_EQ(pKept, pThread);  // keepObject: pointer and object stay
    testing::internal::CaptureStderr();
    auto tStart = steady_clock::now();
    // The negative wait lasts about 1200 ms; the upper bound of 3000 ms allows for a busy machine.
    StopThread(&pThread, u"Test()", u"Slow", -5, FALSE);
    auto tTaken = steady_clock::now() - tStart;
    szLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pThread, nullptr);
    EXPECT_GE(tTaken, milliseconds(1150));
    EXPECT_LT(tTaken, milliseconds(3000));
    EXPECT_NE(szLog.find(") odstreleno.\n"), std::string::npos) << szLog;
    // The object is gone with its handle; the thread still ends once it sees its stop flag.
    EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_FAILED);
    pSlow->bStop = TRUE;
    // Polls for up to 1000 × 5 ms = 5 s, which is possible because the thread holds its own
    // reference to pSlow.
    for (int i = 0; i < 1000 && !pSlow->bEnded; i++) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_TRUE(pSlow->bEnded);
}

// The first ChangeThreadPriority call saves the thread's previous priority, NORMAL. The restoring
// call with TRUE goes back to that saved value rather than to the priority it was passed.
// bRestored and nAfter are read only after join.
TEST(CommonSystem, SavedPriorityBelongsToEachThread) {
    BOOL bRestored = FALSE;
    int nAfter = 99;
    std::thread xThread([&] {
        EXPECT_TRUE(ChangeThreadPriority(THREAD_PRIORITY_LOWEST, FALSE));
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_LOWEST);
        // Another thread saving its own priority changes nothing here.
        std::thread([] { ChangeThreadPriority(THREAD_PRIORITY_BELOW_NORMAL, FALSE); }).join();
        bRestored = ChangeThreadPriority(THREAD_PRIORITY_IDLE, TRUE);
        nAfter = GetThreadPriority(GetCurrentThread());
    });
    xThread.join();
    // Going back up needs the privilege to raise a thread's priority.
    if (!bRestored) GTEST_SKIP() << "no privilege to raise a thread's priority here";
    EXPECT_EQ(nAfter, THREAD_PRIORITY_NORMAL);
}

// Modes -1, 0, 1, 2 and 7 play nothing. Mode 3 plays a tone, modes 4 to 6 play message sounds, and
// the handler records each signal in order.
TEST(CommonSystem, SignalModes) {
    std::vector<SoundSignal> xPlayed;
    SoundHandler fnPrevious = SetSoundHandler([&](const SoundSignal& xSignal) { xPlayed.push_back(xSignal); });
    PlaySignal(-1, u"x", 0, 0, 0);
    PlaySignal(0, u"x", 0, 0, 0);
    PlaySignal(1, u"x", 0, 0, 0);
    PlaySignal(2, u"x", 0, 0, 0);
    PlaySignal(7, u"x", 0, 0, 0);
    EXPECT_TRUE(xPlayed.empty());
    auto tStart = steady_clock::now();
    // Frequency and duration of -1 fall back to 1000 Hz and 100 ms, and the call blocks for at
    // least that long.
    PlaySignal(3, u"", 0, -1, -1);
    EXPECT_GE(steady_clock::now() - tStart, milliseconds(100));
    PlaySignal(4, u"", MB_ICONQUESTION, 0, 0);
    PlaySignal(5, u"", 0, 0, 0);
    PlaySignal(6, u"", 0, 0, 0);
    // Four signals were recorded: the tone, then the message types of modes 4, 5 and 6.
    ASSERT_EQ(xPlayed.size(), 4u);
    EXPECT_TRUE(xPlayed[0].bTone);
    EXPECT_EQ(xPlayed[0].dwFrequency, 1000u);
    EXPECT_EQ(xPlayed[0].dwDuration, 100u);
    EXPECT_EQ(xPlayed[1].nType, MB_ICONQUESTION);
    EXPECT_EQ(xPlayed[2].nType, MB_OK);
    EXPECT_EQ(xPlayed[3].nType, MB_ICONWARNING);
    EXPECT_FALSE(PlayBeep(20, 0));  // below what Beep can play
    SetSoundHandler(fnPrevious);
}

// Each power request is first confirmed by a Yes/No box, and only IDYES reaches the runner. The
// force argument adds EWX_FORCE.
TEST(CommonSystem, RestartAndShutdownOnlyAfterYes) {
    std::vector<UINT> xRequests;
    // Never the system's runner in a test.
    SystemPowerRunner fnPrevious = SetSystemPowerRunner([&](UINT uFlags) {
        xRequests.push_back(uFlags);
        return TRUE;
    });
    // Answers the message boxes in the planned order and records each box's type, caption and
    // text.
    CMessageBoxScript xBoxes;
    xBoxes.PlanAnswers({IDNO, IDYES, IDYES, IDCANCEL});
    // Answered IDNO, so nothing is requested.
    RestartWindows(TRUE);
    EXPECT_TRUE(xRequests.empty());
    // Answered IDYES: a forced restart, then a plain restart. The following shutdown gets IDCANCEL
    // and requests nothing.
    RestartWindows(TRUE);
    RestartWindows(FALSE);
    ShutdownWindows();
    ASSERT_EQ(xRequests.size(), 2u);
    EXPECT_EQ(xRequests[0], EWX_REBOOT | EWX_FORCE);
    EXPECT_EQ(xRequests[1], EWX_REBOOT);
    ASSERT_EQ(xBoxes.GetCount(), 4);
    EXPECT_EQ(xBoxes.GetAt(0).nType, MB_ICONQUESTION | MB_YESNO);
    EXPECT_EQ(xBoxes.GetAt(0).szCaption, AfxGetAppName());
    EXPECT_NE(xBoxes.GetAt(0).szText.Find(u"Are you sure to restart?"), -1);
    EXPECT_NE(xBoxes.GetAt(3).szText.Find(u"Are you sure to turn off?"), -1);

    // A new planned answer lets shutdown pass with EWX_SHUTDOWN alone.
    xBoxes.PlanAnswer(IDYES);
    ShutdownWindows();
    ASSERT_EQ(xRequests.size(), 3u);
    EXPECT_EQ(xRequests[2], EWX_SHUTDOWN);
    SetSystemPowerRunner(fnPrevious);
}

// Argument 0 is the program's own path; an index out of range gives an empty text rather than a
// fault.
TEST(CommonSystem, CommandLineArguments) {
    EXPECT_NE(GetCommandLineArg(0).Find(u"test_common"), -1);
    EXPECT_EQ(GetCommandLineArg(-1), u"");
    EXPECT_EQ(GetCommandLineArg(100000), u"");
}

// A wait of 0 blocks until the program ends, and -1 returns at once.
TEST(CommonSystem, RunProgramWaitsAsAsked) {
    auto tStart = steady_clock::now();
    // Only the lower bound on time is checked, to avoid flaky failures on slow machines.
    EXPECT_TRUE(RunProgram(u"sleep", u"0.3", 0));
    EXPECT_GE(steady_clock::now() - tStart, milliseconds(300));
    // Not waited for: back long before the program ends, however busy the machine.
    tStart = steady_clock::now();
    EXPECT_TRUE(RunProgram(u"sleep", u"1", -1));
    EXPECT_LT(steady_clock::now() - tStart, milliseconds(800));
    EXPECT_FALSE(RunProgram(u"/nonexistent/program", nullptr, 0));

    // RunProgramHidden hands back a process handle that the caller closes.
    HANDLE hProcess = nullptr;
    EXPECT_TRUE(RunProgramHidden(u"true", nullptr, u"/", TRUE, &hProcess));
    ASSERT_NE(hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(hProcess, 5000), WAIT_OBJECT_0);
    CloseHandle(hProcess);
    // A non-null preset shows that a failed start resets the handle to null.
    hProcess = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(RunProgramHidden(u"/nonexistent/program", nullptr, nullptr, FALSE, &hProcess));
    EXPECT_EQ(hProcess, nullptr);
}

// Plain ASCII maps to the same code point.
TEST(CommonSystem, AnsiCharacter) {
    EXPECT_EQ(AnsiCharToWide('A'), u'A');
    EXPECT_EQ(AnsiCharToWide(static_cast<char>(0x8A)), u'\u0160');  // Š in Windows-1250
}

}  // namespace
