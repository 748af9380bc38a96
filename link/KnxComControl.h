#pragma once
// The converter link: one object per connection to the converter, over a COM port or a TCP
// connection. Beneath it are two transport primitives, send one frame and read one frame;
// above them one operation per converter command, each returning success or failure and
// leaving the text of its last failure in m_szLastError.
//
// A link is not safe for concurrent use: callers run one operation of a link at a time (the
// main dialog's thread, or the upload worker while an upload runs). The flags that a worker
// polls are atomic.

#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/Socket.h"
#include "platform/Thread.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include "link/KnxComControlAddr.h"
#include "link/KnxComControlUpload.h"

#include <atomic>

class CNetBase;

// How many COM ports the scan probes: COM1 to COM10.
#define KNX_SCAN_PORT_COUNT 10

class CKnxComControl {
public:
    // bNet chooses the transport; szPortOrHost is the COM port name or the host; nSpeedOrPort
    // the baud rate (COM) or the TCP port (network). bNoOpen builds a link that only scans the
    // ports and opens nothing. A failed open leaves the link with its open flag FALSE. pParent
    // (the main dialog) is kept but not used.
    CKnxComControl(BOOL bNet, CString szPortOrHost, int nSpeedOrPort, CWndTarget* pParent, BOOL bNoOpen);
    // Closes the port or the socket; owners delete the link through this.
    virtual ~CKnxComControl();
    CKnxComControl(const CKnxComControl&) = delete;
    CKnxComControl& operator=(const CKnxComControl&) = delete;

    // The run-time check of a worker entry: pParam as a link when it points to a link object
    // that is alive, else null.
    static CKnxComControl* FromThreadParam(LPVOID pParam);

    // Opening and closing.
    BOOL OpenCom(CString szPort, int nBaud, BOOL bQuiet);
    BOOL OpenNet(CString szHost, int nPort, BOOL bQuiet);
    void CloseCom();
    void CloseNet();
    // TRUE while the COM port is open and set up; FALSE for a network link.
    BOOL IsPortOpen();
    // Character i of szPresent (11 wide characters) is 'a' when COM(i+1) can be opened, 'n'
    // when not; a terminator follows the tenth.
    static void FindPresentPorts(WCHAR* szPresent);

    // Transport primitives. A frame is at most KNX_MSG_MAX_LEN characters; a read buffer
    // holds KNX_MSG_BUF_SIZE bytes and receives the frame and a terminating zero.
    BOOL SendMsg(const char* szFrame, int nLength);
    BOOL SendMsgToNet(const char* szFrame, UINT nLength);
    // nAttempts < 0 means 3, nTimeoutMs < 0 means 1200 (network only).
    BOOL ReadMsg(char* szBuffer, UINT* pnLength, char chStart, char chEnd, int nAttempts, int nTimeoutMs);

    // COM port transport. OpenPort stores the handle into *phCom at once, also when a later
    // set-up step fails (the owner closes it then).
    static BOOL OpenPort(CString szPortName, HANDLE* phCom, int nBaud, BOOL bQuiet);
    static BOOL ChangePortSpeed(HANDLE hCom, int nBaud);
    static void ClosePort(HANDLE* phCom);
    BOOL SendMsgToCOM(const char* szFrame, UINT nLength);
    // Assembles one frame from up to nine reads; bytes before chStart are dropped. chEnd
    // below 0 lets any last character end the frame.
    BOOL ReadMsgFromCOM(char* szBuffer, UINT* pnLength, char chStart, char chEnd);
    // Older read form: up to five reads until one starts with 0x01.
    BOOL ReadMsgFromCOM(char* szBuffer, UINT* pnBytesRead);
    void SetDTR(BOOL bOn);
    void SetRTS(BOOL bOn);
    void SetBreak(BOOL bOn);
    BOOL GetDSR();
    BOOL GetCTS();
    BOOL GetRing();
    BOOL GetRLSD();
    static void WaitMicroseconds(ULONGLONG nMicroseconds);
    static void Wait(int nMilliseconds);

    // Frame checksum: the pairs from position 1 to length - 3 sum to 0xFF modulo 256.
    static BOOL CheckMsgCRC(const char* szFrame, int nLength);

    // Address table (5 attempts each). nReqConfirm < 0 writes without the confirmation byte
    // (0x41), else with nReqConfirm & 1 (0x51). The read asks with 0x50 when
    // bConfirmSupported, else 0x40; outputs are written only on success, *pnReqConfirm (may
    // be null) gets -1 for a reply without the confirmation byte.
    BOOL SendAddrAndReadAnsw(int nIndex, int nArea, int nLine, int nDevice, int nEis, KnxAddrType eKind,
                             int nReqConfirm);
    BOOL QueryForAddrAndReadAnsw(int nIndex, int* pnArea, int* pnLine, int* pnDevice, int* pnEis, int* pnValid,
                                 KnxAddrType eKind, BOOL bConfirmSupported, int* pnReqConfirm);

