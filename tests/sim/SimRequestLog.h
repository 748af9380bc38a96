#pragma once

#include <chrono>
#include <string>

// Flags of one logged request. The lower group marks frames the program should never send; the
// upper group tells what the converter made of an otherwise sound request.
enum : unsigned {
    SIM_REQ_LOWER_HEX = 0x0001,     // a hex digit in lower case (the request is still answered)
    SIM_REQ_BAD_HEX = 0x0002,       // a character that is no hex digit, or an odd number of digits
    SIM_REQ_BAD_CHECKSUM = 0x0004,  // the pairs do not sum to 0xFF
    SIM_REQ_BAD_LENGTH = 0x0008,    // too short a frame, or data length that does not fit the command
    SIM_REQ_JUNK = 0x0010,          // bytes before the STX (the frame after them is still answered)
    SIM_REQ_INCOMPLETE = 0x0020,    // no CR: cut by a new STX or by an idle line
    SIM_REQ_ECHO = 0x0040,          // our own reply came back (the line echoes)
    SIM_REQ_WRONG_SPEED = 0x0080,   // pty line not at the converter's speed: garbled, ignored
    SIM_REQ_UNKNOWN = 0x0100,       // a command the converter does not know
    SIM_REQ_UNSUPPORTED = 0x0200,   // known, but not answered now (firmware too old, disabled, wrong mode)
    SIM_REQ_BAD_DATA = 0x0400,      // a value the converter refuses (speed code, switch, index, record)
    SIM_REQ_FAULT = 0x0800,         // an injected fault shaped the answer
};

// Flags of frames that a correct link never sends. Wrong speed is not among them: the speed
// detection tries the other speed on purpose.
constexpr unsigned SIM_REQ_MALFORMED = SIM_REQ_LOWER_HEX | SIM_REQ_BAD_HEX | SIM_REQ_BAD_CHECKSUM | SIM_REQ_BAD_LENGTH |
                                       SIM_REQ_JUNK | SIM_REQ_INCOMPLETE | SIM_REQ_ECHO;

// The flags as words for people, comma-separated: "wrong-speed,fault".
std::string SimFlagsToText(unsigned nFlags);

enum class ESimTransport { Pty, Tcp };

using CSimClock = std::chrono::steady_clock;

// One request as the simulator received it, with what it sent back.
struct CSimRequest {
    int m_nSeq = 0;  // 0, 1, 2 ... in order of arrival
    ESimTransport m_eTransport = ESimTransport::Pty;
    CSimClock::time_point m_tFirstByte;   // first byte read (junk before the STX included)
    CSimClock::time_point m_tReceived;    // last byte read (the CR)
    std::string m_szRaw;                  // every byte as received
    int m_nCommand = -1;                  // command byte, -1 when it could not be decoded
    std::string m_szData;                 // decoded data bytes, one char per byte
    unsigned m_nFlags = 0;                // SIM_REQ_* bits
    int m_nLineSpeed = 0;                 // pty: the line's speed when the request was read; TCP: 0
    bool m_bAnswered = false;             // some bytes were (or are being) sent back
    std::string m_szReply;                // the bytes sent back, after faults
    CSimClock::time_point m_tReplyStart;  // the reply was due to start: request line time, latency and delays
                                          // after m_tReceived (paced, the first byte follows a character later)
    CSimClock::time_point m_tReplyEnd;    // the last reply byte was handed to the line

    bool IsMalformed() const { return (m_nFlags & SIM_REQ_MALFORMED) != 0; }
};
