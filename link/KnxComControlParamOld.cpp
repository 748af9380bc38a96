// The older dedicated queries of the versions and the serial number: exchanges of their
// own with five attempts and the reply command compared exactly. No dialog calls them.

#include "link/KnxComControl.h"

#include "platform/LastError.h"

#include "common/SysOut.h"
#include "link/KnxComControlFrame.h"
#include "link/KnxComControlReply.h"
#include "link/KnxComControlText.h"

namespace {

// These queries use a fixed pause between attempts instead of the m_nExtraDelay scaling used in
// KnxComControlParam.cpp.
const int g_nOlderAttempts = 5;
const int g_nOlderFailWaitMs = 100;

void SetOlderResult(int* pnValue, CString* pszText, int nValue, const CString& szText) {
    if (pnValue != nullptr) *pnValue = nValue;
    if (pszText != nullptr) *pszText = szText;
}

}  // namespace

// All three pointers are written without a null check, so callers must pass valid ones. *pbBadCrc
// is cleared first and set by any attempt whose reply failed the checksum or data check. A later
// attempt that fails on structure does not clear it again.
BOOL CKnxComControl::QueryOlder(BYTE nCmd, LPCWSTR szRetryLog, LPCWSTR szSendFailLog, int* pnHigh, int* pnLow,
                                BOOL* pbBadCrc) {
    *pbBadCrc = FALSE;
    char szRequest[KNX_MSG_BUF_SIZE];
    int nRequestLen = 0;
    // If the frame cannot be built, the call fails before any attempt, leaving *pbBadCrc FALSE and
    // logging nothing.
    if (!BuildKnxQueryMsg(nCmd, szRequest, sizeof(szRequest), &nRequestLen)) return FALSE;
    char szReply[KNX_MSG_BUF_SIZE];
    for (int n = 1; n <= g_nOlderAttempts; n++) {
        if (n > 1) {
            Wait(g_nOlderFailWaitMs);
            WriteLnWarnToLog(szRetryLog, n);
        }
        UINT nReplyLen = 0;
        if (!ExchangeFrame(szRequest, nRequestLen, szSendFailLog, nullptr, szReply, &nReplyLen)) continue;
        int anData[2] = {0, 0};
        // Two data bytes make a 10-character reply whose command must read exactly "81", "C8" or
        // "C9" in upper case, and its checksum is always checked.
        switch (CheckKnxExactReply(nCmd, 2, TRUE, szReply, static_cast<int>(nReplyLen), anData)) {
            case KNX_REPLY_OK:
                *pnHigh = anData[0];
                *pnLow = anData[1];
                return TRUE;
            case KNX_REPLY_BAD_STRUCTURE:
                m_szLastError = FormatKnxWrongStructure(szReply, static_cast<int>(nReplyLen));
                break;
            default:
                *pbBadCrc = TRUE;
                m_szLastError = FormatKnxWrongData(szReply, static_cast<int>(nReplyLen));
                break;
        }
    }
    return FALSE;
}

BOOL CKnxComControl::KNXConv_QueryFWVers(int* pnValue, CString* pszText) {
    int nMajor = 0, nMinor = 0;
    BOOL bBadCrc = FALSE;
    if (QueryOlder(KNXCMD_FW_VERSION,
                   u"CKnxComControl::KNXConv_QueryFWVers() - opakovany pokus o odeslani a prijem zpravy, pokus c.%i",
                   u"CKnxComControl::KNXConv_QueryFWVers() - nepodařilo se odeslat zprávu \"%s\"!", &nMajor, &nMinor,
                   &bBadCrc)) {
        CString szText;
        szText.Format(u"%i.%i", nMajor, nMinor);
        SetOlderResult(pnValue, pszText, nMajor * 256 + nMinor, szText);
        return TRUE;
    }
    // The outputs are changed only when some reply was rejected on its checksum or data. After
    // send failures or structural failures alone, they keep whatever the caller put in them.
    if (bBadCrc) SetOlderResult(pnValue, pszText, -1, u"??.??");
    return FALSE;
}

BOOL CKnxComControl::KNXConv_QueryHWVers(int* pnValue, CString* pszText) {
    int nMajor = 0, nMinor = 0;
    BOOL bBadCrc = FALSE;
    if (QueryOlder(KNXCMD_HW_VERSION,
                   u"CKnxComControl::KNXConv_QueryHWVers() - opakovany pokus o odeslani a prijem zpravy (tl. Send), "
                   u"pokus c.%i",
                   u"CKnxComControl::KNXConv_QueryHWVers() - nepodařilo se odeslat zprávu \"%s\"!", &nMajor, &nMinor,
                   &bBadCrc)) {
        CString szText;
        szText.Format(u"%i.%i", nMajor, nMinor);
        SetOlderResult(pnValue, pszText, nMajor * 256 + nMinor, szText);
        return TRUE;
    }
    if (bBadCrc) SetOlderResult(pnValue, pszText, -1, u"??.??");
    return FALSE;
}

BOOL CKnxComControl::KNXConv_QuerySerNum(int* pnValue, CString* pszText) {
    int nHigh = 0, nLow = 0;
    BOOL bBadCrc = FALSE;
    if (QueryOlder(KNXCMD_SERIAL_NUMBER,
                   u"CKnxComControl::KNXConv_QuerySerNum() - opakovany pokus o odeslani a prijem zpravy (tl. Send), "
                   u"pokus c.%i",
                   u"CKnxComControl::KNXConv_QuerySerNum() - nepodařilo se odeslat zprávu \"%s\"!", &nHigh, &nLow,
                   &bBadCrc)) {
        CString szText;
        szText.Format(u"%05i", nHigh * 256 + nLow);
        SetOlderResult(pnValue, pszText, nHigh * 256 + nLow, szText);
        return TRUE;
    }
    if (bBadCrc) SetOlderResult(pnValue, pszText, -1, u"?");
    return FALSE;
}