    // Parameters. Read form: nBytes (1-4) reply bytes into pnB1 .. pnB4 (each may be null);
    // nAttempts < 0 means 2, 0 sends nothing. Write form: sends nD1 and nD2 as far as nBytes
    // reaches and each is 0 or more, expects them echoed; 2 attempts.
    BOOL KNXConv_QueryParam(int nParam, int nBytes, int* pnB1, int* pnB2, int* pnB3, int* pnB4, int nAttempts);
    BOOL KNXConv_QueryParam(int nParam, int nBytes, int nD1, int nD2);
    // Each gives its value and text, or -1 and "?" ("?.?" for versions) when the query fails.
    BOOL KNXConv_GetFWVers(int* pnValue, CString* pszText, BOOL bOneAttempt = FALSE);
    BOOL KNXConv_GetHWVers(int* pnValue, CString* pszText);
    BOOL KNXConv_GetSerNum(int* pnValue, CString* pszText);
    BOOL KNXConv_GetAddrCount(int* pnValue, CString* pszText);
    BOOL KNXConv_GetPortSpeed(int* pnValue, CString* pszText);
    BOOL KNXConv_GetSpontTransfer(int* pnValue, CString* pszText);
    BOOL KNXConv_GetAddrSorted(int* pnValue, CString* pszText);
    BOOL KNXConv_SetPortSpeed(int nBaud);
    BOOL KNXConv_SetSpontTransfer(BOOL bOn);
    // Older dedicated queries (5 attempts, exact reply command); not used by the dialogs.
    BOOL KNXConv_QueryFWVers(int* pnValue, CString* pszText);
    BOOL KNXConv_QueryHWVers(int* pnValue, CString* pszText);
    BOOL KNXConv_QuerySerNum(int* pnValue, CString* pszText);

    // Bootloader. The switch sends 0x70 and, once it was accepted, asks for the bootloader's
    // version and then its free memory; each output is written only by the query that
    // decodes it. The free memory comes in bytes (the converter counts 128-byte units).
    BOOL KNXConv_SwitchToBootloader(int* pnFreeBytes, CString* pszBootVersion);
    BOOL KNXConv_QuerySwToBootloader(CString* pszText, int* pnValue);
    BOOL KNXConv_QueryFreeMem(int* pnBytes, CString* pszText);

    // Firmware upload (see link/KnxComControlUpload.h for the reports). The caller sets
    // m_bUploadRun first and clears it to stop. The link, pRows and pszErrorText must stay
    // valid and unchanged until the final report; StopUploadFW or the link's destructor ends a
    // running upload and waits for it. A second start while an upload runs is refused; once
    // the worker has posted its final report, a start waits (bounded) for its end instead.
    // nReserved is not used.
    BOOL StartUploadFWThread(CList<CString, CString&>* pRows, CString* pszErrorText, HWND hNotify, int nReserved);
    static UINT UploadFWThreadProc(LPVOID pParam);
    // The upload itself, on the calling thread; reports to m_hNotifyWnd.
    BOOL KNXConv_UploadFW(CList<CString, CString&>* pRows, CString* pszErrorText);
    // One 0x71 frame from a row without its ':' and its own checksum, into a buffer of
    // KNX_MSG_BUF_SIZE bytes (szFrame and pnLength may be null).
    BOOL BuildUploadFWMsg(CString szRow, char* szFrame, int* pnLength);
    // Posts WM_UPLOADFW_MSG to m_hNotifyWnd; FALSE when there is none or it refused.
    BOOL PostUploadMsg(int nKind, int nByte0, int nPercentage, LPARAM lParam, int nByte1);
    // TRUE from StartUploadFWThread until the worker has ended (after its final report).
    BOOL IsUploadFWRunning();
    // Clears m_bUploadRun and waits up to nWaitMs for a running worker to end; TRUE when none
    // runs any more.
    BOOL StopUploadFW(DWORD nWaitMs);
    // The error text that a failed end's report carries, freed here; empty for lParam 0.
    static CString TakeUploadFWErrorText(LPARAM lParam);

    // Service workers, not used by the configurator. SendThread idles until stopped;
    // ListenThread drops and re-opens the TCP connection about every 500 ms until stopped.
    // StopThreads stops both, waiting up to 1500 ms for each.
    BOOL StartThreads();
    BOOL StartListenThread();
    void StopThreads();
    static UINT SendThreadProc(LPVOID pParam);
    static UINT ListenThreadProc(LPVOID pParam);
    void SendThread();
    void ListenThread();

