// The converter's bootloader: the switch into it, its version and the memory it has free for
// the firmware. There is no command back to the normal mode; the converter leaves the
// bootloader by itself once new firmware is in.

#include "link/KnxComControl.h"

#include "platform/LastError.h"

#include "common/SysOut.h"
#include "link/KnxComControlFrame.h"
#include "link/KnxComControlReply.h"
#include "link/KnxComControlText.h"

namespace {

const int g_nFreeMemAttempts = 5;
const int g_nFreeMemFailWaitMs = 100;
// The bootloader needs a moment after the switch before it answers.
const int g_nAfterSwitchWaitMs = 200;
// The converter counts its free memory in blocks of this many bytes.
const int g_nFreeMemUnit = 128;

}  // namespace

BOOL CKnxComControl::KNXConv_QuerySwToBootloader(CString* pszText, int* pnValue) {
    char szRequest[KNX_MSG_BUF_SIZE];
    int nRequestLen = 0;
    if (!BuildKnxQueryMsg(KNXCMD_BOOTLOADER_VERSION, szRequest, sizeof(szRequest), &nRequestLen)) return FALSE;
    char szReply[KNX_MSG_BUF_SIZE];
    UINT nReplyLen = 0;
    if (!ExchangeFrame(
            szRequest, nRequestLen,
            u"CKnxComControl::KNXConv_QuerySwToBootloader() - nepodařilo se odeslat zprávu \"%s\"!",
            u"CKnxComControl::KNXConv_QuerySwToBootloader() - nepodařilo se přijmout odpověď \"%s\" délka %iB, "
            u"err.code:%i!",
            szReply, &nReplyLen)) {
        return FALSE;
    }
    int anData[2] = {0, 0};
    // The two values are written into anData only when the check passes. That is why the OK branch
    // reads them and the others do not.
    switch (CheckKnxExactReply(KNXCMD_BOOTLOADER_VERSION, 2, TRUE, szReply, static_cast<int>(nReplyLen), anData)) {
        case KNX_REPLY_OK:
            if (pszText != nullptr) pszText->Format(u"%i.%i", anData[0], anData[1]);
            if (pnValue != nullptr) *pnValue = anData[0] * 256 + anData[1];
            return TRUE;
        case KNX_REPLY_BAD_STRUCTURE:
            m_szLastError = FormatKnxWrongStructure(szReply, static_cast<int>(nReplyLen));
            return FALSE;
        default:
            if (pszText != nullptr) *pszText = u"??.??";
            if (pnValue != nullptr) *pnValue = -1;
            m_szLastError = FormatKnxWrongData(szReply, static_cast<int>(nReplyLen));
            return FALSE;
    }
}

// Up to five exchanges, 100 ms apart. A failed exchange, a malformed reply and wrong data all lead
// to another attempt. The reply gives a big-endian count of 128-byte blocks. Example: data 2 and
// 16 give (2 * 256 + 16) * 128 = 67584 bytes, formatted as "67584 B".
BOOL CKnxComControl::KNXConv_QueryFreeMem(int* pnBytes, CString* pszText) {
    char szRequest[KNX_MSG_BUF_SIZE];
    int nRequestLen = 0;
    if (!BuildKnxQueryMsg(KNXCMD_FREE_MEMORY, szRequest, sizeof(szRequest), &nRequestLen)) return FALSE;
    char szReply[KNX_MSG_BUF_SIZE];
    for (int n = 1; n <= g_nFreeMemAttempts; n++) {
        if (n > 1) {
            Wait(g_nFreeMemFailWaitMs);
            WriteLnWarnToLog(
                u"CKnxComControl::KNXConv_QueryFreeMem() - opakovany pokus o odeslani a prijem zpravy (tl. Send), "
                u"pokus c.%i",
                n);
        }
        UINT nReplyLen = 0;
        if (!ExchangeFrame(szRequest, nRequestLen,
                           u"CKnxComControl::KNXConv_QueryFreeMem() - nepodařilo se odeslat zprávu \"%s\"!",
                           u"CKnxComControl::KNXConv_QueryFreeMem() - nepodařilo se přijmout odpověď \"%s\" délka %iB, "
                           u"err.code:%i!",
                           szReply, &nReplyLen)) {
            continue;
        }
        int anData[2] = {0, 0};
        switch (CheckKnxExactReply(KNXCMD_FREE_MEMORY, 2, TRUE, szReply, static_cast<int>(nReplyLen), anData)) {
            case KNX_REPLY_OK: {
                const int nBytes = (anData[0] * 256 + anData[1]) * g_nFreeMemUnit;
                if (pnBytes != nullptr) *pnBytes = nBytes;
                if (pszText != nullptr) pszText->Format(u"%i B", nBytes);
                return TRUE;
            }
            case KNX_REPLY_BAD_STRUCTURE:
                m_szLastError = FormatKnxWrongStructure(szReply, static_cast<int>(nReplyLen));
                break;
            default:
                // These markers are set on every attempt that gets wrong data, and a later
                // successful attempt overwrites them.
                if (pnBytes != nullptr) *pnBytes = -1;
                if (pszText != nullptr) *pszText = u"? B";
                m_szLastError = FormatKnxWrongData(szReply, static_cast<int>(nReplyLen));
                break;
        }
    }
    return FALSE;
}

