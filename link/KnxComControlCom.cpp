// The serial side of the link: opening a COM port in the converter's data format (8 data
// bits, even parity, one stop bit, no flow control, DTR and RTS held off), changing its
// speed, closing it, writing one frame and assembling one frame from what the port delivers.

#include "link/KnxComControl.h"

#include "platform/Comm.h"
#include "platform/CreateFile.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"

#include "common/SysOut.h"
#include "link/KnxComControlFrame.h"
#include "link/KnxComControlText.h"

#include <cstring>

namespace {

const DWORD g_nQueueSize = 4096;
const int g_nDefaultBaud = CBR_19200;
// Reads in a row that may go into one frame.
const int g_nFrameReads = 9;

// One failed set-up step of OpenPort: its log entry and, unless quiet, its box.
BOOL FailOpenStep(const CString& szPort, BOOL bQuiet, int nLevel, LPCWSTR szLogFormat, LPCWSTR szBoxFormat) {
    if (nLevel == LOG_WARN) {
        WriteLnWarnToLog(szLogFormat, szPort);
    } else {
        WriteLnErrToLog(szLogFormat, szPort);
    }
    if (!bQuiet) {
        CString szText;
        szText.Format(szBoxFormat, szPort);
        AfxMessageBox(szText, MB_OK | MB_ICONERROR);
    }
    return FALSE;
}

}  // namespace

