#pragma once
// A window of the tests' own for the upload worker's reports: posting queues a message, and
// the receiver's own thread takes it off the queue and records it, as a dialog's thread would.
// A failed end's error text is taken over (and freed) on that thread.

#include "link/KnxComControl.h"
#include "platform/Utf8.h"
#include "platform/Window.h"

#include "common/CommonEncode.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CUploadReport {
    UINT m_nMsg = 0;
    WPARAM m_wParam = 0;
    int m_nKind = -1;
    int m_nPercentage = -1;
    bool m_bHasText = false;
    std::string m_szText;
    std::chrono::steady_clock::time_point m_tHandled;
};

class CUploadReceiver : public CWndTarget {
public:
    CUploadReceiver() {
        m_xThread = std::thread([this] { Run(); });
    }
    ~CUploadReceiver() override {
        {
            std::lock_guard<std::mutex> xGuard(m_xLock);
            m_bQuit = true;
        }
        m_xChanged.notify_all();
        m_xThread.join();
        for (const CQueued& x : m_xQueue) {
            if (x.nMsg == WM_UPLOADFW_MSG) CKnxComControl::TakeUploadFWErrorText(x.lParam);
        }
    }
    CUploadReceiver(const CUploadReceiver&) = delete;
    CUploadReceiver& operator=(const CUploadReceiver&) = delete;

    BOOL QueueMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override {
        std::function<void(int, int)> fnOnQueue;
        {
            std::lock_guard<std::mutex> xGuard(m_xLock);
            if (m_bQuit) return FALSE;
            m_xQueue.push_back({nMsg, wParam, lParam});
            fnOnQueue = m_fnOnQueue;
        }
        m_xChanged.notify_all();
        // On the posting thread, before the post returns: what a user would do just then.
        if (fnOnQueue) fnOnQueue(KindOf(wParam), PercentageOf(wParam));
        return TRUE;
    }

    // Called on the receiver's thread after each report was recorded.
    void SetOnReport(std::function<void(const CUploadReport&)> fnOnReport) {
        std::lock_guard<std::mutex> xGuard(m_xLock);
        m_fnOnReport = std::move(fnOnReport);
    }
    // Called on the worker's thread as it posts (kind, percentage).
    void SetOnQueue(std::function<void(int, int)> fnOnQueue) {
        std::lock_guard<std::mutex> xGuard(m_xLock);
        m_fnOnQueue = std::move(fnOnQueue);
    }

    std::vector<CUploadReport> GetReports() const {
        std::lock_guard<std::mutex> xGuard(m_xLock);
        return m_xReports;
    }
    void Clear() {
        std::lock_guard<std::mutex> xGuard(m_xLock);
        m_xReports.clear();
    }
    // Waits for a report of kind FINISHED or STOPPED.
    bool WaitForFinal(int nTimeoutMs) const {
        std::unique_lock<std::mutex> xGuard(m_xLock);
        return m_xChanged.wait_for(xGuard, std::chrono::milliseconds(nTimeoutMs), [this] {
            for (const CUploadReport& x : m_xReports) {
                if (x.m_nKind == UPLOADFW_FINISHED || x.m_nKind == UPLOADFW_STOPPED) return true;
            }
            return false;
        });
    }

    static int KindOf(WPARAM wParam) { return ByteToSigned(LOBYTE(HIWORD(wParam))); }
    static int PercentageOf(WPARAM wParam) { return ByteToSigned(HIBYTE(HIWORD(wParam))); }

private:
    struct CQueued {
        UINT nMsg;
        WPARAM wParam;
        LPARAM lParam;
    };

    void Run() {
        std::unique_lock<std::mutex> xGuard(m_xLock);
        for (;;) {
            m_xChanged.wait(xGuard, [this] { return m_bQuit || !m_xQueue.empty(); });
            if (m_xQueue.empty()) return;
            const CQueued x = m_xQueue.front();
            m_xQueue.pop_front();
            xGuard.unlock();
            CUploadReport xReport;
            xReport.m_nMsg = x.nMsg;
            xReport.m_wParam = x.wParam;
            xReport.m_nKind = KindOf(x.wParam);
            xReport.m_nPercentage = PercentageOf(x.wParam);
            xReport.m_bHasText = x.lParam != 0;
            if (x.nMsg == WM_UPLOADFW_MSG) {
                xReport.m_szText = Utf16ToUtf8(CKnxComControl::TakeUploadFWErrorText(x.lParam).Str());
            }
            xReport.m_tHandled = std::chrono::steady_clock::now();
            xGuard.lock();
            m_xReports.push_back(xReport);
            std::function<void(const CUploadReport&)> fnOnReport = m_fnOnReport;
            xGuard.unlock();
            m_xChanged.notify_all();
            if (fnOnReport) fnOnReport(xReport);
            xGuard.lock();
        }
    }

    mutable std::mutex m_xLock;
    mutable std::condition_variable m_xChanged;
    std::deque<CQueued> m_xQueue;
    std::vector<CUploadReport> m_xReports;
    std::function<void(const CUploadReport&)> m_fnOnReport;
    std::function<void(int, int)> m_fnOnQueue;
    bool m_bQuit = false;
    std::thread m_xThread;
};
