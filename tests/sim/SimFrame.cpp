/*
 * Encodes and decodes the converter's frames: STX, upper-case hex pairs for the command, data and
 * checksum, then CR. SimBuildFrame combines SimChecksum with the hex writer. SimParseFrame
 * reverses it, gathering every SIM_REQ_* problem it finds instead of stopping at the first.
 * SimBytesToText and SimBytes are helpers for logs and tests.
 */
#include "tests/sim/SimFrame.h"

#include "tests/sim/SimRequestLog.h"

#include <cstdio>

namespace {

const char g_szHexDigits[] = "0123456789ABCDEF";

// Value of one hex digit, -1 for anything else; bLower tells whether it was a lower-case letter.
int HexDigit(char cDigit, bool& bLower) {
    if (cDigit >= '0' && cDigit <= '9') return cDigit - '0';
    if (cDigit >= 'A' && cDigit <= 'F') return cDigit - 'A' + 10;
    if (cDigit >= 'a' && cDigit <= 'f') {
        bLower = true;
        return cDigit - 'a' + 10;
    }
    return -1;
}

void AppendHexByte(std::string& szOut, unsigned nByte) {
    szOut += g_szHexDigits[(nByte >> 4) & 0x0F];
    szOut += g_szHexDigits[nByte & 0x0F];
}

}  // namespace

unsigned char SimChecksum(int nCommand, const std::string& szData) {
    // Example: command 0x01 with no data gives 0xFF - 0x01 = 0xFE, so the frame is STX "01FE" CR.
    unsigned nSum = static_cast<unsigned>(nCommand) & 0xFF;
    for (char cByte : szData) nSum += static_cast<unsigned char>(cByte);
    return static_cast<unsigned char>(0xFF - (nSum & 0xFF));
}

std::string SimBuildFrame(int nCommand, const std::string& szData) {
    std::string szFrame(1, SIM_STX);
    AppendHexByte(szFrame, static_cast<unsigned>(nCommand) & 0xFF);
    for (char cByte : szData) AppendHexByte(szFrame, static_cast<unsigned char>(cByte));
    AppendHexByte(szFrame, SimChecksum(nCommand, szData));
    szFrame += SIM_CR;
    return szFrame;
}

unsigned SimParseFrame(const std::string& szFrame, CSimFrame& xFrame) {
    xFrame = CSimFrame();
    // Without a leading STX nothing is decoded, and the command stays -1.
    if (szFrame.empty() || szFrame[0] != SIM_STX) return SIM_REQ_BAD_LENGTH;
    size_t nEnd = szFrame.size();
    // The CR is optional. szBody holds only the hex digits between STX and CR.
    if (szFrame.back() == SIM_CR) --nEnd;
    const std::string szBody = szFrame.substr(1, nEnd - 1);

    unsigned nFlags = 0;
    if (szBody.size() % 2 != 0) nFlags |= SIM_REQ_BAD_HEX;
    std::string szBytes;
    // With an odd digit count, the last lone digit is skipped by the nPos + 1 bound.
    for (size_t nPos = 0; nPos + 1 < szBody.size(); nPos += 2) {
        bool bLower = false;
        const int nHigh = HexDigit(szBody[nPos], bLower);
        const int nLow = HexDigit(szBody[nPos + 1], bLower);
        if (bLower) nFlags |= SIM_REQ_LOWER_HEX;
        if (nHigh < 0 || nLow < 0) {
            nFlags |= SIM_REQ_BAD_HEX;
            // A bad pair becomes a 0 byte so that later bytes keep their positions.
            szBytes += '\0';
        } else {
            szBytes += static_cast<char>(nHigh * 16 + nLow);
        }
    }
    // The command is filled in even when the frame is too short, so it can still be logged.
    if (!szBytes.empty()) xFrame.m_nCommand = static_cast<unsigned char>(szBytes[0]);
    if (szBytes.size() < 2) return nFlags | SIM_REQ_BAD_LENGTH;

    unsigned nSum = 0;
    for (char cByte : szBytes) nSum += static_cast<unsigned char>(cByte);
    // A valid frame's bytes, checksum included, sum to 0xFF modulo 256: 01 + FE = FF.
    if ((nSum & 0xFF) != 0xFF) nFlags |= SIM_REQ_BAD_CHECKSUM;
    // The data is every byte except the first (the command) and the last (the checksum).
    xFrame.m_szData = szBytes.substr(1, szBytes.size() - 2);
    return nFlags;
}

std::string SimBytesToText(const std::string& szBytes) {
    std::string szText;
    for (char cByte : szBytes) {
        const unsigned char nByte = static_cast<unsigned char>(cByte);
        if (nByte == 0x02) {
            szText += "<STX>";
        } else if (nByte == 0x0D) {
            szText += "<CR>";
        } else if (nByte >= 0x20 && nByte < 0x7F) {
            szText += cByte;
        } else {
            char szHex[8];
            // "<XX>" plus its terminator needs 5 chars, which fits in 8.
            std::snprintf(szHex, sizeof(szHex), "<%02X>", nByte);
            szText += szHex;
        }
    }
    return szText;
}

std::string SimBytes(std::initializer_list<int> xBytes) {
    std::string szOut;
    // Only the low byte is kept: 0x180 becomes 0x80.
    for (int nByte : xBytes) szOut += static_cast<char>(nByte & 0xFF);
    return szOut;
}
