#include "platform/Comm.h"
#include "platform/CreateFile.h"
#include "platform/Handle.h"
#include "platform/LastError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using CClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double MsSince(CClock::time_point xStart) {
    return std::chrono::duration<double, std::milli>(CClock::now() - xStart).count();
}

// An environment variable as it was, put back when this goes.
class CSavedEnv {
public:
    explicit CSavedEnv(const char* szName) : m_szName(szName) {
        const char* szValue = std::getenv(szName);
        if (szValue != nullptr) m_szValue = szValue;
    }
    ~CSavedEnv() {
        if (m_szValue) {
            setenv(m_szName, m_szValue->c_str(), 1);
        } else {
            unsetenv(m_szName);
        }
    }
    CSavedEnv(const CSavedEnv&) = delete;
    CSavedEnv& operator=(const CSavedEnv&) = delete;

private:
    const char* m_szName;
    std::optional<std::string> m_szValue;
};

// The converter's side of a line: a pseudo-terminal master, with its slave linked as com1
// (and com2 to a second one) in a temporary port directory.
class CommTest : public ::testing::Test {
protected:
    void SetUp() override {
        char szTemplate[] = "/tmp/tavelin-comm-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_szDir = szTemplate;
        setenv("TAVELIN_PORT_DIR", m_szDir.c_str(), 1);
        for (int i = 0; i < 2; ++i) {
            int nSlave = -1;
            char szName[128];
            ASSERT_EQ(openpty(&m_nMaster[i], &nSlave, szName, nullptr, nullptr), 0);
            close(nSlave);  // the port is opened by name, as the program does
            m_szSlave[i] = szName;
            fs::create_symlink(m_szSlave[i], m_szDir + "/com" + std::to_string(i + 1));
        }
    }
    void TearDown() override {
        for (HANDLE h : m_xOpen) {
            CloseHandle(h);
        }
        for (int n : m_nMaster) {
            if (n >= 0) {
                close(n);
            }
        }
        fs::remove_all(m_szDir);
    }

    HANDLE Open(LPCWSTR szName) {
        HANDLE h = CreateFileW(szName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            m_xOpen.push_back(h);
        }
        return h;
    }

    // Opened and set as the program sets its port.
    HANDLE OpenSetUp(DWORD nBaud, DWORD nInterval = 1, DWORD nMultiplier = 0, DWORD nConstant = 1) {
        HANDLE h = Open(u"COM1");
        DCB xDcb = {};
        EXPECT_TRUE(GetCommState(h, &xDcb));
        xDcb.BaudRate = nBaud;
        xDcb.ByteSize = 8;
        xDcb.Parity = EVENPARITY;
        xDcb.StopBits = ONESTOPBIT;
        xDcb.fParity = 1;
        xDcb.fDtrControl = DTR_CONTROL_DISABLE;
        xDcb.fRtsControl = RTS_CONTROL_DISABLE;
        xDcb.fOutX = xDcb.fInX = 0;
        EXPECT_TRUE(SetCommState(h, &xDcb));
        COMMTIMEOUTS xT = {nInterval, nMultiplier, nConstant, 1, 1};
        EXPECT_TRUE(SetCommTimeouts(h, &xT));
        return h;
    }

    void MasterWrite(const std::string& sz) {
        ASSERT_EQ(write(m_nMaster[0], sz.data(), sz.size()), (ssize_t)sz.size());
    }

    std::string MasterRead(int nTimeoutMs) {
        std::string sz;
        char buf[256];
        struct pollfd xPoll = {m_nMaster[0], POLLIN, 0};
        while (poll(&xPoll, 1, nTimeoutMs) > 0 && (xPoll.revents & POLLIN)) {
            ssize_t n = read(m_nMaster[0], buf, sizeof(buf));
            if (n <= 0) {
                break;
            }
            sz.append(buf, static_cast<size_t>(n));
            nTimeoutMs = 5;
        }
        return sz;
    }

    // The variables the tests change, as the process had them.
    CSavedEnv m_xPortDir{"TAVELIN_PORT_DIR"}, m_xConfig{"XDG_CONFIG_HOME"}, m_xHome{"HOME"};
    std::string m_szDir;
    int m_nMaster[2] = {-1, -1};
    std::string m_szSlave[2];
    std::vector<HANDLE> m_xOpen;
};

