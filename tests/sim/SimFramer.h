#pragma once

#include "tests/sim/SimRequestLog.h"

#include <string>
#include <vector>

// A frame cut from the byte stream, with any stray bytes that came before its STX.
struct CSimRawFrame {
    std::string m_szRaw;                // stray bytes, then the frame from STX (to CR when complete)
    size_t m_nStx = std::string::npos;  // offset of the STX in m_szRaw, npos for stray bytes alone
    unsigned m_nFlags = 0;              // SIM_REQ_JUNK, SIM_REQ_INCOMPLETE
    CSimClock::time_point m_tFirst;     // arrival of the first byte
    CSimClock::time_point m_tLast;      // arrival of the last byte
};

// Cuts requests out of the byte stream of one connection: a frame runs from STX to CR; bytes
// before an STX travel with the next frame; a new STX cuts an unfinished frame.
class CSimFramer {
public:
    void Feed(const char* pBytes, size_t nCount, CSimClock::time_point tNow, std::vector<CSimRawFrame>& xOut);
    // Gives up an unfinished frame or stray bytes once the line has been idle since GetLastByte().
    void Flush(std::vector<CSimRawFrame>& xOut);
    bool HasPending() const { return !m_xCur.m_szRaw.empty(); }
    CSimClock::time_point GetLastByte() const { return m_xCur.m_tLast; }
    void Reset() { m_xCur = CSimRawFrame(); }

private:
    CSimRawFrame m_xCur;
};
