/*
 * Decides whether a reply frame read from the converter is acceptable for the request it answers.
 * Each exported check first tests the framing with IsFramed, then the reply command in its
 * family's form, then echoed characters where the family has them, then the checksum through
 * CheckMsgCRC, and finally decodes the data pairs with DecodeData. The results are KnxReplyResult
 * codes that callers turn into error texts. The parameter-write and firmware-record checks build
 * on the parameter and exact checks, adding tests of the decoded values.
 */
#include "link/KnxComControlReply.h"

#include "common/CommonHex.h"
#include "link/KnxComControlFrame.h"

namespace {

// Length, STX at the start and CR at the end.
BOOL IsFramed(const char* szReply, int nReplyLen, int nExpectedLen) {
    // Six characters is the shortest frame, one with no data. A negative expected length, used for
    // an unknown reply family, can never match.
    if (szReply == nullptr || nReplyLen != nExpectedLen || nReplyLen < 6 || nReplyLen > KNX_MSG_MAX_LEN) return FALSE;
    return szReply[0] == KNX_STX && szReply[nReplyLen - 1] == KNX_CR;
}

BOOL DecodeData(const char* szReply, int nBytes, int* pnData) {
    for (int i = 0; i < nBytes; i++) {
        int nByte = 0;
        // Data pairs start at position 3, after STX and the two command digits.
        if (!DecodeMsgByte(szReply, 3 + 2 * i, &nByte)) return FALSE;
        if (pnData != nullptr) pnData[i] = nByte;
    }
    return TRUE;
}

}  // namespace

KnxReplyResult CheckKnxAddrWriteReply(const char* szRequest, int nRequestLen, const char* szReply, int nReplyLen) {
    if (szRequest == nullptr || !IsFramed(szReply, nReplyLen, nRequestLen)) return KNX_REPLY_BAD_STRUCTURE;
    // A request whose command begins with '5' (0x51) expects a 'D' reply family; every other
    // request expects 'C'.
    char chFamily = szRequest[1] == '5' ? 'D' : 'C';
    if (ToUpperChar(szReply[1]) != chFamily || szReply[2] != '1') return KNX_REPLY_BAD_STRUCTURE;
    // For a 16-character 0x41 request this compares positions 3 to 11, covering the index, the
    // address and the EIS byte, minus that byte's last digit. For an 18-character 0x51 request it
    // compares positions 3 to 13.
    for (int i = 3; i <= nReplyLen - 5; i++) {
        if (szReply[i] != szRequest[i]) return KNX_REPLY_BAD_STRUCTURE;
    }
    return CheckMsgCRC(szReply, nReplyLen) ? KNX_REPLY_OK : KNX_REPLY_BAD_CRC;
}

KnxReplyResult CheckKnxAddrReadReply(const char* szRequest, const char* szReply, int nReplyLen,
                                     KnxAddrReplyBytes* pEntry) {
    if (szRequest == nullptr || szReply == nullptr || nReplyLen < 6) return KNX_REPLY_BAD_STRUCTURE;
    char chFamily = ToUpperChar(szReply[1]);
    // 'C' carries 5 data bytes, giving 16 characters, and 'D' carries 6, giving 18. Any other
    // family yields -1 and is rejected as structure.
    int nExpectedLen = chFamily == 'C' ? 16 : chFamily == 'D' ? 18 : -1;
    if (!IsFramed(szReply, nReplyLen, nExpectedLen) || szReply[2] != '0') return KNX_REPLY_BAD_STRUCTURE;
    // Positions 3 to 6 are the four digits of the table index, which must match the request.
    for (int i = 3; i <= 6; i++) {
        if (szReply[i] != szRequest[i]) return KNX_REPLY_BAD_STRUCTURE;
    }
    if (!CheckMsgCRC(szReply, nReplyLen)) return KNX_REPLY_BAD_DATA;
    // The last element stays -1 for a 'C' reply because only five pairs are decoded. That -1
    // becomes nConfirm.
    int anData[6] = {0, 0, 0, 0, 0, -1};
    if (!DecodeData(szReply, chFamily == 'D' ? 6 : 5, anData)) return KNX_REPLY_BAD_DATA;
    if (pEntry != nullptr) *pEntry = {anData[2], anData[3], anData[4], anData[5]};
    return KNX_REPLY_OK;
}