TEST_F(CommTest, PortNamesMapThroughThePortDirectory) {
    fs::create_symlink(m_szDir + "/missing", m_szDir + "/com3");
    struct Case {
        const char16_t* szName;
        std::string szPath;  // empty: not a port name
    } xCases[] = {
        {u"COM1", m_szDir + "/com1"},
        {u"com2", m_szDir + "/com2"},
        {u"\\\\.\\CoM2", m_szDir + "/com2"},
        {u"COM3", m_szDir + "/com3"},
        {u"COM10", "/dev/ttyS9"},
        {u"COM255", "/dev/ttyS254"},
        {u"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {u"COM0", ""},
        {u"COM01", ""},
        {u"COM256", ""},
        {u"COM", ""},
        {u"COM1 ", ""},
        {u"LPT1", ""},
        {u"dev/ttyS0", ""},
    };
    for (const Case& x : xCases) {
        std::string szPath = "unset";
        BOOL bPort = GetCommDevicePath(x.szName, &szPath);
        EXPECT_EQ(bPort, !x.szPath.empty()) << x.szPath;
        if (bPort) {
            EXPECT_EQ(szPath, x.szPath);
        }
    }

    unsetenv("TAVELIN_PORT_DIR");
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(GetCommPortDirectory(), "/cfg/tavelin/ports");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(GetCommPortDirectory(), "/home/u/.config/tavelin/ports");
}

TEST_F(CommTest, OpenIsExclusiveAndFailuresSayWhy) {
    HANDLE h = Open(u"COM1");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Held open: neither the name nor the device path opens it again, in this process too.
    for (std::u16string sz : {std::u16string(u"COM1"), std::u16string(u"\\\\.\\com1"),
                              std::u16string(m_szSlave[0].begin(), m_szSlave[0].end())}) {
        SetLastError(0);
        EXPECT_EQ(Open(sz.c_str()), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    }
    EXPECT_NE(Open(u"COM2"), INVALID_HANDLE_VALUE);

    // A missing port, a link to something that is no terminal, a port opened other than
    // OPEN_EXISTING.
    fs::create_symlink(m_szDir + "/missing", m_szDir + "/com3");
    std::ofstream(m_szDir + "/plain") << "x";
    fs::create_symlink(m_szDir + "/plain", m_szDir + "/com4");
    EXPECT_EQ(Open(u"COM3"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open(u"COM4"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateFileW(u"COM2", GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

    // Closed, it opens again; a closed or made-up handle is refused, not followed.
    m_xOpen.erase(m_xOpen.begin());
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    DCB xDcb = {};
    for (HANDLE hBad : {h, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        SetLastError(0);
        EXPECT_FALSE(GetCommState(hBad, &xDcb));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    }
    EXPECT_NE(Open(u"COM1"), INVALID_HANDLE_VALUE);

    // The last error belongs to the thread.
    SetLastError(ERROR_ACCESS_DENIED);
    std::thread([] { SetLastError(ERROR_INVALID_HANDLE); }).join();
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
}

TEST_F(CommTest, StateReachesTheLineAndReadsBack) {
    HANDLE h = Open(u"COM1");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    struct Case {
        DWORD nBaud;
        BYTE nParity;
        BYTE nStop;
        speed_t nSpeed;
        tcflag_t nCflag;  // of CSTOPB and CRTSCTS (a pseudo-terminal keeps no parity bits)
    } xCases[] = {
        {19200, EVENPARITY, ONESTOPBIT, B19200, 0},
        {38400, ODDPARITY, TWOSTOPBITS, B38400, CSTOPB},
        {9600, NOPARITY, ONESTOPBIT, B9600, 0},
    };
    for (const Case& x : xCases) {
        DCB xDcb = {};
        ASSERT_TRUE(GetCommState(h, &xDcb));
        xDcb.BaudRate = x.nBaud;
        xDcb.ByteSize = 8;
        xDcb.Parity = x.nParity;
        xDcb.StopBits = x.nStop;
        xDcb.fParity = 1;
        xDcb.fDtrControl = DTR_CONTROL_DISABLE;
        xDcb.fRtsControl = RTS_CONTROL_DISABLE;
        xDcb.fOutX = xDcb.fInX = 0;
        ASSERT_TRUE(SetCommState(h, &xDcb));

        struct termios xTio;  // what the converter's side sees
        ASSERT_EQ(tcgetattr(m_nMaster[0], &xTio), 0);
        EXPECT_EQ(cfgetospeed(&xTio), x.nSpeed);
        EXPECT_EQ(xTio.c_cflag & CSIZE, (tcflag_t)CS8);
        EXPECT_EQ(xTio.c_cflag & (CSTOPB | CRTSCTS), x.nCflag);
        EXPECT_EQ(xTio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(xTio.c_iflag & (IXON | IXOFF | ICRNL), 0u);

        DCB xBack = {};
        ASSERT_TRUE(GetCommState(h, &xBack));
        EXPECT_EQ(xBack.DCBlength, sizeof(DCB));
        EXPECT_EQ(xBack.BaudRate, x.nBaud);
        EXPECT_EQ(xBack.Parity, x.nParity);
        EXPECT_EQ(xBack.StopBits, x.nStop);
        EXPECT_EQ(xBack.ByteSize, 8);
        EXPECT_EQ(xBack.fParity, 1u);
        EXPECT_EQ(xBack.fDtrControl, (DWORD)DTR_CONTROL_DISABLE);
        EXPECT_EQ(xBack.fRtsControl, (DWORD)RTS_CONTROL_DISABLE);
    }
    DCB xBad = {};
    ASSERT_TRUE(GetCommState(h, &xBad));
    xBad.BaudRate = 12345;
    EXPECT_FALSE(SetCommState(h, &xBad));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    xBad.BaudRate = 19200;
    xBad.ByteSize = 9;
    EXPECT_FALSE(SetCommState(h, &xBad));
    EXPECT_TRUE(SetupComm(h, 4096, 4096));
    COMMTIMEOUTS xT = {1, 0, 1, 1, 1}, xBack = {};
    EXPECT_TRUE(SetCommTimeouts(h, &xT));
    EXPECT_TRUE(GetCommTimeouts(h, &xBack));
    EXPECT_EQ(xBack.ReadIntervalTimeout, 1u);
    EXPECT_EQ(xBack.WriteTotalTimeoutConstant, 1u);
}

TEST_F(CommTest, EmptyReadsLastAsOnWindows) {
    HANDLE h = OpenSetUp(19200);
    struct Case {
        COMMTIMEOUTS xT;
        double nMinMs, nMaxMs;
    } xCases[] = {
        {{1, 0, 1, 1, 1}, 15.5, 80},  // the program's time-outs: one timer tick, not 1 ms
        {{MAXDWORD, 0, 0, 0, 0}, 0, 8},
        {{MAXDWORD, MAXDWORD, 40, 0, 0}, 39.5, 110},
        {{1, 10, 20, 0, 0}, 39.5, 110},  // 2 bytes asked: 2 * 10 + 20
    };
    for (const Case& x : xCases) {
        ASSERT_TRUE(SetCommTimeouts(h, &x.xT));
        // Every read waits at least its time; a busy machine may wake one late, so the shortest
        // of a few tries has to come within the upper bound.
        double nShortestMs = 1e9;
        for (int nTry = 0; nTry < 3; ++nTry) {
            char buf[2];
            DWORD nRead = 99;
            auto xStart = CClock::now();
            EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &nRead, nullptr));
            double nMs = MsSince(xStart);
            EXPECT_EQ(nRead, 0u);
            EXPECT_GE(nMs, x.nMinMs) << x.xT.ReadTotalTimeoutConstant;
            nShortestMs = std::min(nShortestMs, nMs);
        }
        EXPECT_LT(nShortestMs, x.nMaxMs) << x.xT.ReadTotalTimeoutConstant;
    }
}

// The converter's side writing a text byte by byte, one every nGapUs ('|' pauses nPauseMs), on a
// fixed schedule, recording when each write began and when it had returned.
class CPacedWriter {
public:
    CPacedWriter(int nMaster, const std::string& szText, int nGapUs, int nPauseMs) {
        for (char ch : szText) {
            if (ch != '|') m_szSent += ch;
        }
        m_xBegan.resize(m_szSent.size());
        m_xDone.resize(m_szSent.size());
        m_xThread = std::thread([=, this] {
            CClock::time_point xDue = CClock::now() + std::chrono::milliseconds(2);
            size_t nByte = 0;
            for (char ch : szText) {
                if (ch == '|') {
                    xDue += std::chrono::milliseconds(nPauseMs);
                    continue;
                }
                std::this_thread::sleep_until(xDue);
                m_xBegan[nByte] = CClock::now();
                m_bWritten = m_bWritten && write(nMaster, &ch, 1) == 1;
                m_xDone[nByte] = CClock::now();
                ++nByte;
                xDue += std::chrono::microseconds(nGapUs);
            }
        });
    }
    ~CPacedWriter() { Join(); }
    void Join() {
        if (m_xThread.joinable()) m_xThread.join();
    }

    std::string m_szSent;
    std::vector<CClock::time_point> m_xBegan, m_xDone;
    bool m_bWritten = true;

private:
    std::thread m_xThread;
};

// One ReadFile call: what it got and when it began and ended.
struct CTimedRead {
    std::string szBytes;
    CClock::time_point xStart, xEnd;
};

double MsBetween(CClock::time_point xFrom, CClock::time_point xTo) {
    return std::chrono::duration<double, std::milli>(xTo - xFrom).count();
}

// Reads until nWant bytes came (or nMaxReads reads were made).
std::vector<CTimedRead> ReadTimed(HANDLE h, size_t nWant, int nMaxReads) {
    std::vector<CTimedRead> xReads;
    size_t nGot = 0;
    for (int i = 0; i < nMaxReads && nGot < nWant; ++i) {
        char buf[2047];
        DWORD nRead = 0;
        CTimedRead xRead;
        xRead.xStart = CClock::now();
        EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &nRead, nullptr));
        xRead.xEnd = CClock::now();
        xRead.szBytes.assign(buf, nRead);
        nGot += nRead;
        xReads.push_back(xRead);
    }
    return xReads;
}

// Judges reads of paced bytes against when the bytes were really written: a read with bytes ends
// no sooner than nIdleMs after the write of its last byte began and no later than nIdleMs plus
// nSlackMs after it returned; a read ends between two bytes only where the line was idle longer
// than nIdleMs, and must end there when even the shortest possible gap exceeds nIdleMs plus the
// slack; an empty read ends no later than the slack after a byte was written.
void ExpectReadsFollowTheLine(const std::vector<CTimedRead>& xReads, const CPacedWriter& xLine, double nIdleMs,
                              double nSlackMs) {
    std::string szAll;
    std::vector<size_t> xEnds;  // index after the last byte of each read with bytes
    for (const CTimedRead& x : xReads) {
        if (x.szBytes.empty()) {
            if (szAll.size() < xLine.m_szSent.size()) {
                EXPECT_LT(MsBetween(xLine.m_xDone[szAll.size()], x.xEnd), nSlackMs)
                    << "an empty read while byte " << szAll.size() << " was waiting";
            }
            continue;
        }
        szAll += x.szBytes;
        const size_t nLast = szAll.size() - 1;
        ASSERT_LT(nLast, xLine.m_szSent.size());
        EXPECT_GE(MsBetween(xLine.m_xBegan[nLast], x.xEnd), nIdleMs - 0.1) << "ended early after byte " << nLast;
        EXPECT_LE(MsBetween(xLine.m_xDone[nLast], x.xEnd), nIdleMs + nSlackMs) << "ended late after byte " << nLast;
        xEnds.push_back(szAll.size());
    }
    ASSERT_EQ(szAll, xLine.m_szSent);
    for (size_t n = 1; n < xLine.m_szSent.size(); ++n) {
        const bool bSplit = std::find(xEnds.begin(), xEnds.end(), n) != xEnds.end();
        const double nLongestGapMs = MsBetween(xLine.m_xBegan[n - 1], xLine.m_xDone[n]);
        const double nShortestGapMs = MsBetween(xLine.m_xDone[n - 1], xLine.m_xBegan[n]);
        if (bSplit) {
            EXPECT_GT(nLongestGapMs, nIdleMs) << "a read ended before byte " << n << " though it came in time";
        } else {
            EXPECT_LE(nShortestGapMs, nIdleMs + nSlackMs) << "byte " << n << " was taken after a long idle line";
        }
    }
}

TEST_F(CommTest, ReadTakesAPacedBurstWholeAndEndsWhenTheLineIsIdle) {
    // 600 b/s: a character takes 18 ms, far more than the 1 ms interval asked for, and a read
    // ends only once the line has been idle for two character times (37 ms). The bytes come
    // every 9 ms, so the burst lasts longer than the 16 ms a read waits for its first byte and
    // a late write still leaves room before the line counts as idle. Whether a burst must come
    // whole follows from the gaps the writer really left: a machine with every core busy may
    // stretch one.
    HANDLE h = OpenSetUp(600);
    const int nCharUs = 11 * 1000000 / 600;
    const double nIdleMs = 2.0 * nCharUs / 1000.0;
    const double nSlackMs = 100;
    {
        CPacedWriter xLine(m_nMaster[0],
                           "\x02"
                           "8101027B\r",
                           nCharUs / 2, 0);
        std::vector<CTimedRead> xReads = ReadTimed(h, xLine.m_szSent.size(), 200);
        xLine.Join();
        ASSERT_TRUE(xLine.m_bWritten);
        ExpectReadsFollowTheLine(xReads, xLine, nIdleMs, nSlackMs);
    }
    {
        // A pause far beyond two character times (and the slack) ends the read; the rest comes
        // with a later one.
        CPacedWriter xLine(m_nMaster[0],
                           "\x02"
                           "81|01027B\r",
                           nCharUs / 2, 250);
        std::vector<CTimedRead> xReads = ReadTimed(h, xLine.m_szSent.size(), 200);
        xLine.Join();
        ASSERT_TRUE(xLine.m_bWritten);
        ExpectReadsFollowTheLine(xReads, xLine, nIdleMs, nSlackMs);
    }

    // A full buffer ends a read at once.
    MasterWrite("abcdef");
    char buf[4];
    DWORD nRead = 0;
    std::string szGot;
    for (int i = 0; i < 50 && szGot.empty(); ++i) {  // empty reads until the terminal passes the bytes on
        ASSERT_TRUE(ReadFile(h, buf, 4, &nRead, nullptr));
        szGot.assign(buf, nRead);
    }
    EXPECT_EQ(szGot, "abcd");
    ASSERT_TRUE(ReadFile(h, buf, 4, &nRead, nullptr));
    EXPECT_EQ(std::string(buf, nRead), "ef");
}

// Holds the thread it interrupts for 60 ms, as a machine with every core busy may hold a reader
// between its last look at the line and its wait.
void HoldThread60Ms(int) {
    const int nErrno = errno;
    struct timespec xLeft = {0, 60 * 1000 * 1000};
    while (nanosleep(&xLeft, &xLeft) != 0 && errno == EINTR) {
    }
    errno = nErrno;
}

// SIGUSR1 runs HoldThread60Ms while this lives; the process's own action comes back after.
class CHoldOnSignal {
public:
    CHoldOnSignal() {
        struct sigaction xHold = {};
        xHold.sa_handler = HoldThread60Ms;
        sigemptyset(&xHold.sa_mask);
        m_bInstalled = sigaction(SIGUSR1, &xHold, &m_xOld) == 0;
    }
    ~CHoldOnSignal() {
        if (m_bInstalled) sigaction(SIGUSR1, &m_xOld, nullptr);
    }
    CHoldOnSignal(const CHoldOnSignal&) = delete;
    CHoldOnSignal& operator=(const CHoldOnSignal&) = delete;

    bool m_bInstalled = false;

private:
    struct sigaction m_xOld = {};
};

TEST_F(CommTest, ReadHeldPastItsIntervalStillTakesBytesThatCameInTime) {
    // Interval 40 ms; the second byte follows the first by 20 ms, while the reader waits for it
    // and is held until 70 ms after the first. When it runs again its deadline has passed, but
    // the line was never idle for 40 ms: the reply must come whole.
    HANDLE h = OpenSetUp(19200, 40, 0, 2000);
    CHoldOnSignal xHold;
    ASSERT_TRUE(xHold.m_bInstalled);
    const double nIntervalMs = 40;
    for (int nRound = 0; nRound < 3; ++nRound) {
        CTimedRead xRead;
        std::atomic<bool> bStarted{false};
        std::thread xReader([&] {
            char buf[64];
            DWORD nRead = 0;
            bStarted = true;
            xRead.xStart = CClock::now();
            EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &nRead, nullptr));
            xRead.xEnd = CClock::now();
            xRead.szBytes.assign(buf, nRead);
        });
        while (!bStarted) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // waiting for a first byte
        const CClock::time_point xBegan1 = CClock::now();
        EXPECT_EQ(write(m_nMaster[0], "a", 1), 1);
        // A reader that has not yet taken the first byte when the signal comes only makes
        // this round less sharp, never wrong.
        std::this_thread::sleep_until(xBegan1 + std::chrono::milliseconds(10));
        pthread_kill(xReader.native_handle(), SIGUSR1);
        std::this_thread::sleep_until(xBegan1 + std::chrono::milliseconds(20));
        EXPECT_EQ(write(m_nMaster[0], "b", 1), 1);
        const CClock::time_point xDone2 = CClock::now();
        xReader.join();

        if (MsBetween(xBegan1, xDone2) < nIntervalMs) {
            EXPECT_EQ(xRead.szBytes, "ab") << "round " << nRound;
        }
        // What a split read left (only where the writer itself was late) goes before the next round.
        std::string szAll = xRead.szBytes;
        for (const CTimedRead& x : ReadTimed(h, 2 - std::min<size_t>(2, szAll.size()), 20)) {
            szAll += x.szBytes;
        }
        ASSERT_EQ(szAll, "ab") << "round " << nRound;
    }
}

TEST_F(CommTest, WritePurgeAndHangUp) {
    HANDLE h = OpenSetUp(19200);
    DWORD nWritten = 0;
    ASSERT_TRUE(WriteFile(h,
                          "\x02"
                          "0100\r",
                          6, &nWritten, nullptr));
    EXPECT_EQ(nWritten, 6u);
    EXPECT_EQ(MasterRead(200),
              "\x02"
              "0100\r");

    MasterWrite("stale");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the terminal takes it in
    EXPECT_TRUE(PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT));
    char buf[16];
    DWORD nRead = 99;
    EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &nRead, nullptr));
    EXPECT_EQ(nRead, 0u);
    EXPECT_FALSE(PurgeComm(h, 0x10));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ReadFile(h, buf, sizeof(buf), &nRead, reinterpret_cast<LPOVERLAPPED>(buf)));

    // The converter's side goes away: the read fails instead of waiting or spinning.
    close(m_nMaster[0]);
    m_nMaster[0] = -1;
    auto xStart = CClock::now();
    EXPECT_FALSE(ReadFile(h, buf, sizeof(buf), &nRead, nullptr));
    EXPECT_LT(MsSince(xStart), 100);
    EXPECT_NE(GetLastError(), (DWORD)ERROR_SUCCESS);
}

