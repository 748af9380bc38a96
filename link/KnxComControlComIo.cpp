// Writing one frame to the link's COM port and assembling one frame from what the port
// delivers: bytes before the start character are dropped, pieces are joined, and a frame
// whose end never comes is handed on after nine reads for the caller's checks to refuse.

#include "link/KnxComControl.h"

#include "platform/Handle.h"
#include "platform/LastError.h"

#include "common/SysOut.h"
#include "link/KnxComControlFrame.h"
#include "link/KnxComControlText.h"

#include <cstring>

namespace {

// Reads in a row that may go into one frame.
const int g_nFrameReads = 9;

}  // namespace

// Refuses a closed port and, without logging, a frame longer than KNX_MSG_MAX_LEN. A write that
// reports fewer bytes than asked counts as a failure. The error code is saved straight after
// WriteFile and restored after logging, so callers that call GetLastError after a FALSE see the
// write's error.
BOOL CKnxComControl::SendMsgToCOM(const char* szFrame, UINT nLength) {
    if (m_hCom == INVALID_HANDLE_VALUE || !m_bComOpened) {
        WriteLnErrToLog(
            u"CKnxComControl::SendMsgToCOM() - chyba při odesílání zprávy do jednotky - port není otevřen!\n");
        return FALSE;
    }
    if (szFrame == nullptr || nLength > KNX_MSG_MAX_LEN) return FALSE;
    DWORD nWritten = 0;
    BOOL bSent = WriteFile(m_hCom, szFrame, nLength, &nWritten, nullptr) && nWritten == nLength;
    DWORD nError = GetLastError();
    if (bSent) {
        WriteLnToLog(u"CKnxComControl::SendMsgToCOM() - odeslana zprava: \"%s\" (%iB)", KnxMsgToText(szFrame),
                     static_cast<int>(nLength));
    } else {
        WriteLnToLog(u"CKnxComControl::SendMsgToCOM() - chyba pri odesilani zpravy \"%s\" (%iB)", KnxMsgToText(szFrame),
                     static_cast<int>(nLength));
    }
    SetLastError(nError);
    return bSent;
}

// Makes up to nine ReadFile calls, and with the timeouts OpenPort sets each returns within about a
// millisecond. It stops once the buffer holds bytes and one of three things is true: the buffer
// does not begin with chStart, any end is accepted, or the last byte is chEnd. It returns TRUE
// only when the result begins with chStart and did not overflow. A buffer that begins with
// anything else is returned with FALSE.
BOOL CKnxComControl::ReadMsgFromCOM(char* szBuffer, UINT* pnLength, char chStart, char chEnd) {
    if (szBuffer == nullptr || pnLength == nullptr) return FALSE;
    szBuffer[0] = 0;
    *pnLength = 0;
    if (m_hCom == INVALID_HANDLE_VALUE || !m_bComOpened) {
        WriteLnErrToLog(u"CKnxComControl::ReadMsgFromCOM() - chyba pri prijmu zpravy - port neni otevren!\n");
        return FALSE;
    }
    // Any end value from 0x80 up counts as negative here, and then the first read that yields
    // bytes ends the frame.
    const BOOL bAnyEnd = static_cast<signed char>(chEnd) < 0;
    char szChunk[KNX_MSG_MAX_LEN];
    UINT nHeld = 0;
    BOOL bOverflow = FALSE;
    int nReadsBefore = g_nFrameReads;
    DWORD nReadError = ERROR_SUCCESS;
    for (int i = 0; i < g_nFrameReads; i++) {
        DWORD nRead = 0;
        BOOL bReadOk = ReadFile(m_hCom, szChunk, sizeof(szChunk), &nRead, nullptr);
        nReadError = GetLastError();
        if (!bReadOk) {
            DWORD nError = nReadError;
            szBuffer[nHeld] = 0;
            WriteLnErrToLog(
                u"CKnxComControl::ReadMsgFromCOM() - chyba pri prijmu zpravy - fce ReadFile() vratila chybu c. %i!\n",
                static_cast<int>(nError));
            SetLastError(nError);
            return FALSE;
        }
        // Bytes before a start character are dropped; a chunk without one is taken whole
        // (the rest of a frame begun in an earlier chunk).
        const char* pTake = szChunk;
        UINT nTake = nRead;
        // Example: with chStart 0x02, a chunk "xx", 0x02, "AB" gives up its first two bytes and
        // three are kept. memchr over zero bytes finds nothing, so an empty read adds nothing.
        if (nRead == 0 || szChunk[0] != chStart) {
            const void* pStart = memchr(szChunk, chStart, nRead);
            if (pStart != nullptr) {
                pTake = static_cast<const char*>(pStart);
                nTake = nRead - static_cast<UINT>(pTake - szChunk);
            }
        }
        // A frame never comes near the buffer's size: what would go past it makes the read fail.
        if (nTake > KNX_MSG_MAX_LEN - nHeld) {
            nTake = KNX_MSG_MAX_LEN - nHeld;
            bOverflow = TRUE;
        }
        memcpy(szBuffer + nHeld, pTake, nTake);
        nHeld += nTake;
        if (bOverflow) {
            // The index of the read that finished the frame, counted from zero. The log below
            // reports it against g_nFrameReads - 1.
            nReadsBefore = i;
            break;
        }
        if (nHeld > 0 && (szBuffer[0] != chStart || bAnyEnd || szBuffer[nHeld - 1] == chEnd)) {
            nReadsBefore = i;
            break;
        }
        // Waits only while nothing has arrived yet. Once part of a frame is held, the remaining
        // reads follow one another without a pause.
        if (m_nExtraDelay > 0 && nHeld == 0) Wait(m_nExtraDelay);
    }
    szBuffer[nHeld] = 0;
    *pnLength = nHeld;
    const CString szText = KnxMsgToText(szBuffer);
    if (nHeld > 0 && szBuffer[0] == chStart && !bOverflow) {
        // The frame was finished by the first or the second read, which counts as the normal case
        // for logging.
        if (nReadsBefore <= 1) {
            WriteLnToLog(u"CKnxComControl::ReadMsgFromCOM() - prijata zprava: \"%s\" (%iB)", szText,
                         static_cast<int>(nHeld));
        } else {
            WriteLnToLog(u"CKnxComControl::ReadMsgFromCOM() - prijata zprava: \"%s\" (%iB), ale az na %i/%i. pokus!",
                         szText, static_cast<int>(nHeld), nReadsBefore, g_nFrameReads - 1);
        }
        // Restores the error code of the last ReadFile, which the logging calls above could have
        // replaced.
        SetLastError(nReadError);
        return TRUE;
    }
    WriteLnToLog(u"CKnxComControl::ReadMsgFromCOM() - chyba pri prijmu zpravy, prijato: \"%s\" (%iB)", szText,
                 static_cast<int>(nHeld));
    SetLastError(nReadError);
    return FALSE;
}

