// The serial side of the link: opening a COM port in the converter's data format (8 data
// bits, even parity, one stop bit, no flow control, DTR and RTS held off), changing its
// speed and closing it. The port's static operations serve the link's own port and the
// probes of the port scan.

#include "link/KnxComControl.h"

#include "platform/Comm.h"
#include "platform/CreateFile.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"

#include "common/SysOut.h"

#include <cstring>

namespace {

// Requested size of both the driver's input queue and its output queue.
const DWORD g_nQueueSize = 4096;
// Speed used whenever the caller passes a negative baud rate.
const int g_nDefaultBaud = CBR_19200;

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

// The handle is stored in *phCom as soon as CreateFile returns, before the set-up steps. The steps
// run in a fixed order: queue sizes, reading the DCB, rewriting it, purging, then timeouts. Each
// failure logs a message, shows a box unless bQuiet is set, and returns FALSE at once, so the
// later steps are not run.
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
    // The DCB is read first, so any field not assigned below keeps the driver's current value.
    if (!GetCommState(hCom, &xDcb)) {
        return FailOpenStep(szPortName, bQuiet, LOG_ERR,
                            u"CKnxComControl::OpenPort() - chyba pri otevirani portu %s (pri ziskavani DCB)!",
                            u"Chyba při otevírání portu %s (pri získávání DCB)!");
    }
    xDcb.DCBlength = sizeof(DCB);
    xDcb.BaudRate = static_cast<DWORD>(nBaud < 0 ? g_nDefaultBaud : nBaud);
    xDcb.fBinary = 1;
    // Turns on parity checking, to go with the even parity set further down.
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
    // Drops anything the driver had queued before this open, so the first read sees only new
    // bytes.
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
    // Example: a 20-byte frame may take up to 20 * 1 + 1 = 21 ms to write before the write times
    // out.
    xTimeouts.WriteTotalTimeoutMultiplier = 1;
    xTimeouts.WriteTotalTimeoutConstant = 1;
    if (!SetCommTimeouts(hCom, &xTimeouts)) {
        return FailOpenStep(szPortName, bQuiet, LOG_ERR,
                            u"CKnxComControl::OpenPort() - chyba pri otevirani portu %s (pri nastavovani timeoutu)!",
                            u"Chyba při otevírání portu %s (při nastavování timeoutu)!");
    }
    return TRUE;
}

// Starts from the port's current DCB and changes only the speed and the 8E1 format. Flow control
// and timeouts are left as they are. A null or invalid handle is refused before anything is read.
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

// Clears the event mask and drops pending data before closing. The handle is set to invalid even
// when CloseHandle fails, so a second call returns at once.
void CKnxComControl::ClosePort(HANDLE* phCom) {
    if (phCom == nullptr || *phCom == INVALID_HANDLE_VALUE) return;
    SetCommMask(*phCom, 0);
    PurgeComm(*phCom, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    if (!CloseHandle(*phCom)) {
        WriteLnErrToLog(u"CKnxComControl::ClosePort() - chyba při zavírání COM portu!");
    }
    *phCom = INVALID_HANDLE_VALUE;
}
