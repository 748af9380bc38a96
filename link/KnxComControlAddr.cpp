// The address table: writing one entry (0x41/0x51, echoed) and reading one (0x40/0x50,
// answered with 0xC0 or 0xD0), five attempts each.

#include "link/KnxComControlAddr.h"

#include "platform/LastError.h"

#include "common/SysOut.h"
#include "link/KnxComControl.h"
#include "link/KnxComControlFrame.h"
#include "link/KnxComControlReply.h"
#include "link/KnxComControlText.h"

#include <mutex>

namespace {

// Both the write and the read make up to this many send-and-receive attempts before they return
// FALSE.
const int g_nAddrAttempts = 5;

// The read's frame buffers are shared by all links; the lock keeps two reads (of any links,
// on any threads) from running over each other.
struct CAddrReadBuffers {
    // Held across the whole read, from building the request until the reply is decoded or every
    // attempt has failed. This keeps the request that a reply is checked against the same one that
    // was sent.
    std::mutex m_xLock;
    char m_szRequest[KNX_MSG_BUF_SIZE];
    char m_szReply[KNX_MSG_BUF_SIZE];
};

// The buffers are created on the first call, and C++ runs that initialisation only once even when
// several threads make the first call together.
CAddrReadBuffers& AddrReadBuffers() {
    static CAddrReadBuffers s_xBuffers;
    return s_xBuffers;
}

}  // namespace

BOOL EncodeKnxAddrEntry(KnxAddrType eKind, int nArea, int nLine, int nDevice, BYTE* pnAddrH, BYTE* pnAddrL) {
    int nAddrH = 0;
    int nAddrL = nDevice & 0xFF;
    switch (eKind) {
        case KNX_ADDR_GROUP:
            // The largest value the masks allow, (15 << 3) | 7, is 0x7F, so bit 7 stays clear.
            // That is the bit DecodeKnxAddrEntry reads as "valid".
            nAddrH = (((nArea & 0x0F) << 3) | (nLine & 7)) & 0x7F;
            break;
        case KNX_ADDR_PHYS:
            nAddrH = ((nArea & 0x0F) << 4) | (nLine & 0x0F);
            break;
        case KNX_ADDR_EMPTY:
            nAddrH = 0xFF;
            nAddrL = 0xFF;
            break;
        default:
            return FALSE;
    }
    // Outputs are optional, so a caller can pass nulls just to learn whether the kind is known.
    if (pnAddrH != nullptr) *pnAddrH = static_cast<BYTE>(nAddrH);
    if (pnAddrL != nullptr) *pnAddrL = static_cast<BYTE>(nAddrL);
    return TRUE;
}

void DecodeKnxAddrEntry(KnxAddrType eKind, int nAddrH, int nAddrL, int* pnArea, int* pnLine, int* pnDevice,
                        int* pnValid) {
    if (eKind == KNX_ADDR_GROUP) {
        if (pnArea != nullptr) *pnArea = (nAddrH & 0x78) >> 3;
        if (pnLine != nullptr) *pnLine = nAddrH & 7;
        if (pnValid != nullptr) *pnValid = (nAddrH & 0x80) == 0 ? 1 : 0;
    } else if (eKind == KNX_ADDR_PHYS) {
        if (pnArea != nullptr) *pnArea = (nAddrH & 0xF0) >> 4;
        if (pnLine != nullptr) *pnLine = nAddrH & 0x0F;
        if (pnValid != nullptr) *pnValid = 1;
    }
    if (pnDevice != nullptr) *pnDevice = nAddrL;
}

