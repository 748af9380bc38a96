/*
 * Encodes and checks the converter's hexadecimal frames. BuildKnxMsg writes STX, then the command,
 * data and checksum as digit pairs, then CR and a terminating zero, while summing the bytes for
 * the checksum. The typed builders check their arguments, pack them into a small byte array and
 * pass it to BuildKnxMsg. DecodeMsgByte reads one pair, and CheckMsgCRC sums every pair through
 * it; the reply checks use both. No state is kept between calls.
 */
#include "link/KnxComControlFrame.h"

#include "common/CommonChecksum.h"
#include "common/CommonHex.h"

#include <vector>

// STX, command pair, checksum pair and CR take 6 characters, and each data byte takes 2; for
// example, 2 data bytes give 10 characters.
int GetKnxMsgLength(int nDataBytes) { return 2 * nDataBytes + 6; }

char ToUpperChar(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 0x20) : ch; }

BOOL DecodeMsgByte(const char* szFrame, int nPos, int* pnByte) {
    if (szFrame == nullptr || nPos < 0) return FALSE;
    // The first character is tested before the second is read, so a terminator stops it.
    if (!IsHexChar(szFrame[nPos]) || !IsHexChar(szFrame[nPos + 1])) return FALSE;
    if (pnByte != nullptr) *pnByte = HexCharsToByte(szFrame[nPos], szFrame[nPos + 1]);
    return TRUE;
}

BOOL CheckMsgCRC(const char* szFrame, int nLength) {
    if (szFrame == nullptr) return FALSE;
    int nSum = 0;
    // For a 10-character frame, p is 1, 3, 5 and 7: the command, two data bytes and the checksum
    // at 7-8, while the CR at 9 is left out. The checksum must bring the total to 0xFF; a frame
    // with command 0x01 and no data needs the pair "FE".
    for (int p = 1; p <= nLength - 3; p += 2) {
        int nByte = 0;
        if (!DecodeMsgByte(szFrame, p, &nByte)) return FALSE;
        // Masking after each byte keeps the running sum within 0-255, so the sum is taken modulo
        // 256.
        nSum = (nSum + nByte) & 0xFF;
    }
    return nSum == 0xFF;
}

BOOL BuildKnxMsg(BYTE nCmd, const BYTE* pData, int nDataLen, char* szFrame, int nFrameSize, int* pnLength) {
    if (szFrame == nullptr || nDataLen < 0 || (nDataLen > 0 && pData == nullptr)) return FALSE;
    // The usable room is the smaller of the caller's size and the buffer size, and the +1 below
    // keeps a place for the terminating zero. For example, 2 data bytes need 11 bytes of room.
    int nRoom = nFrameSize < KNX_MSG_BUF_SIZE ? nFrameSize : KNX_MSG_BUF_SIZE;
    // Rejecting nDataLen above the buffer size first keeps 2 * nDataLen + 6 from overflowing an
    // int for huge counts.
    if (nDataLen > KNX_MSG_BUF_SIZE || GetKnxMsgLength(nDataLen) + 1 > nRoom) return FALSE;
    int nPos = 0;
    szFrame[nPos++] = KNX_STX;
    // The sum is kept unmasked in an int, and the whole total is handed to GetComplementChecksum.
    int nSum = nCmd;
    ByteToHexChars(nCmd, &szFrame[nPos], &szFrame[nPos + 1]);
    nPos += 2;
    for (int i = 0; i < nDataLen; i++) {
        ByteToHexChars(pData[i], &szFrame[nPos], &szFrame[nPos + 1]);
        nPos += 2;
        nSum += pData[i];
    }
    ByteToHexChars(GetComplementChecksum(nSum), &szFrame[nPos], &szFrame[nPos + 1]);
    nPos += 2;
    szFrame[nPos++] = KNX_CR;
    // The zero goes at index nPos, so the length reported below counts up to and including the CR
    // but not the zero.
    szFrame[nPos] = 0;
    if (pnLength != nullptr) *pnLength = nPos;
    return TRUE;
}

BOOL BuildKnxQueryMsg(BYTE nCmd, char* szFrame, int nFrameSize, int* pnLength) {
    return BuildKnxMsg(nCmd, nullptr, 0, szFrame, nFrameSize, pnLength);
}

BOOL BuildKnxParamWriteMsg(BYTE nCmd, int nBytes, int nData1, int nData2, char* szFrame, int nFrameSize,
                           int* pnLength) {
    BYTE aData[2] = {0, 0};
    int nCount = 0;
    // A negative value leaves its byte out, so callers pass -1 to send fewer bytes. For example,
    // nBytes = 1, nData1 = 2, nData2 = -1 sends one byte, 0x02. A value above 255 fails the whole
    // build.
    if (nBytes >= 1 && nData1 >= 0) {
        if (nData1 > 255) return FALSE;
        aData[nCount++] = static_cast<BYTE>(nData1);
    }
    if (nBytes >= 2 && nData2 >= 0) {
        if (nData2 > 255) return FALSE;
        aData[nCount++] = static_cast<BYTE>(nData2);
    }
    return BuildKnxMsg(nCmd, aData, nCount, szFrame, nFrameSize, pnLength);
}

BOOL BuildKnxAddrReadMsg(int nIndex, BOOL bConfirmSupported, char* szFrame, int nFrameSize, int* pnLength) {
    if (nIndex < 0 || nIndex > 0xFFFF) return FALSE;
    // High byte first: index 300 becomes 0x01, 0x2C.
    BYTE aData[2] = {static_cast<BYTE>(nIndex / 256), static_cast<BYTE>(nIndex % 256)};
    BYTE nCmd = bConfirmSupported ? KNXCMD_READ_ADDR_CONFIRM : KNXCMD_READ_ADDR;
    return BuildKnxMsg(nCmd, aData, 2, szFrame, nFrameSize, pnLength);
}

BOOL BuildKnxAddrWriteMsg(int nIndex, BYTE nAddrH, BYTE nAddrL, BYTE nEis, int nReqConfirm, char* szFrame,
                          int nFrameSize, int* pnLength) {
    if (nIndex < 0 || nIndex > 0xFFFF) return FALSE;
    // The sixth element is filled in every time but sent only by the 0x51 form below. That gives 6
    // data bytes and an 18-character frame, against 5 bytes and 16 characters for 0x41.
    BYTE aData[6] = {static_cast<BYTE>(nIndex / 256),   static_cast<BYTE>(nIndex % 256), nAddrH, nAddrL, nEis,
                     static_cast<BYTE>(nReqConfirm & 1)};
    if (nReqConfirm < 0) return BuildKnxMsg(KNXCMD_WRITE_ADDR, aData, 5, szFrame, nFrameSize, pnLength);
    return BuildKnxMsg(KNXCMD_WRITE_ADDR_CONFIRM, aData, 6, szFrame, nFrameSize, pnLength);
}

BOOL BuildKnxFWRecordMsg(const CString& szRow, char* szFrame, int nFrameSize, int* pnLength) {
    std::vector<BYTE> xData;
    for (int i = 0; i + 1 < szRow.GetLength(); i += 2)
        xData.push_back(static_cast<BYTE>(HexWCharsToByte(szRow[i], szRow[i + 1])));
    // An empty row gives an empty vector, and the build still succeeds: BuildKnxMsg accepts a null
    // data pointer when the count is 0.
    return BuildKnxMsg(KNXCMD_FW_RECORD, xData.data(), static_cast<int>(xData.size()), szFrame, nFrameSize, pnLength);
}