BOOL CKnxComControl::OpenPort(CString szPortName, HANDLE* phCom, int nBaud, BOOL bQuiet) {
    if (phCom == nullptr) return FALSE;
    *phCom = CreateFile(szPortName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (*phCom == INVALID_HANDLE_VALUE) {
        return FailOpenStep(
            szPortName, bQuiet, LOG_WARN,
            u"CKnxComControl::OpenPort() - port %s nelze otevrit! Bud neexistuje nebo je zabran jinou aplikaci.",
            u"Opening port %s error! Either it doesn´t exist or is occupied by another application.");
    }
    HANDLE hCom = *phCom;
    if (!SetupComm(hCom, g_nQueueSize, g_nQueueSize)) {
        return FailOpenStep(
            szPortName, bQuiet, LOG_ERR,
            u"CKnxComControl::OpenPort() - chyba pri otevirani portu %s (pri nastavovani velikosti bufferu)!",
            u"Chyba při otevírání portu %s (při nastavování velikosti bufferu)!");
    }
    DCB xDcb;
    memset(&xDcb, 0, sizeof(xDcb));
    if (!GetCommState(hCom, &xDcb)) {
        return FailOpenStep(szPortName, bQuiet, LOG_ERR,
                            u"CKnxComControl::OpenPort() - chyba pri otevirani portu %s (pri ziskavani DCB)!",
                            u"Chyba při otevírání portu %s (pri získávání DCB)!");
    }
    xDcb.DCBlength = sizeof(DCB);
    xDcb.BaudRate = static_cast<DWORD>(nBaud < 0 ? g_nDefaultBaud : nBaud);
    xDcb.fBinary = 1;
    xDcb.fParity = 1;
    xDcb.fOutxCtsFlow = 0;
    xDcb.fOutxDsrFlow = 0;
    xDcb.fDtrControl = DTR_CONTROL_DISABLE;
    xDcb.fDsrSensitivity = 0;
    xDcb.fTXContinueOnXoff = 0;
    xDcb.fOutX = 0;
    xDcb.fInX = 0;
    xDcb.fErrorChar = 0;
    xDcb.fNull = 0;
    xDcb.fRtsControl = RTS_CONTROL_DISABLE;
    xDcb.fAbortOnError = 0;
    xDcb.wReserved = 0;
    xDcb.XonLim = 0;
    xDcb.XoffLim = 0;
    xDcb.ByteSize = 8;
    xDcb.Parity = EVENPARITY;
    xDcb.StopBits = ONESTOPBIT;
    xDcb.XonChar = 0;
    xDcb.XoffChar = 0;
    xDcb.ErrorChar = 0;
    xDcb.EofChar = 0;
    xDcb.EvtChar = 0;
    if (!SetCommState(hCom, &xDcb)) {
        return FailOpenStep(szPortName, bQuiet, LOG_ERR,
                            u"CKnxComControl::OpenPort() - chyba pri otevirani portu %s (pri nastavovani DCB)!",
                            u"Chyba při otevírání portu %s (pri nastavování DCB)!");
    }
    if (!PurgeComm(hCom, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        return FailOpenStep(szPortName, bQuiet, LOG_ERR,
                            u"CKnxComControl::OpenPort() - chyba pri otevirani portu %s (nelze vyprazdnit buffery)!",
                            u"Chyba při otevírání portu %s (nelze vyprázdnit buffery)!");
    }
    // Reads return within about a millisecond with what the driver holds (the platform keeps
    // Windows' timer granularity); a write may take a millisecond per byte plus one.
    COMMTIMEOUTS xTimeouts;
    xTimeouts.ReadIntervalTimeout = 1;
    xTimeouts.ReadTotalTimeoutMultiplier = 0;
    xTimeouts.ReadTotalTimeoutConstant = 1;
    xTimeouts.WriteTotalTimeoutMultiplier = 1;
    xTimeouts.WriteTotalTimeoutConstant = 1;
    if (!SetCommTimeouts(hCom, &xTimeouts)) {
        return FailOpenStep(szPortName, bQuiet, LOG_ERR,
                            u"CKnxComControl::OpenPort() - chyba pri otevirani portu %s (pri nastavovani timeoutu)!",
                            u"Chyba při otevírání portu %s (při nastavování timeoutu)!");
    }
    return TRUE;
}

BOOL CKnxComControl::ChangePortSpeed(HANDLE hCom, int nBaud) {
    DCB xDcb;
    memset(&xDcb, 0, sizeof(xDcb));
    xDcb.DCBlength = sizeof(DCB);
    if (hCom == nullptr || hCom == INVALID_HANDLE_VALUE || !GetCommState(hCom, &xDcb)) {
        WriteLnErrToLog(u"CKnxComControl::ChangePortSpeed() - chyba pri zmene rychlosti portu!");
        return FALSE;
    }
    xDcb.BaudRate = static_cast<DWORD>(nBaud < 0 ? g_nDefaultBaud : nBaud);
    xDcb.ByteSize = 8;
    xDcb.fParity = 1;
    xDcb.Parity = EVENPARITY;
    xDcb.StopBits = ONESTOPBIT;
    if (!SetCommState(hCom, &xDcb)) {
        WriteLnErrToLog(u"CKnxComControl::ChangePortSpeed() - chyba pri zmene rychlosti portu!");
        return FALSE;
    }
    return TRUE;
}

void CKnxComControl::ClosePort(HANDLE* phCom) {
    if (phCom == nullptr || *phCom == INVALID_HANDLE_VALUE) return;
    SetCommMask(*phCom, 0);
    PurgeComm(*phCom, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (!CloseHandle(*phCom)) {
        WriteLnErrToLog(u"CKnxComControl::ClosePort() - chyba při zavírání COM portu!");
    }
    *phCom = INVALID_HANDLE_VALUE;
}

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

BOOL CKnxComControl::ReadMsgFromCOM(char* szBuffer, UINT* pnLength, char chStart, char chEnd) {
    if (szBuffer == nullptr || pnLength == nullptr) return FALSE;
    szBuffer[0] = 0;
    *pnLength = 0;
    if (m_hCom == INVALID_HANDLE_VALUE || !m_bComOpened) {
        WriteLnErrToLog(u"CKnxComControl::ReadMsgFromCOM() - chyba pri prijmu zpravy - port neni otevren!\n");
        return FALSE;
    }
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
            nReadsBefore = i;
            break;
        }
        if (nHeld > 0 && (szBuffer[0] != chStart || bAnyEnd || szBuffer[nHeld - 1] == chEnd)) {
            nReadsBefore = i;
            break;
        }
        if (m_nExtraDelay > 0 && nHeld == 0) Wait(m_nExtraDelay);
    }
    szBuffer[nHeld] = 0;
    *pnLength = nHeld;
    const CString szText = KnxMsgToText(szBuffer);
    if (nHeld > 0 && szBuffer[0] == chStart && !bOverflow) {
        if (nReadsBefore <= 1) {
            WriteLnToLog(u"CKnxComControl::ReadMsgFromCOM() - prijata zprava: \"%s\" (%iB)", szText,
                         static_cast<int>(nHeld));
        } else {
            WriteLnToLog(u"CKnxComControl::ReadMsgFromCOM() - prijata zprava: \"%s\" (%iB), ale az na %i/%i. pokus!",
                         szText, static_cast<int>(nHeld), nReadsBefore, g_nFrameReads - 1);
        }
        SetLastError(nReadError);
        return TRUE;
    }
    WriteLnToLog(u"CKnxComControl::ReadMsgFromCOM() - chyba pri prijmu zpravy, prijato: \"%s\" (%iB)", szText,
                 static_cast<int>(nHeld));
    SetLastError(nReadError);
    return FALSE;
}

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
    nReadNo = nReadNo > nReads ? nReads : nReadNo;
    *pnBytesRead = nRead;
    if (nRead > 0 && szBuffer[0] == 0x01 && nReadNo > 1) {
        WriteLnToLog(
            u"CKnxComControl::ReadMsgFromCOM() - zprava \"%s\" delky %iB prijata az na %i. pokus (takze jeji prijeti "
            u"trvalo %i ms)!\n",
            KnxMsgToText(szBuffer), static_cast<int>(nRead), nReadNo, (nReadNo - 1) * 10 + m_nExtraDelay);
    }
    return TRUE;
}