BOOL CKnxComControl::SendAddrAndReadAnsw(int nIndex, int nArea, int nLine, int nDevice, int nEis, KnxAddrType eKind,
                                         int nReqConfirm) {
    if (nArea < 0 || nArea > 15 || nLine < 0 || nLine > 15 || nDevice < 0 || nDevice > 255) {
        WriteLnErrToLog(u"CKnxComControl::SendAddrAndReadAnsw() - chyba pri posilani zpravy do KNXtoCOM prevodniku!");
        m_szLastError = u"Bad Area or Line or Dev!";
        return FALSE;
    }
    BYTE nAddrH = 0;
    BYTE nAddrL = 0;
    char szRequest[KNX_MSG_BUF_SIZE];
    int nRequestLen = 0;
    // An index outside the frame's two bytes is refused like an unknown kind: nothing is sent.
    if (!EncodeKnxAddrEntry(eKind, nArea, nLine, nDevice, &nAddrH, &nAddrL) ||
        !BuildKnxAddrWriteMsg(nIndex, nAddrH, nAddrL, static_cast<BYTE>(nEis & 0xFF), nReqConfirm, szRequest,
                              sizeof(szRequest), &nRequestLen)) {
        m_szLastError = u"Bad address!";
        return FALSE;
    }
    const int nReplyWait = AddrWriteReplyWaitMs();
    // The pause between write attempts is fixed at 100 ms when an extra delay is configured, and 1
    // ms otherwise.
    const int nFailWait = m_nExtraDelay > 0 ? 100 : 1;
    char szReply[KNX_MSG_BUF_SIZE];
    for (int n = 1; n <= g_nAddrAttempts; n++) {
        if (n > 1) {
            Wait(nFailWait);
            WriteLnWarnToLog(
                u"CKnxComControl::SendAddrAndReadAnsw() - opakovany pokus o odeslani a prijem zpravy (tl. Send), pokus "
                u"c.%i",
                n);
        }
        if (!SendMsg(szRequest, nRequestLen)) {
            DWORD nError = GetLastError();
            WriteLnErrToLog(u"CKnxComControl::SendAddrAndReadAnsw() - nepodarilo se odeslat zpravu \"%s\"!",
                            KnxMsgToText(szRequest));
            m_szLastError = FormatKnxSendFailed(szRequest, nRequestLen, nError);
            continue;
        }
        Wait(nReplyWait);
        UINT nReplyLen = 0;
        if (!ReadMsg(szReply, &nReplyLen, KNX_STX, KNX_CR, -1, -1)) {
            m_szLastError = FormatKnxConfirmReceiveFailed(szReply, static_cast<int>(nReplyLen), GetLastError());
            continue;
        }
        // The converter echoes a write, so the reply is compared with the request that was sent.
        // Both a checksum mismatch and any other difference only choose the error text, and the
        // loop then retries.
        switch (CheckKnxAddrWriteReply(szRequest, nRequestLen, szReply, static_cast<int>(nReplyLen))) {
            case KNX_REPLY_OK:
                return TRUE;
            case KNX_REPLY_BAD_CRC:
                m_szLastError = FormatKnxConfirmWrongCrc(szReply, static_cast<int>(nReplyLen));
                break;
            default:
                m_szLastError = FormatKnxConfirmWrongStructure(szReply, static_cast<int>(nReplyLen), nRequestLen);
                break;
        }
    }
    return FALSE;
}

// The whole exchange runs under the shared lock. A read on one link therefore blocks reads on
// every other link, including during the reply waits. The outputs are written only when a reply
// passes the check, and the requested kind, not the reply, decides how the address bytes are
// decoded.
BOOL CKnxComControl::QueryForAddrAndReadAnsw(int nIndex, int* pnArea, int* pnLine, int* pnDevice, int* pnEis,
                                             int* pnValid, KnxAddrType eKind, BOOL bConfirmSupported,
                                             int* pnReqConfirm) {
    CAddrReadBuffers& xBuf = AddrReadBuffers();
    std::lock_guard<std::mutex> xGuard(xBuf.m_xLock);
    int nRequestLen = 0;
    if (!BuildKnxAddrReadMsg(nIndex, bConfirmSupported, xBuf.m_szRequest, sizeof(xBuf.m_szRequest), &nRequestLen)) {
        m_szLastError = u"Bad address!";
        return FALSE;
    }
    const int nReplyWait = ReplyWaitMs();
    // Unlike the write, the pause between read attempts is the extra delay itself.
    const int nFailWait = m_nExtraDelay > 0 ? m_nExtraDelay : 1;
    for (int n = 1; n <= g_nAddrAttempts; n++) {
        if (n > 1) {
            Wait(nFailWait);
            WriteLnWarnToLog(
                u"CKnxComControl::QueryForAddrAndReadAnsw() - opakovany pokus o odeslani a prijem zpravy (tl. "
                u"Receive), pokus c.%i",
                n);
        }
        if (!SendMsg(xBuf.m_szRequest, nRequestLen)) {
            DWORD nError = GetLastError();
            WriteLnErrToLog(u"CKnxComControl::QueryForAddrAndReadAnsw() - nepodarilo se odeslat zpravu \"%s\"!",
                            KnxMsgToText(xBuf.m_szRequest));
            m_szLastError = FormatKnxSendFailed(xBuf.m_szRequest, nRequestLen, nError);
            continue;
        }
        Wait(nReplyWait);
        UINT nReplyLen = 0;
        if (!ReadMsg(xBuf.m_szReply, &nReplyLen, KNX_STX, KNX_CR, -1, -1)) {
            m_szLastError = FormatKnxReceiveFailed(xBuf.m_szReply, static_cast<int>(nReplyLen), GetLastError());
            continue;
        }
        KnxAddrReplyBytes xEntry;
        switch (CheckKnxAddrReadReply(xBuf.m_szRequest, xBuf.m_szReply, static_cast<int>(nReplyLen), &xEntry)) {
            case KNX_REPLY_OK:
                DecodeKnxAddrEntry(eKind, xEntry.nAddrH, xEntry.nAddrL, pnArea, pnLine, pnDevice, pnValid);
                // The EIS and confirmation values are passed on as the reply carried them,
                // whatever the kind.
                if (pnEis != nullptr) *pnEis = xEntry.nEis;
                if (pnReqConfirm != nullptr) *pnReqConfirm = xEntry.nConfirm;
                return TRUE;
            case KNX_REPLY_BAD_STRUCTURE:
                m_szLastError = FormatKnxWrongStructure(xBuf.m_szReply, static_cast<int>(nReplyLen));
                break;
            default:
                m_szLastError = FormatKnxWrongData(xBuf.m_szReply, static_cast<int>(nReplyLen));
                break;
        }
    }
    return FALSE;
}
