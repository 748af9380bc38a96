#pragma once
// The converter's frame: STX, the command byte, the data bytes and the complement checksum,
// each byte as two upper-case hexadecimal digits, then CR; 2n + 6 characters for n data
// bytes. Multi-byte numbers go high byte first. A reply's command is the request's plus
// 0x80. Requests and replies live in buffers of KNX_MSG_BUF_SIZE bytes that also hold a
// terminating zero, which is never sent.
//
// These are free functions so that they work without a link object; the link's own
// CKnxComControl::CheckMsgCRC forwards to ::CheckMsgCRC.

#include "platform/CString.h"
#include "platform/Types.h"

#define KNX_STX 0x02
#define KNX_CR 0x0D
#define KNX_MSG_BUF_SIZE 2048
#define KNX_MSG_MAX_LEN (KNX_MSG_BUF_SIZE - 1)
#define KNX_REPLY_BIT 0x80

// Request commands; each reply command is the request's | KNX_REPLY_BIT.
enum KnxCommand : BYTE {
    KNXCMD_FW_VERSION = 0x01,          // reply major, minor
    KNXCMD_READ_ADDR = 0x40,           // idxH idxL; reply 0xC0 (5 bytes) or 0xD0 (6 bytes)
    KNXCMD_WRITE_ADDR = 0x41,          // idxH idxL addrH addrL EIS, echoed
    KNXCMD_GET_PORT_SPEED = 0x44,      // reply code: 1 = 19200 b/s, 2 = 38400 b/s
    KNXCMD_SET_PORT_SPEED = 0x45,      // code, echoed
    KNXCMD_GET_SPONT_TRANSFER = 0x46,  // reply 0 or 1
    KNXCMD_SET_SPONT_TRANSFER = 0x47,  // 0 or 1, echoed
    KNXCMD_SERIAL_NUMBER = 0x48,       // reply high, low
    KNXCMD_HW_VERSION = 0x49,          // reply major, minor
    KNXCMD_ADDR_COUNT = 0x4C,          // reply high, low
    KNXCMD_ADDR_SORTED = 0x4E,         // reply 0 or 1
    KNXCMD_READ_ADDR_CONFIRM = 0x50,   // as 0x40, from a PC that knows the confirmation byte
    KNXCMD_WRITE_ADDR_CONFIRM = 0x51,  // as 0x41 plus the confirmation byte, echoed
    KNXCMD_SWITCH_BOOTLOADER = 0x70,   // reply 0xF0 without data
    KNXCMD_FW_RECORD = 0x71,           // one Intel-HEX record; reply status, 0 = accepted
    KNXCMD_BOOTLOADER_VERSION = 0x72,  // reply major, minor
    KNXCMD_FREE_MEMORY = 0x73,         // reply high, low in units of 128 bytes
};

// Frame length for n data bytes: 2n + 6.
int GetKnxMsgLength(int nDataBytes);

// 'a'-'z' to upper case; every other character unchanged.
char ToUpperChar(char ch);

// TRUE when the pairs from position 1 up to length - 3 (command, data, checksum) sum to 0xFF
// modulo 256. A pair that is not two hexadecimal digits (either case) fails the check.
BOOL CheckMsgCRC(const char* szFrame, int nLength);

// The byte at nPos and nPos + 1 of a frame, only when both are hexadecimal digits.
BOOL DecodeMsgByte(const char* szFrame, int nPos, int* pnByte);

// Request building. Each writes the frame and a terminating zero into szFrame (nFrameSize
// bytes, at most KNX_MSG_BUF_SIZE counted) and its length through the CR into *pnLength;
// FALSE, with nothing written, when it does not fit or an argument is out of range.
BOOL BuildKnxMsg(BYTE nCmd, const BYTE* pData, int nDataLen, char* szFrame, int nFrameSize, int* pnLength);
// Commands without data: 0x01, 0x44, 0x46, 0x48, 0x49, 0x4C, 0x4E, 0x70, 0x72, 0x73.
BOOL BuildKnxQueryMsg(BYTE nCmd, char* szFrame, int nFrameSize, int* pnLength);
// Parameter writes (0x45, 0x47): nData1 goes when nBytes >= 1 and it is 0 or more, nData2
// when nBytes >= 2 and it is 0 or more; each at most 255.
BOOL BuildKnxParamWriteMsg(BYTE nCmd, int nBytes, int nData1, int nData2, char* szFrame, int nFrameSize, int* pnLength);
// Table read: 0x50 when the PC supports the confirmation byte, else 0x40; index 0-0xFFFF.
BOOL BuildKnxAddrReadMsg(int nIndex, BOOL bConfirmSupported, char* szFrame, int nFrameSize, int* pnLength);
// Table write: 0x41 when nReqConfirm < 0, else 0x51 with the confirmation byte nReqConfirm & 1.
BOOL BuildKnxAddrWriteMsg(int nIndex, BYTE nAddrH, BYTE nAddrL, BYTE nEis, int nReqConfirm, char* szFrame,
                          int nFrameSize, int* pnLength);
// Firmware record 0x71 from an Intel-HEX row without its ':' and its own checksum; its
// pairs are read with HexWCharsToByte and an odd last character is ignored.
BOOL BuildKnxFWRecordMsg(const CString& szRow, char* szFrame, int nFrameSize, int* pnLength);
