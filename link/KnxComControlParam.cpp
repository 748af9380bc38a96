// The converter's parameters: one generic exchange in a read and a write form, and one
// small operation per parameter that turns the reply into a value and a display text.

#include "link/KnxComControl.h"

#include "platform/LastError.h"

#include "common/SysOut.h"
#include "link/KnxComControlFrame.h"
#include "link/KnxComControlReply.h"
#include "link/KnxComControlText.h"

namespace {

// The number of attempts for parameter writes, fixed here; reads take theirs from the caller.
const int g_nParamWriteAttempts = 2;

// "no", "yes" or "?" for a switch value 0, 1 or -1.
CString SwitchText(int nValue) { return nValue == 0 ? CString(u"no") : nValue == 1 ? CString(u"yes") : CString(u"?"); }

// Either output may be null, and then it is skipped.
void SetResult(int* pnValue, CString* pszText, int nValue, const CString& szText) {
    if (pnValue != nullptr) *pnValue = nValue;
    if (pszText != nullptr) *pszText = szText;
}

CString VersionText(int nMajor, int nMinor) {
    CString szText;
    szText.Format(u"%i.%i", nMajor, nMinor);
    return szText;
}

}  // namespace

BOOL CKnxComControl::KNXConv_QueryParam(int nParam, int nBytes, int* pnB1, int* pnB2, int* pnB3, int* pnB4,
                                        int nAttempts) {
    // A negative count means the default of two attempts, and 0 means none, which fails at once
    // without sending anything.
    if (nAttempts < 0) nAttempts = 2;
    if (nAttempts == 0) return FALSE;
    char szRequest[KNX_MSG_BUF_SIZE];
    int nRequestLen = 0;
    // Replies carry the command plus 0x80, so only commands below 0x80 can be asked.
    if (nParam < 0 || nParam >= KNX_REPLY_BIT || nBytes < 0 || nBytes > 4 ||
        !BuildKnxQueryMsg(static_cast<BYTE>(nParam), szRequest, sizeof(szRequest), &nRequestLen)) {
        WriteLnErrToLog(u"CKnxComControl::KNXConv_QueryParam() - chybny parametr %i (%i B)!", nParam, nBytes);
        return FALSE;
    }
    // The pause between attempts scales with m_nExtraDelay; for example, 20 gives 100 ms. Without
    // an extra delay the pause is 1 ms.
    const int nFailWait = m_nExtraDelay > 0 ? 5 * m_nExtraDelay : 1;
    char szReply[KNX_MSG_BUF_SIZE];
    for (int n = 1; n <= nAttempts; n++) {
        if (n > 1) {
            Wait(nFailWait);
            WriteLnWarnToLog(
                u"CKnxComControl::KNXConv_QueryParam() - opakovany pokus o odeslani a prijem zpravy, pokus c.%i", n);
        }
        UINT nReplyLen = 0;
        // A failed send or receive uses up an attempt and leaves m_szLastError as it was here; the
        // log text passed in is for ExchangeFrame itself.
        if (!ExchangeFrame(szRequest, nRequestLen,
                           u"CKnxComControl::KNXConv_QueryParam() - nepodařilo se odeslat zprávu \"%s\"!", nullptr,
                           szReply, &nReplyLen)) {
            continue;
        }
        int anData[4] = {0, 0, 0, 0};
        // The reply must be 2 * nBytes + 6 characters long and carry nParam | 0x80 with a valid
        // checksum before its bytes are trusted.
        switch (CheckKnxParamReply(static_cast<BYTE>(nParam), nBytes, szReply, static_cast<int>(nReplyLen), anData)) {
            case KNX_REPLY_OK: {
                int* apOut[4] = {pnB1, pnB2, pnB3, pnB4};
                // Only the first nBytes pointers are written, and null ones are skipped. Outputs
                // beyond nBytes keep their values.
                for (int i = 0; i < nBytes; i++) {
                    if (apOut[i] != nullptr) *apOut[i] = anData[i];
                }
                return TRUE;
            }
            // Each rejected reply overwrites m_szLastError, so once every attempt fails it
            // describes the last reply that was received.
            case KNX_REPLY_BAD_STRUCTURE:
                m_szLastError = FormatKnxWrongStructure(szReply, static_cast<int>(nReplyLen));
                break;
            default:
                m_szLastError = FormatKnxWrongData(szReply, static_cast<int>(nReplyLen));
                break;
        }
    }
    return FALSE;
}

