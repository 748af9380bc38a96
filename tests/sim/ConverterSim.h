#pragma once

#include "tests/sim/SimConverter.h"
#include "tests/sim/SimFault.h"
#include "tests/sim/SimFramer.h"
#include "tests/sim/SimRequestLog.h"
#include "tests/sim/SimSettings.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The converter simulator for tests of the link. It serves a pseudo-terminal (the program opens
// GetPtyPath() and sets its speed; the converter answers only while that speed equals its own) and a
// TCP listener on 127.0.0.1 (one connection after another), each on a thread of its own; both share
// one converter. Every method is thread-safe; the destructor stops the threads.
//
//     CConverterSim xSim;                       // settings: see CSimSettings
//     xSim.StartPty();                          // or StartTcp(0) and GetTcpPort()
//     xSim.AddFault(CSimFault(ESimFault::NoReply, 0x01, 2));   // 2nd firmware-version request unanswered
//     ... run the link against xSim.GetPtyPath() ...
//     EXPECT_EQ(xSim.CountRequests(0x01), 3);
//     EXPECT_EQ(xSim.CountMalformed(), 0);
class CConverterSim {
public:
    explicit CConverterSim(const CSimSettings& xSettings = CSimSettings());
    ~CConverterSim();
    CConverterSim(const CConverterSim&) = delete;
    CConverterSim& operator=(const CConverterSim&) = delete;

    // Transports. Either or both; false with a reason when it cannot start or already runs.
    bool StartPty(std::string* pszError = nullptr);                 // a new pseudo-terminal, raw, at 19200
    bool StartTcp(int nPort = 0, std::string* pszError = nullptr);  // 127.0.0.1; 0 = ephemeral port
    void Stop();                     // stops both; a stopped simulator can be started again
    std::string GetPtyPath() const;  // slave path for the program to open, "" when not running
    int GetTcpPort() const;          // the port listened on, 0 when not running

    // The converter's settings and state (the converter itself changes the port speed and the
    // spontaneous-transfer switch when asked to).
    CSimSettings GetSettings() const;
    void SetSettings(const CSimSettings& xSettings);
    void UpdateSettings(const std::function<void(CSimSettings&)>& fnChange);  // atomic read-modify-write
    void SetPacing(bool bLineRate, int nReplyLatencyUs);                      // sets m_bLineRate and m_nReplyLatencyUs
    int GetPortSpeed() const;
    CSimSlot GetSlot(int nIndex) const;  // SIM_PHYS_ADDR_INDEX for the physical address
    void SetSlot(int nIndex, const CSimSlot& xSlot);
    std::vector<CSimSlot> GetTable() const;
    bool IsBootloader() const;
    void SetBootloader(bool bOn);
    CSimImage GetImage() const;  // what the records wrote so far

    // Fault injection: rules apply to requests heard after they were added (see CSimFault).
    void AddFault(const CSimFault& xFault);
    void ClearFaults();

    // The request log: every request (and every lump of stray bytes) in order of arrival.
    std::vector<CSimRequest> GetLog() const;
    int CountRequests(int nCommand = -1) const;  // entries with this command byte (-1: all entries)
    int CountMalformed() const;                  // entries with any SIM_REQ_MALFORMED flag
    // Waits until the log holds at least nCount entries; false on time-out.
    bool WaitForRequests(int nCount, int nTimeoutMs) const;
    // Waits until the simulator has done all it does for every request logged so far; false on
    // time-out. A request changes the table, the switch, the bootloader mode and the image before
    // the first byte of its reply leaves, but the port speed only after the last one (the reply
    // goes out at the old speed): whoever has a reply to 0x45 waits here before reading the speed.
    // A request given up by Stop counts as done.
    bool WaitForHandled(int nTimeoutMs) const;
    void ClearLog();
    // Receives one line of text per request and reply, for a person watching (called on the
    // simulator's threads, outside its lock).
    void SetTrace(std::function<void(const std::string&)> fnTrace);

private:
    enum class EServe { Continue, Stopped, Ended, Drop, Reset };

    void PtyThread(int nMaster);
    void TcpThread(int nListen);
    EServe Serve(int nFd, ESimTransport eTransport);
    EServe ProcessFrame(int nFd, ESimTransport eTransport, const CSimRawFrame& xRaw, std::string& szLastReply);
    bool SendBytes(int nFd, const std::string& szBytes, size_t nSplitAt, int nGapMs, CSimClock::time_point tStart,
                   int nCharUs, int nSeq, int nPieceBytes);
    static void SetNagle(int nFd, bool bOn);  // a socket's TCP_NODELAY, the other way round
    bool WriteAll(int nFd, const char* pBytes, size_t nCount);
    bool WaitUntil(CSimClock::time_point tDeadline) const;  // false when stopping
    void Trace(const std::string& szLine);
    void SetReplyTime(int nSeq, bool bStart, CSimClock::time_point tWhen);
    void FinishRequest(int nSeq);  // the thread is through with request nSeq

    mutable std::mutex m_xMutex;                 // converter, faults, log, transport facts
    mutable std::condition_variable m_xLogCond;  // the log grew, or a request was finished
    CSimConverter m_xConverter;
    std::vector<CSimFault> m_xFaults;
    std::vector<CSimRequest> m_xLog;
    int m_nNextSeq = 0;
    int m_nLogBase = 0;           // sequence number of m_xLog[0]
    std::set<int> m_xUnfinished;  // logged requests whose thread is still at them (one per transport)
    std::function<void(const std::string&)> m_fnTrace;
    CSimClock::time_point m_tStart;

    std::mutex m_xControl;  // serialises Start*/Stop
    int m_nStopRead = -1;
    int m_nStopWrite = -1;
    std::atomic<bool> m_bStopping{false};
    int m_nPtyMaster = -1;
    std::string m_szPtyPath;
    std::thread m_xPtyThread;
    int m_nListen = -1;
    int m_nTcpPort = 0;
    std::thread m_xTcpThread;
};