TEST_F(CommTest, ModemLinesOnAPseudoTerminalFailCleanly) {
    HANDLE h = OpenSetUp(19200);  // DTR and RTS off: no lines to set, still a success
    for (DWORD nFunction : {SETDTR, CLRDTR, SETRTS, CLRRTS}) {
        SetLastError(0);
        EXPECT_FALSE(EscapeCommFunction(h, nFunction)) << nFunction;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
    }
    DWORD nStatus = 0xFF;
    EXPECT_FALSE(GetCommModemStatus(h, &nStatus));
    EXPECT_EQ(nStatus, 0u);
    EXPECT_FALSE(EscapeCommFunction(h, 99));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(SetCommMask(h, 0));
    EXPECT_TRUE(SetCommMask(h, EV_RXCHAR | EV_BREAK));
    DWORD nMask = 0;
    EXPECT_TRUE(GetCommMask(h, &nMask));
    EXPECT_EQ(nMask, (DWORD)(EV_RXCHAR | EV_BREAK));
    EXPECT_FALSE(EscapeCommFunction(INVALID_HANDLE_VALUE, SETDTR));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST_F(CommTest, PlainFilesOpenByPath) {
    const std::string szFile = m_szDir + "/f.txt";
    std::u16string szName(szFile.begin(), szFile.end());
    HANDLE h = CreateFileW(szName.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "line\r\n", 6, &n, nullptr));
    EXPECT_TRUE(CloseHandle(h));
    h = CreateFileW(szName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[16];
    EXPECT_TRUE(ReadFile(h, buf, sizeof(buf), &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "line\r\n");
    EXPECT_FALSE(EscapeCommFunction(h, SETDTR));  // a file is no port
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(h));
    h = CreateFileW(szName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(h));
    std::u16string szMissing = szName + u".none";
    EXPECT_EQ(CreateFileW(szMissing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    h = CreateFileW(u"/dev/null", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);  // a character device that is no terminal
    EXPECT_TRUE(CloseHandle(h));
}

}  // namespace