// This overload, with the same name, sends a parameter write. nD1 and nD2 are -1 when unused, and
// the attempt count is fixed rather than passed in.
BOOL CKnxComControl::KNXConv_QueryParam(int nParam, int nBytes, int nD1, int nD2) {
    char szRequest[KNX_MSG_BUF_SIZE];
    int nRequestLen = 0;
    if (nParam < 0 || nParam >= KNX_REPLY_BIT || nBytes < 0 || nBytes > 4 ||
        !BuildKnxParamWriteMsg(static_cast<BYTE>(nParam), nBytes, nD1, nD2, szRequest, sizeof(szRequest),
                               &nRequestLen)) {
        WriteLnErrToLog(u"CKnxComControl::KNXConv_QueryParam() - chybny parametr %i (%i B)!", nParam, nBytes);
        return FALSE;
    }
    const int nFailWait = m_nExtraDelay > 0 ? 5 * m_nExtraDelay : 1;
    char szReply[KNX_MSG_BUF_SIZE];
    for (int n = 1; n <= g_nParamWriteAttempts; n++) {
        if (n > 1) {
            Wait(nFailWait);
            WriteLnWarnToLog(
                u"CKnxComControl::KNXConv_QueryParam() - opakovany pokus o odeslani a prijem zpravy, pokus c.%i", n);
        }
        UINT nReplyLen = 0;
        if (!ExchangeFrame(szRequest, nRequestLen,
                           u"CKnxComControl::KNXConv_QueryParam() - nepodařilo se odeslat zprávu \"%s\"!", nullptr,
                           szReply, &nReplyLen)) {
            continue;
        }
        // A write counts as done only when the reply repeats the values that were sent; a
        // different echo is reported as wrong data and retried.
        switch (CheckKnxParamWriteReply(static_cast<BYTE>(nParam), nBytes, nD1, nD2, szReply,
                                        static_cast<int>(nReplyLen))) {
            case KNX_REPLY_OK:
                return TRUE;
            case KNX_REPLY_BAD_STRUCTURE:
                m_szLastError = FormatKnxWrongStructure(szReply, static_cast<int>(nReplyLen));
                break;
            default:
                m_szLastError = FormatKnxWrongData(szReply, static_cast<int>(nReplyLen));
                break;
        }
    }
    return FALSE;
}

BOOL CKnxComControl::KNXConv_GetFWVers(int* pnValue, CString* pszText, BOOL bOneAttempt) {
    int nMajor = 0, nMinor = 0;
    // bOneAttempt asks for a single try; otherwise -1 selects the default of two attempts.
    if (!KNXConv_QueryParam(KNXCMD_FW_VERSION, 2, &nMajor, &nMinor, nullptr, nullptr, bOneAttempt ? 1 : -1)) {
        SetResult(pnValue, pszText, -1, u"?.?");
        return FALSE;
    }
    // Major and minor are packed into one number, so version 1.5 gives 261 and the text "1.5".
    SetResult(pnValue, pszText, nMajor * 256 + nMinor, VersionText(nMajor, nMinor));
    return TRUE;
}

BOOL CKnxComControl::KNXConv_GetHWVers(int* pnValue, CString* pszText) {
    int nMajor = 0, nMinor = 0;
    if (!KNXConv_QueryParam(KNXCMD_HW_VERSION, 2, &nMajor, &nMinor, nullptr, nullptr, -1)) {
        SetResult(pnValue, pszText, -1, u"?.?");
        return FALSE;
    }
    SetResult(pnValue, pszText, nMajor * 256 + nMinor, VersionText(nMajor, nMinor));
    return TRUE;
}

