#pragma once
// The network-converter discovery: the request it broadcasts, the check of an answer, and the
// link between a CNetBase object and the thread that runs a discovery for it.

#include "platform/Types.h"

#include <atomic>
#include <memory>
#include <mutex>

class CNetBase;

// The converters listen and answer on this UDP port.
#define ORVNET_SEARCH_PORT 20034
// A run listens in rounds: each waits up to 1200 ms for a datagram and pauses 10 ms, and the run
// ends after DivCeil(4000, 1210) + 1 rounds in a row without a datagram from another computer.
#define ORVNET_SEARCH_TIME_MS 4000
#define ORVNET_ROUND_MS 1210
#define ORVNET_ROUND_WAIT_MS 1200
#define ORVNET_ROUND_PAUSE_MS 10
#define ORVNET_ANSWER_BUFFER_SIZE 2048
#define ORVNET_REQUEST_LENGTH 153
#define ORVNET_ANSWER_MIN_LENGTH 188
// Answers come from the network: a run keeps at most this many.
#define ORVNET_MAX_FOUND 1024

// The request datagram, the same on every run (ORVNET_REQUEST_LENGTH bytes).
const BYTE* GetOrvNetRequest();

// TRUE for an answer of the converters' network module: at least ORVNET_ANSWER_MIN_LENGTH bytes
// that carry its identification. Otherwise *pnPosition is the first differing offset and
// *pnExpected, *pnReceived the bytes there; for a too short answer *pnPosition is -1 and the
// other two are the least length and the length. Nothing beyond nLength is read.
BOOL CheckOrvNetAnswer(const char* pData, int nLength, int* pnPosition, int* pnExpected, int* pnReceived);

// Shared by a CNetBase object and the run it started. The run touches the object only under
// m_xLock while m_pOwner is set; KillOrvNetSearchThread clears m_pOwner under the same lock, so
// from then on the object may go while the thread still finishes on its own data. A stop by
// m_bStopSearch alone only ends the rounds: the run still hands its results over.
class COrvNetSearchLink {
public:
    explicit COrvNetSearchLink(CNetBase* pOwner) : m_pOwner(pOwner), m_bReleased(false) {}
    COrvNetSearchLink(const COrvNetSearchLink&) = delete;
    COrvNetSearchLink& operator=(const COrvNetSearchLink&) = delete;

    std::mutex m_xLock;
    CNetBase* m_pOwner;
    // Set with m_pOwner cleared; the run's waits watch it without the lock.
    std::atomic<bool> m_bReleased;
};

// What the discovery thread is given: its hold on the link.
struct COrvNetSearchRun {
    std::shared_ptr<COrvNetSearchLink> m_pLink;
};
