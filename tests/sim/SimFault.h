#pragma once

#include <string>

// Kinds of injected faults. Unless said otherwise the request still takes effect.
enum class ESimFault {
    NoReply,           // the request is not heard: no reply and no effect
    LateReply,         // the reply goes out m_nDelayMs later than usual
    BadChecksum,       // the reply's checksum byte is one too high
    LowerCaseCommand,  // the reply command pair in lower case ("c1", "f0")
    SplitReply,        // the first m_nSplitAt bytes, a gap of m_nDelayMs, then the rest
    BytesBeforeStx,    // m_szBytes (default "??") sent just before the STX
    BytesAfterCr,      // m_szBytes (default "??") sent right after the CR
    CorruptData,       // reply data byte m_nIndex XOR m_nValue (default 0x10), checksum made valid again
    RawReply,          // m_szBytes sent instead of the reply
    DropConnection,    // TCP: the connection is closed instead of a reply (pty: no reply); no effect
    ResetConnection,   // TCP: the connection is reset (RST) instead of a reply (pty: no reply); no effect
    RefuseRecord,      // 0x71: status m_nValue (default 1), the record is not written
};

// One fault rule: requests of m_nCommand (or of any command when -1) are counted from 1 once the rule
// is added; requests m_nOccurrence .. m_nOccurrence+m_nCount-1 get the fault (m_nCount 0: every one
// from m_nOccurrence on). Only requests the converter hears are counted: not those at the wrong speed,
// echoed, cut short or failing their checksum. Several rules may hit one request; they apply in the
// order they were added.
struct CSimFault {
    ESimFault m_eKind = ESimFault::NoReply;
    int m_nCommand = -1;
    int m_nOccurrence = 1;
    int m_nCount = 1;
    int m_nDelayMs = 0;     // LateReply: extra delay; SplitReply: the gap
    int m_nSplitAt = 3;     // SplitReply: bytes before the gap
    int m_nIndex = 0;       // CorruptData: which data byte
    int m_nValue = -1;      // CorruptData: XOR mask; RefuseRecord: status (-1 = default)
    std::string m_szBytes;  // BytesBeforeStx, BytesAfterCr, RawReply

    CSimFault() = default;
    CSimFault(ESimFault eKind, int nCommand = -1, int nOccurrence = 1, int nCount = 1)
        : m_eKind(eKind), m_nCommand(nCommand), m_nOccurrence(nOccurrence), m_nCount(nCount) {}

    int m_nSeen = 0;  // requests counted so far (kept by the simulator)
};