KnxReplyResult CheckKnxParamReply(BYTE nCmd, int nBytes, const char* szReply, int nReplyLen, int* pnData) {
    if (nBytes < 0 || nBytes > KNX_MSG_MAX_LEN || !IsFramed(szReply, nReplyLen, GetKnxMsgLength(nBytes))) {
        return KNX_REPLY_BAD_STRUCTURE;
    }
    int nReplyCmd = 0;
    // The command pair is decoded as a number, so lower-case digits pass here, unlike in
    // CheckKnxExactReply.
    if (!DecodeMsgByte(szReply, 1, &nReplyCmd) || nReplyCmd != (nCmd | KNX_REPLY_BIT)) return KNX_REPLY_BAD_STRUCTURE;
    if (!CheckMsgCRC(szReply, nReplyLen)) return KNX_REPLY_BAD_DATA;
    // nBytes cannot exceed this array: a length that matches must fit within KNX_MSG_MAX_LEN,
    // which limits nBytes to 1020.
    int anData[KNX_MSG_MAX_LEN / 2];
    if (!DecodeData(szReply, nBytes, anData)) return KNX_REPLY_BAD_DATA;
    if (pnData != nullptr) {
        for (int i = 0; i < nBytes; i++) pnData[i] = anData[i];
    }
    return KNX_REPLY_OK;
}

KnxReplyResult CheckKnxParamWriteReply(BYTE nCmd, int nBytes, int nData1, int nData2, const char* szReply,
                                       int nReplyLen) {
    int anData[2] = {0, 0};
    // At most two bytes are ever compared, because a write carries at most two values.
    int nDecode = nBytes < 2 ? nBytes : 2;
    KnxReplyResult nResult = CheckKnxParamReply(nCmd, nBytes, szReply, nReplyLen, nullptr);
    if (nResult != KNX_REPLY_OK) return nResult;
    // The result is not checked: CheckKnxParamReply has already decoded every pair of this reply
    // successfully.
    DecodeData(szReply, nDecode, anData);
    // The comparison uses the same nBytes rule as the request, but with no test for negative
    // values. A byte omitted with -1 while nBytes still covers it can never match.
    if ((nBytes >= 1 && anData[0] != nData1) || (nBytes >= 2 && anData[1] != nData2)) return KNX_REPLY_BAD_DATA;
    return KNX_REPLY_OK;
}

KnxReplyResult CheckKnxExactReply(BYTE nCmd, int nBytes, BOOL bCheckCrc, const char* szReply, int nReplyLen,
                                  int* pnData) {
    if (nBytes < 0 || nBytes > KNX_MSG_MAX_LEN || !IsFramed(szReply, nReplyLen, GetKnxMsgLength(nBytes))) {
        return KNX_REPLY_BAD_STRUCTURE;
    }
    char chHigh = 0, chLow = 0;
    // The expected pair is produced by ByteToHexChars and compared character by character. A reply
    // whose digits differ only in case is rejected as structure.
    ByteToHexChars(nCmd | KNX_REPLY_BIT, &chHigh, &chLow);
    if (szReply[1] != chHigh || szReply[2] != chLow) return KNX_REPLY_BAD_STRUCTURE;
    if (bCheckCrc && !CheckMsgCRC(szReply, nReplyLen)) return KNX_REPLY_BAD_DATA;
    int anData[KNX_MSG_MAX_LEN / 2];
    if (!DecodeData(szReply, nBytes, anData)) return KNX_REPLY_BAD_DATA;
    if (pnData != nullptr) {
        for (int i = 0; i < nBytes; i++) pnData[i] = anData[i];
    }
    return KNX_REPLY_OK;
}

KnxReplyResult CheckKnxFWRecordReply(const char* szReply, int nReplyLen) {
    int nStatus = -1;
    // One status byte gives an 8-character reply.
    KnxReplyResult nResult = CheckKnxExactReply(KNXCMD_FW_RECORD, 1, TRUE, szReply, nReplyLen, &nStatus);
    if (nResult != KNX_REPLY_OK) return nResult;
    // A well-formed reply with a non-zero status is reported separately from framing and checksum
    // faults.
    return nStatus == 0 ? KNX_REPLY_OK : KNX_REPLY_REFUSED;
}
