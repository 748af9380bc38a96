#pragma once
// Whether a reply frame is accepted, by the rules of its command's family. The caller has
// read the reply (szReply, nReplyLen characters through the CR) and turns a failure into
// its standard text (link/KnxComControlText.h). Only the nReplyLen characters are read.
//
// Families:
// - address table (0xC0, 0xD0, 0xC1, 0xD1): the reply command is tested after ToUpperChar;
// - parameters: the reply command pair is decoded as a byte (either case);
// - bootloader (0xF0-0xF3) and the older dedicated queries: the two characters exactly.

#include "platform/Types.h"

enum KnxReplyResult {
    KNX_REPLY_OK = 0,
    KNX_REPLY_BAD_STRUCTURE,  // length, STX/CR, reply command or echoed characters
    KNX_REPLY_BAD_DATA,       // checksum wrong or a data byte not as expected ("Data or CRC ...")
    KNX_REPLY_BAD_CRC,        // checksum of a table write's echo wrong ("CRC of confirmation ...")
    KNX_REPLY_REFUSED,        // a firmware record not accepted (status other than 0)
};

// The bytes of a table entry read back; nConfirm is -1 for a 0xC0 reply.
struct KnxAddrReplyBytes {
    int nAddrH;
    int nAddrL;
    int nEis;
    int nConfirm;
};

// Table write (0x41/0x51): the reply is as long as the request, "C1" for 0x41 or "D1" for
// 0x51, and repeats the request's characters 3 to length - 5 (the last data digit is not
// compared); then the checksum (KNX_REPLY_BAD_CRC).
KnxReplyResult CheckKnxAddrWriteReply(const char* szRequest, int nRequestLen, const char* szReply, int nReplyLen);
// Table read (0x40/0x50): "C0" with 16 characters or "D0" with 18, the index as requested;
// then the checksum and the data pairs (KNX_REPLY_BAD_DATA). *pEntry only on success.
KnxReplyResult CheckKnxAddrReadReply(const char* szRequest, const char* szReply, int nReplyLen,
                                     KnxAddrReplyBytes* pEntry);
// Parameter read: 2 * nBytes + 6 characters, reply command nCmd + 0x80; then the checksum.
// pnData (room for nBytes values, may be null) receives the bytes 0-255 on success.
KnxReplyResult CheckKnxParamReply(BYTE nCmd, int nBytes, const char* szReply, int nReplyLen, int* pnData);
// Parameter write (0x45, 0x47): as a read, and data byte 1 equals nData1 (nBytes >= 1) and
// byte 2 equals nData2 (nBytes >= 2).
KnxReplyResult CheckKnxParamWriteReply(BYTE nCmd, int nBytes, int nData1, int nData2, const char* szReply,
                                       int nReplyLen);
// Bootloader family and the older queries: reply command nCmd + 0x80 compared exactly
// (upper case), 2 * nBytes + 6 characters; the checksum only when bCheckCrc (0x70 has none).
KnxReplyResult CheckKnxExactReply(BYTE nCmd, int nBytes, BOOL bCheckCrc, const char* szReply, int nReplyLen,
                                  int* pnData);
// Firmware record (0x71): "F1" with 8 characters, a valid checksum and status 0.
KnxReplyResult CheckKnxFWRecordReply(const char* szReply, int nReplyLen);
