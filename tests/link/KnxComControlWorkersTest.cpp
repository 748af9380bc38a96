// The link's service workers: they start, do their job and stop within a bounded time, from
// StopThreads or from the link's destructor.

#include "link/KnxComControl.h"

#include "tests/link/LinkTestKit.h"

#include <atomic>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// A TCP socket listening on 127.0.0.1 at a free port with the given queue length; its port goes
// to *pnPort. -1 when it cannot be made.
int OpenLoopbackListener(int nBacklog, int* pnPort) {
    int nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nListen < 0) return -1;
    sockaddr_in xAddr{};
    xAddr.sin_family = AF_INET;
    xAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof(xAddr);
    if (bind(nListen, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr)) != 0 || listen(nListen, nBacklog) != 0 ||
        getsockname(nListen, reinterpret_cast<sockaddr*>(&xAddr), &nLen) != 0) {
        close(nListen);
        return -1;
    }
    *pnPort = ntohs(xAddr.sin_port);
    return nListen;
}

// A TCP peer on 127.0.0.1 that accepts every connection, counts it and keeps it open.
class CCountingPeer {
public:
    CCountingPeer() {
        m_nListen = OpenLoopbackListener(16, &m_nPort);
        if (m_nListen < 0) return;
        m_xThread = std::thread([this] { Run(); });
    }
    ~CCountingPeer() {
        m_bStop = true;
        if (m_xThread.joinable()) m_xThread.join();
        for (int nFd : m_xAccepted) close(nFd);
        if (m_nListen >= 0) close(m_nListen);
    }
    CCountingPeer(const CCountingPeer&) = delete;
    CCountingPeer& operator=(const CCountingPeer&) = delete;