// Makes up to five reads, 10 ms apart, and stops at the first read whose data begins with 0x01.
// Each read overwrites the buffer, so only the last read's bytes are returned. It returns TRUE
// even when no such read came. Only a closed port or a ReadFile error gives FALSE, so the caller
// has to inspect the data.
BOOL CKnxComControl::ReadMsgFromCOM(char* szBuffer, UINT* pnBytesRead) {
    if (szBuffer == nullptr || pnBytesRead == nullptr) return FALSE;
    szBuffer[0] = 0;
    *pnBytesRead = 0;
    if (m_hCom == INVALID_HANDLE_VALUE || !m_bComOpened) {
        WriteLnErrToLog(u"CKnxComControl::ReadMsgFromCOM() - chyba při čtení zprávy z jednotky - port není otevřen!\n");
        return FALSE;
    }
    const int nReads = 5;
    DWORD nRead = 0;
    int nReadNo = 1;
    for (; nReadNo <= nReads; nReadNo++) {
        nRead = 0;
        if (!ReadFile(m_hCom, szBuffer, KNX_MSG_MAX_LEN, &nRead, nullptr)) {
            DWORD nError = GetLastError();
            szBuffer[0] = 0;
            WriteLnErrToLog(u"CKnxComControl::ReadMsgFromCOM() - fce ReadFile() vratila chybu c. %i!\n",
                            static_cast<int>(nError));
            SetLastError(nError);
            return FALSE;
        }
        szBuffer[nRead] = 0;
        if (nRead > 0 && szBuffer[0] == 0x01) break;
        if (nReadNo < nReads) Wait(10);
    }
    // When no read matched, the loop leaves nReadNo at 6, and this brings it back to 5.
    nReadNo = nReadNo > nReads ? nReads : nReadNo;
    *pnBytesRead = nRead;
    // Example: a match on the third read with an extra delay of 5 is logged as taking (3 - 1) * 10
    // + 5 = 25 ms.
    if (nRead > 0 && szBuffer[0] == 0x01 && nReadNo > 1) {
        WriteLnToLog(
            u"CKnxComControl::ReadMsgFromCOM() - zprava \"%s\" delky %iB prijata az na %i. pokus (takze jeji prijeti "
            u"trvalo %i ms)!\n",
            KnxMsgToText(szBuffer), static_cast<int>(nRead), nReadNo, (nReadNo - 1) * 10 + m_nExtraDelay);
    }
    return TRUE;
}
