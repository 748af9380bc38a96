#pragma once
// Small firmware files for the firmware dialog's tests: comment lines, data records of 16
// bytes from address 0 and the end record.

#include <cstdio>
#include <string>

// One Intel-HEX record with its checksum.
inline std::string MakeHexRecord(int nType, int nAddress, const std::string& szData) {
    unsigned nSum = static_cast<unsigned>(szData.size()) + ((nAddress >> 8) & 0xFF) + (nAddress & 0xFF) +
                    static_cast<unsigned>(nType);
    char szHead[16];
    snprintf(szHead, sizeof(szHead), ":%02X%04X%02X", static_cast<unsigned>(szData.size()), nAddress & 0xFFFF, nType);
    std::string szRow = szHead;
    for (unsigned char c : szData) {
        char szByte[4];
        snprintf(szByte, sizeof(szByte), "%02X", c);
        szRow += szByte;
        nSum += c;
    }
    char szSum[4];
    snprintf(szSum, sizeof(szSum), "%02X", (0x100 - (nSum & 0xFF)) & 0xFF);
    return szRow + szSum;
}

// The file's text: ";version ..." and ";unit ..." when given, nRecords data records of 16
// bytes (an image of nRecords * 16 bytes), the end record; lines end with CR LF.
inline std::string MakeFirmwareText(const std::string& szVersion, const std::string& szUnit, int nRecords) {
    std::string szText;
    if (!szVersion.empty()) szText += ";version " + szVersion + "\r\n";
    if (!szUnit.empty()) szText += ";unit " + szUnit + "\r\n";
    for (int n = 0; n < nRecords; ++n) {
        std::string szData;
        for (int i = 0; i < 16; ++i) szData += static_cast<char>((n * 16 + i) & 0xFF);
        szText += MakeHexRecord(0, n * 16, szData) + "\r\n";
    }
    szText += ":00000001FF\r\n";
    return szText;
}
