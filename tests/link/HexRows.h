#pragma once
// Intel-HEX text for a firmware image, as a converter's firmware file holds it: data records
// of a fixed size, an extended linear address record wherever the upper 16 address bits
// change, and the end record. Used by the upload tests and the upload benchmark.

#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One record: ':' count, address, type, data and the two's complement checksum.
inline std::string MakeHexRecord(int nType, uint16_t nAddress, const std::string& szData) {
    unsigned nSum = static_cast<unsigned>(szData.size()) + (nAddress >> 8) + (nAddress & 0xFF) + nType;
    char szHead[16];
    snprintf(szHead, sizeof(szHead), ":%02X%04X%02X", static_cast<unsigned>(szData.size()), nAddress, nType);
    std::string szRow = szHead;
    for (unsigned char c : szData) {
        char szByte[3];
        snprintf(szByte, sizeof(szByte), "%02X", c);
        szRow += szByte;
        nSum += c;
    }
    char szSum[3];
    snprintf(szSum, sizeof(szSum), "%02X", (0x100 - (nSum & 0xFF)) & 0xFF);
    return szRow + szSum;
}

// The rows of szImage placed at nBase, nRecordBytes per data record.
inline std::vector<std::string> MakeHexRows(const std::string& szImage, uint32_t nBase, int nRecordBytes) {
    std::vector<std::string> xRows;
    uint32_t nUpper = 0;
    for (size_t nAt = 0; nAt < szImage.size();) {
        const uint32_t nAddress = nBase + static_cast<uint32_t>(nAt);
        if ((nAddress >> 16) != nUpper) {
            nUpper = nAddress >> 16;
            const char szUpper[2] = {static_cast<char>(nUpper >> 8), static_cast<char>(nUpper & 0xFF)};
            xRows.push_back(MakeHexRecord(4, 0, std::string(szUpper, 2)));
        }
        // A record does not cross a 64 KiB boundary.
        size_t nTake = static_cast<size_t>(nRecordBytes);
        nTake = std::min<size_t>(nTake, szImage.size() - nAt);
        nTake = std::min<size_t>(nTake, 0x10000 - (nAddress & 0xFFFF));
        xRows.push_back(MakeHexRecord(0, static_cast<uint16_t>(nAddress & 0xFFFF), szImage.substr(nAt, nTake)));
        nAt += nTake;
    }
    xRows.push_back(MakeHexRecord(1, 0, std::string()));
    return xRows;
}

// A pseudo-random image that is the same on every run.
inline std::string MakeHexImage(size_t nBytes) {
    std::string szImage(nBytes, '\0');
    uint32_t nState = 0x1234567u;
    for (char& c : szImage) {
        nState = nState * 1103515245u + 12345u;
        c = static_cast<char>(nState >> 16);
    }
    return szImage;
}

inline void FillRowList(const std::vector<std::string>& xRows, CList<CString, CString&>* pList) {
    pList->RemoveAll();
    for (const std::string& szRow : xRows) {
        CString szWide(Utf8ToUtf16(szRow));
        pList->AddTail(szWide);
    }
}