    // Members. The dialogs read several of them directly, and the firmware dialog sets and
    // clears m_bUploadRun to start and stop an upload. The workers' thread objects belong to
    // the link, which deletes them (StopThreads, the next start, the destructor), so that a
    // wait on their handles stays valid. m_nUploadEraseWaitMs is the wait before the reply
    // read in every attempt of an upload's first row (the flash erase); tests and benchmarks
    // may shorten it.
    CString m_szLastError;                            // last failure's text; never cleared by a success
    std::atomic<BOOL> m_bUploadRun;                   // the firmware upload may go on
    std::atomic<BOOL> m_bStopListen;                  // stop request for the ListenThread worker
    std::atomic<BOOL> m_bStopSend;                    // stop request for the SendThread worker
    BOOL m_bParamsChanged;                            // settings edited in the main dialog, not yet written
    BOOL m_bComOpened;                                // the COM port is open and set up
    BOOL m_bNetOpened;                                // the TCP connection is open
    CString m_szComPort;                              // name of the COM port
    WCHAR m_szPresentPorts[KNX_SCAN_PORT_COUNT + 1];  // the port scan, "a"/"n" per COM1..COM10
    HANDLE m_hCom;                                    // INVALID_HANDLE_VALUE when none
    SOCKET m_hSocket;                                 // INVALID_SOCKET when none
    CString m_szHost;                                 // host name or dotted IPv4 address
    int m_nPort;                                      // TCP port; -1 when unset
    BOOL m_bNet;                                      // the transport of every send and read: network or COM
    CWinThread* m_pListenThread;                      // ListenThread worker
    CWinThread* m_pSendThread;                        // SendThread worker
    CWinThread* m_pUploadFWThread;                    // the most recently started upload worker
    int m_nExtraDelay;                                // extra delay in ms for the commands' waits; -2
    CWndTarget* m_pParent;                            // the owner; stored, not used
    HWND m_hNotifyWnd;                                // receives the upload worker's reports
    CList<CString, CString&>* m_pUploadRowList;       // the upload worker's rows
    CString* m_pUploadErrorText;                      // the caller's text for the upload's last error
    CNetBase* m_pNetBase;                             // keeps the socket library started
    int m_nUploadEraseWaitMs;                         // UPLOADFW_ERASE_WAIT_MS

private:
    CWinThread* m_pStraySendThread;       // a SendThread that StopThreads could not wait out
    CWinThread* m_pStrayListenThread;     // a ListenThread that StopThreads could not wait out
    std::atomic<BOOL> m_bUploadReported;  // the upload worker has posted its final report

    // Asks a worker to stop by its flag and waits up to nWaitMs for it, logging how it ended
    // with one of the three texts, and clears *ppThread. The thread object of a worker that
    // ended is deleted; one that still runs moves to *ppStray, so that the link still waits
    // for it before it goes.
    void StopWorker(CWinThread** ppThread, CWinThread** ppStray, std::atomic<BOOL>* pbStop, DWORD nWaitMs,
                    LPCWSTR szEndedLog, LPCWSTR szGoneLog, LPCWSTR szStuckLog);
    // Waits up to nWaitMs for a worker left running by a stop; TRUE (and the object deleted)
    // once none is left.
    BOOL ReapStray(CWinThread** ppStray, DWORD nWaitMs);
    // Starts a worker suspended, keeping its thread object (the link deletes it, so that a wait
    // on its handle stays valid), and resumes it; null when it could not be created.
    CWinThread* BeginWorker(AFX_THREADPROC pfnProc);
    // Stops every worker and waits up to nWaitMs for each (the destructor).
    void StopAllWorkers(DWORD nWaitMs);
    // StopThreads with its wait.
    void StopServiceWorkers(DWORD nWaitMs);

    // One request and its reply: sends the frame (a failure is logged with szSendFailLog, which
    // takes the frame's text, and kept as the last error), waits the reply pause, reads one frame
    // (a failure is kept as the last error and, given szRecvFailLog, logged with the text read,
    // its length and the error code). The caller checks the reply.
    BOOL ExchangeFrame(const char* szRequest, int nRequestLen, LPCWSTR szSendFailLog, LPCWSTR szRecvFailLog,
                       char* szReply, UINT* pnReplyLen);
    // The pauses of the commands, from m_nExtraDelay.
    int ReplyWaitMs() const;
    int AddrWriteReplyWaitMs() const;
    // Network side of ReadMsg: one attempt.
    BOOL ReadMsgFromNetOnce(char* szBuffer, UINT* pnLength, char chEnd, int nTimeoutMs);
    // A quiet reconnect of the link's socket; m_bNetOpened follows the outcome.
    BOOL ReconnectNet();
    // The exchange of the older queries: two reply bytes, five attempts. *pbBadCrc is set when
    // an attempt failed its checksum (the outputs then show the placeholder).
    BOOL QueryOlder(BYTE nCmd, LPCWSTR szRetryLog, LPCWSTR szSendFailLog, int* pnHigh, int* pnLow, BOOL* pbBadCrc);
};
