/*
 * Implements the simulator's locked access to its shared state and the handling of one received
 * frame. Each accessor takes m_xMutex, so test threads and the transport threads see one state.
 * Serve hands each raw frame to ProcessFrame. ProcessFrame classifies the frame, matches the fault
 * rules and asks the converter for an answer under the lock, then logs the request with a sequence
 * number and marks it unfinished. Outside the lock it paces and sends the reply and then applies
 * any new port speed. A guard finishes the request on every exit, which wakes WaitForHandled.
 */
#include "tests/sim/ConverterSim.h"

#include "tests/sim/SimFrame.h"

#include <cctype>
#include <cstdio>
#include <termios.h>

namespace {

// Unknown speed constants give 0, which differs from any positive port speed, so ProcessFrame
// flags such a frame as wrong speed.
int BaudOf(speed_t nSpeed) {
    switch (nSpeed) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

// The pty line's speed as the program set it on the slave side (the master reports the slave's
// settings).
int LineSpeedOf(int nMaster) {
    termios xTio{};
    // A failed query also gives 0, so the frame counts as sent at the wrong speed.
    if (tcgetattr(nMaster, &xTio) != 0) return 0;
    return BaudOf(cfgetospeed(&xTio));
}

// Rewrites the checksum pair of a complete frame (STX .. CR) as nChecksum.
void PutChecksum(std::string& szFrame, unsigned nChecksum) {
    // The frame ends with two hex digits and CR, so size-3 and size-2 hold the pair; only the low
    // 8 bits are written, e.g. 0xA3 gives "A3" and 0x100 gives "00". Shorter frames are left as
    // they are.
    static const char szDigits[] = "0123456789ABCDEF";
    if (szFrame.size() < 4) return;
    szFrame[szFrame.size() - 3] = szDigits[(nChecksum >> 4) & 0x0F];
    szFrame[szFrame.size() - 2] = szDigits[nChecksum & 0x0F];
}

}  // namespace

// m_tStart is the zero point of the times printed in trace lines.
CConverterSim::CConverterSim(const CSimSettings& xSettings) : m_xConverter(xSettings), m_tStart(CSimClock::now()) {}

CConverterSim::~CConverterSim() { Stop(); }

std::string CConverterSim::GetPtyPath() const {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    return m_szPtyPath;
}

int CConverterSim::GetTcpPort() const {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    return m_nTcpPort;
}

CSimSettings CConverterSim::GetSettings() const {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    return m_xConverter.GetSettings();
}

void CConverterSim::SetSettings(const CSimSettings& xSettings) {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    m_xConverter.SetSettings(xSettings);
}

void CConverterSim::UpdateSettings(const std::function<void(CSimSettings&)>& fnChange) {
    // fnChange runs while m_xMutex is held, so it must not call methods of this simulator, which
    // would lock the same non-recursive mutex again.
    std::lock_guard<std::mutex> xLock(m_xMutex);
    CSimSettings xSettings = m_xConverter.GetSettings();
    fnChange(xSettings);
    m_xConverter.SetSettings(xSettings);
}

void CConverterSim::SetPacing(bool bLineRate, int nReplyLatencyUs) {
    UpdateSettings([&](CSimSettings& xSettings) {
        xSettings.m_bLineRate = bLineRate;
        xSettings.m_nReplyLatencyUs = nReplyLatencyUs;
    });
}

int CConverterSim::GetPortSpeed() const { return GetSettings().m_nPortSpeed; }

CSimSlot CConverterSim::GetSlot(int nIndex) const {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    return m_xConverter.GetSlot(nIndex);
}

void CConverterSim::SetSlot(int nIndex, const CSimSlot& xSlot) {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    m_xConverter.SetSlot(nIndex, xSlot);
}

std::vector<CSimSlot> CConverterSim::GetTable() const {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    return m_xConverter.GetTable();
}

bool CConverterSim::IsBootloader() const {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    return m_xConverter.IsBootloader();
}

void CConverterSim::SetBootloader(bool bOn) {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    m_xConverter.SetBootloader(bOn);
}

CSimImage CConverterSim::GetImage() const {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    return m_xConverter.GetImage();
}

void CConverterSim::AddFault(const CSimFault& xFault) {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    m_xFaults.push_back(xFault);
    // Counting starts afresh, so a rule's occurrence numbers refer to requests heard after
    // AddFault, not before.
    m_xFaults.back().m_nSeen = 0;
}

void CConverterSim::ClearFaults() {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    m_xFaults.clear();
}

std::vector<CSimRequest> CConverterSim::GetLog() const {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    return m_xLog;
}

int CConverterSim::CountRequests(int nCommand) const {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    int nCount = 0;
    for (const CSimRequest& xReq : m_xLog)
        if (nCommand < 0 || xReq.m_nCommand == nCommand) ++nCount;
    return nCount;
}

int CConverterSim::CountMalformed() const {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    int nCount = 0;
    for (const CSimRequest& xReq : m_xLog)
        if (xReq.IsMalformed()) ++nCount;
    return nCount;
}

bool CConverterSim::WaitForRequests(int nCount, int nTimeoutMs) const {
    std::unique_lock<std::mutex> xLock(m_xMutex);
    // Counts entries since the last ClearLog, because ClearLog empties m_xLog; the predicate is
    // checked under the lock on each wake-up.
    return m_xLogCond.wait_for(xLock, std::chrono::milliseconds(nTimeoutMs),
                               [&] { return static_cast<int>(m_xLog.size()) >= nCount; });
}

bool CConverterSim::WaitForHandled(int nTimeoutMs) const {
    std::unique_lock<std::mutex> xLock(m_xMutex);
    // Requests logged later may still be at work when this returns: only these are waited for.
    const int nLogged = m_nNextSeq;
    return m_xLogCond.wait_for(xLock, std::chrono::milliseconds(nTimeoutMs),
                               [&] { return m_xUnfinished.empty() || *m_xUnfinished.begin() >= nLogged; });
}

void CConverterSim::FinishRequest(int nSeq) {
    {
        std::lock_guard<std::mutex> xLock(m_xMutex);
        m_xUnfinished.erase(nSeq);
    }
    // Notified after the lock is released, so woken waiters do not block on it straight away.
    m_xLogCond.notify_all();
}

void CConverterSim::ClearLog() {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    m_xLog.clear();
    // Sequence numbers keep growing across clears; the base keeps SetReplyTime's mapping right,
    // and in-flight requests numbered below it simply find no entry.
    m_nLogBase = m_nNextSeq;
}

void CConverterSim::SetTrace(std::function<void(const std::string&)> fnTrace) {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    m_fnTrace = std::move(fnTrace);
}

void CConverterSim::SetReplyTime(int nSeq, bool bStart, CSimClock::time_point tWhen) {
    std::lock_guard<std::mutex> xLock(m_xMutex);
    // Example: base 10 and nSeq 12 give index 2.
    const int nIdx = nSeq - m_nLogBase;
    if (nIdx < 0 || nIdx >= static_cast<int>(m_xLog.size())) return;
    CSimRequest& xReq = m_xLog[static_cast<size_t>(nIdx)];
    (bStart ? xReq.m_tReplyStart : xReq.m_tReplyEnd) = tWhen;
}

void CConverterSim::Trace(const std::string& szLine) {
    std::function<void(const std::string&)> fnTrace;
    {
        std::lock_guard<std::mutex> xLock(m_xMutex);
        // The callback is copied and then called without the lock, so it may call the simulator's
        // methods, and SetTrace may replace it at the same time.
        fnTrace = m_fnTrace;
    }
    if (fnTrace) fnTrace(szLine);
}

CConverterSim::EServe CConverterSim::ProcessFrame(int nFd, ESimTransport eTransport, const CSimRawFrame& xRaw,
                                                  std::string& szLastReply) {
    CSimRequest xReq;
    xReq.m_eTransport = eTransport;
    xReq.m_tFirstByte = xRaw.m_tFirst;
    xReq.m_tReceived = xRaw.m_tLast;
    xReq.m_szRaw = xRaw.m_szRaw;
    xReq.m_nFlags = xRaw.m_nFlags;
    // Without an STX the lump is stray bytes: logged, never parsed, never heard.
    const bool bHasStx = xRaw.m_nStx != std::string::npos;
    CSimFrame xFrame;
    if (bHasStx) {
        // Bytes before the STX stay only in m_szRaw.
        const std::string szFrame = xRaw.m_szRaw.substr(xRaw.m_nStx);
        xReq.m_nFlags |= SimParseFrame(szFrame, xFrame);
        xReq.m_nCommand = xFrame.m_nCommand;
        xReq.m_szData = xFrame.m_szData;
        // A frame equal to the last reply sent on this transport is flagged as an echo, one of the
        // deaf flags below.
        if (!szLastReply.empty() && szFrame == szLastReply) xReq.m_nFlags |= SIM_REQ_ECHO;
    }
    // Only the pty has a line speed; TCP requests keep the default.
    if (eTransport == ESimTransport::Pty) xReq.m_nLineSpeed = LineSpeedOf(nFd);

    // Frames the converter cannot take in at all.
    const unsigned nDeaf = SIM_REQ_BAD_HEX | SIM_REQ_BAD_CHECKSUM | SIM_REQ_BAD_LENGTH | SIM_REQ_INCOMPLETE |
                           SIM_REQ_ECHO | SIM_REQ_WRONG_SPEED;
    std::string szReply;
    size_t nSplitAt = 0;
    int nGapMs = 0;
    int nDelayMs = 0;
    int nNewSpeed = 0;
    int nCharUs = 0;
    int nLatencyUs = 0;
    int nPieceBytes = 0;
    EServe eAfter = EServe::Continue;
    int nSeq = 0;
    {
        std::lock_guard<std::mutex> xLock(m_xMutex);
        const CSimSettings& xSet = m_xConverter.GetSettings();
        if (eTransport == ESimTransport::Pty && bHasStx && xReq.m_nLineSpeed != xSet.m_nPortSpeed)
            xReq.m_nFlags |= SIM_REQ_WRONG_SPEED;
        // 11 bit times per character; e.g. 19200 baud gives 11000000/19200 = 572 µs after integer
        // division, and a non-positive speed falls back to 19200. With pacing off nCharUs stays 0,
        // so every byte is due at once.
        if (xSet.m_bLineRate) nCharUs = 11 * 1000000 / (xSet.m_nPortSpeed > 0 ? xSet.m_nPortSpeed : 19200);
        nLatencyUs = xSet.m_nReplyLatencyUs;
        if (eTransport == ESimTransport::Tcp) nPieceBytes = xSet.m_nTcpPieceBytes > 0 ? xSet.m_nTcpPieceBytes : 0;

        // Heard means an STX frame that carries none of the deaf flags; only heard frames advance
        // fault counters or reach the converter.
        const bool bHeard = bHasStx && (xReq.m_nFlags & nDeaf) == 0;
        std::vector<const CSimFault*> xHits;
        if (bHeard) {
            for (CSimFault& xFault : m_xFaults) {
                if (xFault.m_nCommand >= 0 && xFault.m_nCommand != xFrame.m_nCommand) continue;
                // Each heard request that passes the command filter (negative matches all) counts.
                // A rule hits for occurrences m_nOccurrence to m_nOccurrence+m_nCount-1, or from
                // m_nOccurrence on when the count is not positive. Example: occurrence 2, count 1
                // hits only the second match. The pointers in xHits stay valid because the lock is
                // held until the end of this block.
                const int nNo = ++xFault.m_nSeen;
                if (nNo >= xFault.m_nOccurrence &&
                    (xFault.m_nCount <= 0 || nNo < xFault.m_nOccurrence + xFault.m_nCount))
                    xHits.push_back(&xFault);
            }
        }
        if (!xHits.empty()) xReq.m_nFlags |= SIM_REQ_FAULT;

        // A silent request never reaches Handle, so the converter's state stays unchanged.
        bool bSilent = !bHeard;
        int nRefusal = 0;
        for (const CSimFault* pFault : xHits) {
            switch (pFault->m_eKind) {
                case ESimFault::NoReply:
                    bSilent = true;
                    break;
                case ESimFault::DropConnection:
                    bSilent = true;
                    if (eTransport == ESimTransport::Tcp) eAfter = EServe::Drop;
                    break;
                case ESimFault::ResetConnection:
                    bSilent = true;
                    // A Drop wins over a Reset in either order; on the pty these faults only
                    // silence the reply.
                    if (eTransport == ESimTransport::Tcp && eAfter != EServe::Drop) eAfter = EServe::Reset;
                    break;
                case ESimFault::RefuseRecord:
                    nRefusal = pFault->m_nValue > 0 ? pFault->m_nValue : 1;
                    break;
                default:
                    break;
            }
        }

        if (!bSilent) {
            // Handle runs under the lock, before any reply byte is sent.
            CSimAnswer xAnswer = m_xConverter.Handle(xFrame, nRefusal);
            xReq.m_nFlags |= xAnswer.m_nFlags;
            nNewSpeed = xAnswer.m_nNewSpeed;
            nDelayMs += xAnswer.m_nExtraDelayMs;
            if (xAnswer.m_bReply) {
                for (const CSimFault* pFault : xHits) {
                    if (pFault->m_eKind != ESimFault::CorruptData) continue;
                    // The data is corrupted before framing, so the checksum covers the corrupted
                    // bytes and stays valid. A negative index becomes 0, the mask defaults to
                    // 0x10, and an index beyond the data does nothing.
                    const size_t nIdx = static_cast<size_t>(pFault->m_nIndex < 0 ? 0 : pFault->m_nIndex);
                    const int nMask = pFault->m_nValue > 0 ? pFault->m_nValue : 0x10;
                    if (nIdx < xAnswer.m_szReplyData.size()) xAnswer.m_szReplyData[nIdx] ^= static_cast<char>(nMask);
                }
                szReply = SimBuildFrame(xAnswer.m_nReplyCommand, xAnswer.m_szReplyData);
                // Hits apply in m_xFaults order, so an earlier BytesAfterCr or RawReply changes
                // which bytes a later BadChecksum overwrites.
                for (const CSimFault* pFault : xHits) {
                    const std::string szBytes = pFault->m_szBytes.empty() ? std::string("??") : pFault->m_szBytes;
                    switch (pFault->m_eKind) {
                        case ESimFault::LateReply:
                            nDelayMs += pFault->m_nDelayMs;
                            break;
                        case ESimFault::BadChecksum:
                            // The checksum of the data actually sent, plus one, so the pair is off
                            // by exactly one.
                            PutChecksum(szReply, SimChecksum(xAnswer.m_nReplyCommand, xAnswer.m_szReplyData) + 1u);
                            break;
                        case ESimFault::LowerCaseCommand:
                            // Lower-cases the two characters after the first byte; digits are
                            // unaffected.
                            for (size_t nPos = 1; nPos <= 2 && nPos < szReply.size(); ++nPos)
                                szReply[nPos] =
                                    static_cast<char>(std::tolower(static_cast<unsigned char>(szReply[nPos])));
                            break;
                        case ESimFault::SplitReply:
                            // SendBytes treats 0 as no split, so a non-positive split point
                            // becomes 1.
                            nSplitAt = static_cast<size_t>(pFault->m_nSplitAt > 0 ? pFault->m_nSplitAt : 1);
                            nGapMs = pFault->m_nDelayMs;
                            break;
                        case ESimFault::BytesBeforeStx:
                            szReply = szBytes + szReply;
                            break;
                        case ESimFault::BytesAfterCr:
                            szReply += szBytes;
                            break;
                        case ESimFault::RawReply:
                            // Replaces all earlier edits; an empty m_szBytes leaves no reply,
                            // logged as unanswered.
                            szReply = pFault->m_szBytes;
                            break;
                        default:
                            break;
                    }
                }
            }
        }

        // The number, the log entry and the unfinished mark are made under one lock, so
        // WaitForHandled never sees a logged request that is not yet marked.
        xReq.m_nSeq = nSeq = m_nNextSeq++;
        xReq.m_bAnswered = !szReply.empty();
        xReq.m_szReply = szReply;
        m_xLog.push_back(xReq);
        m_xUnfinished.insert(nSeq);
    }
    m_xLogCond.notify_all();
    // Finished however this ends, a stop halfway included, so that no WaitForHandled waits for it.
    struct CFinish {
        CConverterSim* m_pSim;
        int m_nSeq;
        ~CFinish() { m_pSim->FinishRequest(m_nSeq); }
    } xFinish{this, nSeq};

    char szHead[64];
    std::snprintf(szHead, sizeof(szHead), "[%9.3f] %s <- ",
                  std::chrono::duration<double>(xReq.m_tReceived - m_tStart).count(),
                  eTransport == ESimTransport::Pty ? "pty" : "tcp");
    std::string szLine = szHead + SimBytesToText(xReq.m_szRaw);
    if (xReq.m_nFlags != 0) szLine += "  [" + SimFlagsToText(xReq.m_nFlags) + "]";
    szLine += szReply.empty() ? std::string("  (no reply)") : "  -> " + SimBytesToText(szReply);
    Trace(szLine);

    if (!szReply.empty()) {
        // The converter has the request once its last byte is through the line; then it thinks.
        CSimClock::time_point tStart = xRaw.m_tLast;
        // The reply waits for the later of two times: arrival of the last byte, and the moment the
        // whole request could have crossed the line. Example: 10 bytes at 572 µs give 5.72 ms
        // after the first byte. Latency and any fault delays are added after that.
        const CSimClock::time_point tLineEnd =
            xRaw.m_tFirst + std::chrono::microseconds(static_cast<long long>(nCharUs) * xRaw.m_szRaw.size());
        if (tLineEnd > tStart) tStart = tLineEnd;
        tStart += std::chrono::microseconds(nLatencyUs) + std::chrono::milliseconds(nDelayMs);
        // A stop during the wait gives no reply start time; the guard still finishes the request.
        if (!WaitUntil(tStart)) return EServe::Stopped;
        SetReplyTime(nSeq, true, tStart);
        // The mode may change between replies; the socket follows it before the first byte.
        if (eTransport == ESimTransport::Tcp) SetNagle(nFd, nPieceBytes > 0);
        const bool bSent = SendBytes(nFd, szReply, nSplitAt, nGapMs, tStart, nCharUs, nSeq, nPieceBytes);
        if (!bSent && m_bStopping) return EServe::Stopped;
        // The bytes as sent, fault edits included, so echo detection compares with what the
        // program actually received. A failed send that was not caused by a stop is still
        // remembered.
        szLastReply = szReply;
    }
    // Runs before the guard finishes the request, so WaitForHandled also covers the speed change.
    // A stop during the reply returns first and skips it.
    if (nNewSpeed > 0) {
        // The reply went out at the old speed; the converter switches only now.
        std::lock_guard<std::mutex> xLock(m_xMutex);
        CSimSettings xSettings = m_xConverter.GetSettings();
        xSettings.m_nPortSpeed = nNewSpeed;
        m_xConverter.SetSettings(xSettings);
    }
    // Drop and Reset are only ever set for TCP; TcpThread closes the connection accordingly.
    return eAfter;
}