// Sends the switch frame once, with no retry, and logs each step itself. It then waits, reads one
// reply and accepts it by structure alone. After a further 200 ms it asks the bootloader for its
// version and then for its free memory. TRUE needs both queries to succeed. The version text can
// already be written when the memory query fails.
BOOL CKnxComControl::KNXConv_SwitchToBootloader(int* pnFreeBytes, CString* pszBootVersion) {
    char szRequest[KNX_MSG_BUF_SIZE];
    int nRequestLen = 0;
    if (!BuildKnxQueryMsg(KNXCMD_SWITCH_BOOTLOADER, szRequest, sizeof(szRequest), &nRequestLen)) return FALSE;
    if (!SendMsg(szRequest, nRequestLen)) {
        DWORD nError = GetLastError();
        WriteLnErrToLog(u"CKnxComControl::KNXConv_SwitchToBootloader() - nepodařilo se odeslat zprávu \"%s\"!",
                        KnxMsgToText(szRequest));
        m_szLastError = FormatKnxSendFailed(szRequest, nRequestLen, nError);
        return FALSE;
    }
    WriteLnToLog(
        u"CKnxComControl::KNXConv_SwitchToBootloader() - uspesne odeslan povel pro prepnuti do bootloaderu: \"%s\" "
        u"(%iB)!",
        KnxMsgToText(szRequest), nRequestLen);
    // The port's reads return after about a millisecond, so the reply wait comes before the read
    // and not inside it.
    Wait(ReplyWaitMs());
    char szReply[KNX_MSG_BUF_SIZE];
    UINT nReplyLen = 0;
    if (!ReadMsg(szReply, &nReplyLen, KNX_STX, KNX_CR, -1, -1)) {
        m_szLastError = FormatKnxReceiveFailed(szReply, static_cast<int>(nReplyLen), GetLastError());
        return FALSE;
    }
    WriteLnToLog(
        u"CKnxComControl::KNXConv_SwitchToBootloader() - prijata odpoved na prepnuti do bootloaderu: \"%s\" (%iB)!",
        KnxMsgToText(szReply), static_cast<int>(nReplyLen));
    // The reply to the switch carries no data, and its checksum is not relied on.
    if (CheckKnxExactReply(KNXCMD_SWITCH_BOOTLOADER, 0, FALSE, szReply, static_cast<int>(nReplyLen), nullptr) !=
        KNX_REPLY_OK) {
        m_szLastError = FormatKnxWrongStructure(szReply, static_cast<int>(nReplyLen));
        return FALSE;
    }
    // Without this pause the version query would go out before the bootloader is ready to answer
    // it.
    Wait(g_nAfterSwitchWaitMs);
    // Only the text form of the version and the byte count of the memory are wanted, so the other
    // outputs are passed as null.
    if (!KNXConv_QuerySwToBootloader(pszBootVersion, nullptr)) return FALSE;
    return KNXConv_QueryFreeMem(pnFreeBytes, nullptr);
}
