#pragma once

#include <initializer_list>
#include <string>

// The converter's frame: STX, the command byte and the data bytes as upper-case hex pairs, the
// checksum pair (0xFF minus the byte sum modulo 256), CR. Kept apart from the program's own frame
// code on purpose, so that one mistake cannot hide on both sides of the link.
constexpr char SIM_STX = 0x02;
constexpr char SIM_CR = 0x0D;

// A decoded frame: the command byte and its data bytes (one char per byte).
struct CSimFrame {
    int m_nCommand = -1;
    std::string m_szData;
};

// 0xFF minus the sum of the command and the data bytes, modulo 256.
unsigned char SimChecksum(int nCommand, const std::string& szData);

// The complete frame from STX to CR.
std::string SimBuildFrame(int nCommand, const std::string& szData = std::string());

// Decodes a frame from STX to CR (a missing CR is tolerated: the framer flags that). Returns the
// SIM_REQ_* flags found, 0 for a well-formed frame; xFrame is filled as far as it could be decoded.
unsigned SimParseFrame(const std::string& szFrame, CSimFrame& xFrame);

// Bytes for logs: STX and CR as <STX> and <CR>, other non-printable bytes as <xx>.
std::string SimBytesToText(const std::string& szBytes);

// A byte string from numbers: SimBytes({0x01, 0x02}).
std::string SimBytes(std::initializer_list<int> xBytes);
