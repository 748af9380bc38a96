/*
 * Splits one connection's byte stream into raw frames from STX to CR. The unfinished frame is kept
 * between Feed calls, so a frame may span several reads. The caller calls Flush after idle time to
 * give up leftovers.
 */
#include "tests/sim/SimFramer.h"

#include "tests/sim/SimFrame.h"

void CSimFramer::Feed(const char* pBytes, size_t nCount, CSimClock::time_point tNow, std::vector<CSimRawFrame>& xOut) {
    for (size_t nPos = 0; nPos < nCount; ++nPos) {
        const char cByte = pBytes[nPos];
        // A new STX cuts the open frame, which is emitted as incomplete before the new one starts.
        if (cByte == SIM_STX && m_xCur.m_nStx != std::string::npos) {
            // A new frame starts before the previous one ended.
            m_xCur.m_nFlags |= SIM_REQ_INCOMPLETE;
            xOut.push_back(m_xCur);
            m_xCur = CSimRawFrame();
        }
        if (m_xCur.m_szRaw.empty()) m_xCur.m_tFirst = tNow;
        m_xCur.m_tLast = tNow;
        if (cByte == SIM_STX) {
            // Bytes already collected before this STX are stray and travel with this frame.
            if (!m_xCur.m_szRaw.empty()) m_xCur.m_nFlags |= SIM_REQ_JUNK;
            m_xCur.m_nStx = m_xCur.m_szRaw.size();
        }
        m_xCur.m_szRaw += cByte;
        // A CR seen before any STX stays among the stray bytes.
        if (cByte == SIM_CR && m_xCur.m_nStx != std::string::npos) {
            xOut.push_back(m_xCur);
            m_xCur = CSimRawFrame();
        }
    }
}

void CSimFramer::Flush(std::vector<CSimRawFrame>& xOut) {
    if (m_xCur.m_szRaw.empty()) return;
    m_xCur.m_nFlags |= m_xCur.m_nStx == std::string::npos ? SIM_REQ_JUNK : SIM_REQ_INCOMPLETE;
    xOut.push_back(m_xCur);
    m_xCur = CSimRawFrame();
}