BOOL CKnxComControl::KNXConv_GetSerNum(int* pnValue, CString* pszText) {
    int nHigh = 0, nLow = 0;
    if (!KNXConv_QueryParam(KNXCMD_SERIAL_NUMBER, 2, &nHigh, &nLow, nullptr, nullptr, -1)) {
        SetResult(pnValue, pszText, -1, u"?");
        return FALSE;
    }
    CString szText;
    // Five digits with zero padding: bytes 0x01, 0x2C give 300 and the text "00300".
    szText.Format(u"%05i", nHigh * 256 + nLow);
    SetResult(pnValue, pszText, nHigh * 256 + nLow, szText);
    return TRUE;
}

BOOL CKnxComControl::KNXConv_GetAddrCount(int* pnValue, CString* pszText) {
    int nHigh = 0, nLow = 0;
    if (!KNXConv_QueryParam(KNXCMD_ADDR_COUNT, 2, &nHigh, &nLow, nullptr, nullptr, -1)) {
        SetResult(pnValue, pszText, -1, u"?");
        return FALSE;
    }
    CString szText;
    szText.Format(u"%i", nHigh * 256 + nLow);
    SetResult(pnValue, pszText, nHigh * 256 + nLow, szText);
    return TRUE;
}

BOOL CKnxComControl::KNXConv_GetPortSpeed(int* pnValue, CString* pszText) {
    int nCode = 0;
    if (!KNXConv_QueryParam(KNXCMD_GET_PORT_SPEED, 1, &nCode, nullptr, nullptr, nullptr, -1)) {
        SetResult(pnValue, pszText, -1, u"?");
        return FALSE;
    }
    // An unknown speed code still returns TRUE, with the value -1 and the text "-1 b/s".
    const int nBaud = nCode == 1 ? 19200 : nCode == 2 ? 38400 : -1;
    CString szText;
    szText.Format(u"%i b/s", nBaud);
    SetResult(pnValue, pszText, nBaud, szText);
    return TRUE;
}

BOOL CKnxComControl::KNXConv_GetSpontTransfer(int* pnValue, CString* pszText) {
    int nSwitch = 0;
    if (!KNXConv_QueryParam(KNXCMD_GET_SPONT_TRANSFER, 1, &nSwitch, nullptr, nullptr, nullptr, -1)) {
        SetResult(pnValue, pszText, -1, u"?");
        return FALSE;
    }
    // Any reply byte other than 0 or 1 becomes -1 ("?"), yet the call still returns TRUE because
    // the exchange itself succeeded.
    const int nValue = nSwitch == 0 || nSwitch == 1 ? nSwitch : -1;
    SetResult(pnValue, pszText, nValue, SwitchText(nValue));
    return TRUE;
}

BOOL CKnxComControl::KNXConv_GetAddrSorted(int* pnValue, CString* pszText) {
    int nSwitch = 0;
    if (!KNXConv_QueryParam(KNXCMD_ADDR_SORTED, 1, &nSwitch, nullptr, nullptr, nullptr, -1)) {
        SetResult(pnValue, pszText, -1, u"?");
        return FALSE;
    }
    const int nValue = nSwitch == 0 || nSwitch == 1 ? nSwitch : -1;
    SetResult(pnValue, pszText, nValue, SwitchText(nValue));
    return TRUE;
}

BOOL CKnxComControl::KNXConv_SetPortSpeed(int nBaud) {
    // Any rate other than 38400 sends code 1, which is 19200 b/s.
    return KNXConv_QueryParam(KNXCMD_SET_PORT_SPEED, 1, nBaud == 38400 ? 2 : 1, -1);
}

// The reply must echo the 0 or 1 that was sent, or the write is retried and then fails.
BOOL CKnxComControl::KNXConv_SetSpontTransfer(BOOL bOn) {
    return KNXConv_QueryParam(KNXCMD_SET_SPONT_TRANSFER, 1, bOn ? 1 : 0, -1);
}
