#pragma once
// One open serial port: a terminal in raw mode, held exclusively by this handle (flock on
// the device, which also binds root, plus TIOCEXCL), so that a port held open cannot be
// opened again, not even by this process.
//
// Read timing keeps what the program relies on from Windows, where a time-out is never
// shorter than one system timer tick:
// - ReadIntervalTimeout MAXDWORD with both totals 0: return at once with what is there.
// - ReadIntervalTimeout and ReadTotalTimeoutMultiplier MAXDWORD, constant C: wait up to C
//   (at least 16 ms) for a first byte and return as soon as there is one.
// - Otherwise a read that finds nothing waits for a first byte up to the total time-out
//   (multiplier times bytes asked plus constant, at least 16 ms; without one, for ever).
//   Once bytes come, it returns when the line has been idle for the interval time-out,
//   taken as at least two character times at the port's speed, or when the buffer is full;
//   without an interval time-out the total one ends it. A reader that wakes past its
//   deadline (preempted, or held by a signal handler) looks at the line once more first.
// A write hands all bytes to the driver within the total write time-out (at least 16 ms,
// none when both write values are 0) and then waits, bounded, until they have left the
// line, as a Windows write completes only once the bytes went out.

#include "platform/Comm.h"
#include "platform/Handle.h"
#include "platform/Types.h"

#include <memory>
#include <mutex>
#include <string>

struct termios;
// Raw terminal: no line editing, echo, signals or translations; data format untouched.
void MakeCommRaw(struct termios& xTio);

class CCommPort : public CHandleObject {
public:
    // Opens the device; null with the last error set on failure (ERROR_FILE_NOT_FOUND for a
    // missing device, ERROR_ACCESS_DENIED for one held by another handle). When bOnlyTerminal
    // is FALSE, a device that is not a terminal gives null with ERROR_SUCCESS, so the caller
    // can open it as a plain file instead.
    static std::shared_ptr<CCommPort> Open(const std::string& szPath, BOOL bOnlyTerminal);
    ~CCommPort() override;

    BOOL Read(void* pBuffer, DWORD nToRead, DWORD* pnRead) override;
    BOOL Write(const void* pBuffer, DWORD nToWrite, DWORD* pnWritten) override;

    BOOL Setup(DWORD nInQueue, DWORD nOutQueue);
    BOOL GetState(DCB* pDcb);
    BOOL SetState(const DCB& xDcb);
    void GetTimeouts(COMMTIMEOUTS* pTimeouts);
    void SetTimeouts(const COMMTIMEOUTS& xTimeouts);
    BOOL Purge(DWORD nFlags);
    BOOL Escape(DWORD nFunction);
    BOOL GetModemStatus(DWORD* pnStatus);
    BOOL SetMask(DWORD nMask);
    DWORD GetMask();

private:
    explicit CCommPort(int nFd);
    BOOL ChangeModemLine(int nLine, BOOL bOn);
    // Fills the block from the terminal as found at open.
    void ReadTerminalState();
    // Microseconds one character takes on the line with the current settings.
    double CharacterMicroseconds();

    int m_nFd;
    std::mutex m_xLock;  // guards the settings below, not the reads and writes
    DCB m_xDcb;
    COMMTIMEOUTS m_xTimeouts;
    DWORD m_nEventMask;
};