    int GetPort() const { return m_nPort; }
    int GetCount() const { return m_nCount; }
    bool WaitForCount(int nCount, int nTimeoutMs) const {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (m_nCount < nCount) {
            if (std::chrono::steady_clock::now() >= tEnd) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    void Run() {
        while (!m_bStop) {
            pollfd xPoll = {m_nListen, POLLIN, 0};
            if (poll(&xPoll, 1, 20) <= 0) continue;
            int nFd = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (nFd < 0) continue;
            m_xAccepted.push_back(nFd);
            m_nCount++;
        }
    }

    int m_nListen = -1;
    int m_nPort = 0;
    std::atomic<int> m_nCount{0};
    std::atomic<bool> m_bStop{false};
    std::vector<int> m_xAccepted;  // the peer's thread only, until it has ended
    std::thread m_xThread;
};

// A TCP listener on 127.0.0.1 whose queue is full: a further connect is never answered and ends
// only at the connect deadline.
class CSilentPeer {
public:
    CSilentPeer() {
        int nPort = 0;
        m_nListen = OpenLoopbackListener(0, &nPort);
        if (m_nListen < 0) return;
        sockaddr_in xAddr{};
        xAddr.sin_family = AF_INET;
        xAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        xAddr.sin_port = htons(static_cast<uint16_t>(nPort));
        // Queue connections until one stays unanswered.
        for (int i = 0; i < 8 && !m_bSilent; i++) {
            int nFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (nFd < 0) return;
            m_xQueued.push_back(nFd);
            if (connect(nFd, reinterpret_cast<sockaddr*>(&xAddr), sizeof(xAddr)) == 0) continue;
            pollfd xPoll = {nFd, POLLOUT, 0};
            m_bSilent = poll(&xPoll, 1, 300) == 0;
        }
        m_nPort = nPort;
    }
    ~CSilentPeer() {
        for (int nFd : m_xQueued) close(nFd);
        if (m_nListen >= 0) close(m_nListen);
    }
    CSilentPeer(const CSilentPeer&) = delete;
    CSilentPeer& operator=(const CSilentPeer&) = delete;

    int GetPort() const { return m_nPort; }
    bool IsSilent() const { return m_bSilent; }

private:
    int m_nListen = -1;
    int m_nPort = 0;
    bool m_bSilent = false;
    std::vector<int> m_xQueued;
};

// The connect deadline of the process, for one test.
class CConnectDeadline {
public:
    explicit CConnectDeadline(DWORD nMs) : m_nPrevious(SetSocketConnectTimeout(nMs)) {}
    ~CConnectDeadline() { SetSocketConnectTimeout(m_nPrevious); }
    CConnectDeadline(const CConnectDeadline&) = delete;
    CConnectDeadline& operator=(const CConnectDeadline&) = delete;

private:
    DWORD m_nPrevious;
};

class WorkersTest : public LinkTest {
protected:
    // What StopThreads logged.
    std::string StopAndLog(double* pnMs) {
        testing::internal::CaptureStderr();
        const auto tStart = std::chrono::steady_clock::now();
        m_pLink->StopThreads();
        *pnMs = MsSince(tStart);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(WorkersTest, SendThreadIdlesUntilStopped) {
    Open(ELinkTransport::Pty);
    ASSERT_TRUE(m_pLink->StartThreads());
    ASSERT_NE(m_pLink->m_pSendThread, nullptr);
    EXPECT_FALSE(m_pLink->m_bStopSend);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(WaitForSingleObject(m_pLink->m_pSendThread->m_hThread, 0), WAIT_TIMEOUT);
    // It only idles: nothing goes to the converter.
    EXPECT_EQ(m_xSim.CountRequests(), 0);

    double nMs = 0;
    const std::string szLog = StopAndLog(&nMs);
    EXPECT_LT(nMs, 500.0);
    EXPECT_NE(szLog.find("CKnxComControl::StopThreads() - vlakno SendThread skoncilo dobrovolne.\n"), std::string::npos)
        << szLog;
    EXPECT_EQ(m_pLink->m_pSendThread, nullptr);
    EXPECT_TRUE(m_pLink->m_bStopSend);
    EXPECT_TRUE(m_pLink->m_bComOpened);

    // Started again, the link's end stops it.
    ASSERT_TRUE(m_pLink->StartThreads());
    const auto tStart = std::chrono::steady_clock::now();
    m_pLink.reset();
    EXPECT_LT(MsSince(tStart), 500.0);
}

TEST_F(WorkersTest, ListenThreadReconnectsUntilStopped) {
    CCountingPeer xPeer;
    ASSERT_GT(xPeer.GetPort(), 0);
    m_pLink = std::make_unique<CKnxComControl>(TRUE, CString(u"127.0.0.1"), xPeer.GetPort(), nullptr, FALSE);
    ASSERT_TRUE(m_pLink->m_bNetOpened);
    ASSERT_TRUE(xPeer.WaitForCount(1, 2000));

    // A new connection at once and then about every 500 ms.
    const auto tStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_pLink->StartListenThread());
    ASSERT_TRUE(xPeer.WaitForCount(3, 3000));
    EXPECT_GE(MsSince(tStart), 400.0);

    double nMs = 0;
    const std::string szLog = StopAndLog(&nMs);
    EXPECT_LT(nMs, 700.0);
    EXPECT_NE(szLog.find("CKnxComControl::StopThreads() - vlakno ListenThread skoncilo dobrovolne.\n"),
              std::string::npos)
        << szLog;
    EXPECT_EQ(m_pLink->m_pListenThread, nullptr);
    EXPECT_FALSE(m_pLink->m_bStopListen);
    EXPECT_TRUE(m_pLink->m_bNetOpened);
    EXPECT_NE(m_pLink->m_hSocket, INVALID_SOCKET);

    // Started again, the link's end stops it.
    ASSERT_TRUE(m_pLink->StartListenThread());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto tEnd = std::chrono::steady_clock::now();
    m_pLink.reset();
    EXPECT_LT(MsSince(tEnd), 700.0);
}

// A network link whose ListenThread hangs in a connect that outlives the stop's wait of 1500 ms.
class StuckListenTest : public WorkersTest {
protected:
    static constexpr DWORD s_nDeadlineMs = 3000;

    void SetUp() override {
        if (!m_xPeer.IsSilent()) GTEST_SKIP() << "this system answers every queued connect";
        m_pLink = std::make_unique<CKnxComControl>(TRUE, CString(), 0, nullptr, TRUE);
        m_pLink->m_szHost = u"127.0.0.1";
        m_pLink->m_nPort = m_xPeer.GetPort();
    }
    // Starts the worker and stops it 300 ms later, while it still connects.
    void StartAndStop() {
        m_tStart = std::chrono::steady_clock::now();
        ASSERT_TRUE(m_pLink->StartListenThread());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        double nMs = 0;
        const std::string szLog = StopAndLog(&nMs);
        EXPECT_NE(szLog.find("CKnxComControl::StopThreads() - vlakno ListenThread odstreleno.\n"), std::string::npos)
            << szLog;
        EXPECT_EQ(m_pLink->m_pListenThread, nullptr);
    }
    // The link's end waits for the old worker, which ends only at its connect deadline (the
    // sanitizer reports any touch of the deleted link).
    void EndTheLink() {
        m_pLink.reset();
        const double nEndMs = MsSince(m_tStart);
        EXPECT_GE(nEndMs, static_cast<double>(s_nDeadlineMs));
        // Ended too early, the link left its worker behind: it wakes within this pause and
        // touches the deleted link.
        if (nEndMs < s_nDeadlineMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(s_nDeadlineMs + 500.0 - nEndMs)));
        }
    }

    CSilentPeer m_xPeer;
    CConnectDeadline m_xDeadline{s_nDeadlineMs};
    std::chrono::steady_clock::time_point m_tStart;
};

TEST_F(StuckListenTest, TheLinksEndStillWaitsForAWorkerThatOutlivedItsStop) {
    StartAndStop();
    EndTheLink();
}

TEST_F(StuckListenTest, NoNewWorkerStartsWhileTheOldOneStillRuns) {
    StartAndStop();
    // A second worker would share the old one's socket and stop flag.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_pLink->StartListenThread());
    const std::string szLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(szLog.find("vlakno ListenThread jeste neskoncilo"), std::string::npos) << szLog;
    EXPECT_EQ(m_pLink->m_pListenThread, nullptr);
    EndTheLink();
}

}  // namespace
