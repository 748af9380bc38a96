// Modem lines of the link's COM port (DTR switches the converter's supply) and two waits.

#include "link/KnxComControl.h"

#include "platform/Comm.h"

#include <chrono>
#include <thread>

namespace {

// A closed port or an invalid handle reads as FALSE, the same as a line that is off, so callers
// cannot tell the two apart.
BOOL HasModemStatus(HANDLE hCom, BOOL bOpened, DWORD nBit) {
    if (hCom == INVALID_HANDLE_VALUE || !bOpened) return FALSE;
    DWORD nStatus = 0;
    if (!GetCommModemStatus(hCom, &nStatus)) return FALSE;
    return (nStatus & nBit) != 0 ? TRUE : FALSE;
}

}  // namespace

void CKnxComControl::SetDTR(BOOL bOn) {
    // While the port is not open the call does nothing, and EscapeCommFunction's result is not
    // passed back to the caller.
    if (m_hCom == INVALID_HANDLE_VALUE || !m_bComOpened) return;
    EscapeCommFunction(m_hCom, bOn ? SETDTR : CLRDTR);
}

void CKnxComControl::SetRTS(BOOL bOn) {
    if (m_hCom == INVALID_HANDLE_VALUE || !m_bComOpened) return;
    EscapeCommFunction(m_hCom, bOn ? SETRTS : CLRRTS);
}

void CKnxComControl::SetBreak(BOOL bOn) {
    if (m_hCom == INVALID_HANDLE_VALUE || !m_bComOpened) return;
    EscapeCommFunction(m_hCom, bOn ? SETBREAK : CLRBREAK);
}

BOOL CKnxComControl::GetDSR() { return HasModemStatus(m_hCom, m_bComOpened, MS_DSR_ON); }
BOOL CKnxComControl::GetCTS() { return HasModemStatus(m_hCom, m_bComOpened, MS_CTS_ON); }
BOOL CKnxComControl::GetRing() { return HasModemStatus(m_hCom, m_bComOpened, MS_RING_ON); }
BOOL CKnxComControl::GetRLSD() { return HasModemStatus(m_hCom, m_bComOpened, MS_RLSD_ON); }

void CKnxComControl::WaitMicroseconds(ULONGLONG nMicroseconds) {
    // A busy wait: sleeping would overshoot waits this short. (Capped so the end time cannot
    // overflow the clock.)
    const ULONGLONG nMaxUs = 1000000000000ULL;
    // The extra microsecond means a request of 0 still spins until the clock passes now + 1 µs.
    // Any wait therefore lasts at least the requested time.
    const auto tEnd =
        std::chrono::steady_clock::now() +
        std::chrono::microseconds(static_cast<int64_t>(nMicroseconds < nMaxUs ? nMicroseconds : nMaxUs) + 1);
    while (std::chrono::steady_clock::now() < tEnd) {
    }
}

void CKnxComControl::Wait(int nMilliseconds) {
    // Zero or a negative value returns at once, without yielding the thread.
    if (nMilliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}
