#include "common/SysOut.h"

#include "platform/Debug.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// g_SysOut's lifetime as the logging functions see it. Both counters are constant-initialised,
// so they hold before any static constructor has run and after every static destructor.
enum { GLOBAL_NOT_YET = 0, GLOBAL_IN_SERVICE = 1, GLOBAL_GONE = 2 };
constinit std::atomic<int> s_nGlobalState{GLOBAL_NOT_YET};
// Logging calls currently inside g_SysOut; its end waits until none is left.
constinit std::atomic<int> s_nGlobalUsers{0};

const char16_t s_szAllocFailure[] = u"() - nepodarilo se alokovat dyn. pamet pro logovaci vypis\n";

}  // namespace

// Constructed by the static initialisation of this file, before the lifetime guard below.
CSysOut g_SysOut(FALSE, FALSE, TRUE);

namespace {

// Defined after g_SysOut, so constructed after it and destroyed before it. Static objects of
// other files and threads still running at exit may log at any moment: once this guard has
// ended, their entries go to the debugger output only, and g_SysOut is destroyed only after
// the calls already inside it have left.
class CSysOutLifetime {
public:
    CSysOutLifetime() { s_nGlobalState.store(GLOBAL_IN_SERVICE); }
    ~CSysOutLifetime() {
        s_nGlobalState.store(GLOBAL_GONE);
        while (s_nGlobalUsers.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};
CSysOutLifetime s_xSysOutLifetime;

// Enters g_SysOut for one call; false when it is not (or no longer) in service.
class CGlobalUse {
public:
    CGlobalUse() {
        s_nGlobalUsers.fetch_add(1);
        m_bInService = s_nGlobalState.load() == GLOBAL_IN_SERVICE;
        // Out of service: leave at once, so that late callers never hold up the end.
        if (!m_bInService) s_nGlobalUsers.fetch_sub(1);
    }
    ~CGlobalUse() {
        if (m_bInService) s_nGlobalUsers.fetch_sub(1);
    }
    CGlobalUse(const CGlobalUse&) = delete;
    CGlobalUse& operator=(const CGlobalUse&) = delete;
    bool InService() const { return m_bInService; }

private:
    bool m_bInService;
};

BOOL WriteToGlobal(const CString& szText, int nLevel, BOOL bForce) {
    CGlobalUse xUse;
    if (!xUse.InService()) {
        OutputDebugString(CSysOut::FormatPrefix(nLevel, GetTimeNow()) + szText);
        return TRUE;
    }
    if (!bForce) return g_SysOut.WriteText(szText, nLevel);
    // The forced entry opens the file output for itself alone: the flags change and return
    // under the writer's lock, so other threads' entries never see them changed.
    CSingleLock xLock(g_SysOut.m_pLock, TRUE);
    BOOL bEnabled = g_SysOut.m_bEnabled, bWarnErrOnly = g_SysOut.m_bWarnErrOnly, bDaliOnly = g_SysOut.m_bDaliOnly;
    g_SysOut.m_bEnabled = TRUE;
    g_SysOut.m_bWarnErrOnly = FALSE;
    g_SysOut.m_bDaliOnly = FALSE;
    BOOL bResult = FALSE;
    try {
        bResult = g_SysOut.WriteText(szText, nLevel);
    } catch (const std::exception&) {
        bResult = FALSE;
    }
    g_SysOut.m_bEnabled = bEnabled;
    g_SysOut.m_bWarnErrOnly = bWarnErrOnly;
    g_SysOut.m_bDaliOnly = bDaliOnly;
    return bResult;
}

// Hands a formatted entry (or, when it could not be made, the fixed failure entry) to g_SysOut.
BOOL DeliverEntry(int nLevel, LPCWSTR szFuncName, const CString* pszEntry) {
    const BOOL bForce = nLevel == LOG_FORCE;
    try {
        if (pszEntry != nullptr) return WriteToGlobal(*pszEntry, nLevel, bForce);
        CString szFailure(szFuncName);
        szFailure += s_szAllocFailure;
        return WriteToGlobal(szFailure, LOG_ERR, bForce);
    } catch (const std::exception&) {
        return FALSE;
    }
}

}  // namespace

BOOL SysOutLogV(int nLevel, BOOL bLine, LPCWSTR szFuncName, LPCWSTR szFormat, va_list args) {
    ASSERT(szFormat != nullptr);
    if (szFormat == nullptr) return FALSE;
    // Formatting happens outside the writer's lock.
    CString szEntry;
    bool bMade = true;
    try {
        FormatAppendVW(szEntry.Str(), szFormat, args);
        if (bLine) szEntry += u'\n';
    } catch (const std::exception&) {
        bMade = false;
    }
    return DeliverEntry(nLevel, szFuncName, bMade ? &szEntry : nullptr);
}

BOOL SysOutLogF(int nLevel, BOOL bLine, LPCWSTR szFuncName, LPCWSTR szFormat, ...) {
    va_list args;
    va_start(args, szFormat);
    BOOL bResult = SysOutLogV(nLevel, bLine, szFuncName, szFormat, args);
    va_end(args);
    return bResult;
}

BOOL SysOutLogText(int nLevel, BOOL bLine, LPCWSTR szFuncName, LPCWSTR szText) {
    ASSERT(szText != nullptr);
    if (szText == nullptr) return FALSE;
    CString szEntry;
    bool bMade = true;
    try {
        szEntry = szText;
        if (bLine) szEntry += u'\n';
    } catch (const std::exception&) {
        bMade = false;
    }
    return DeliverEntry(nLevel, szFuncName, bMade ? &szEntry : nullptr);
}

CSysOut::CSysOut(BOOL bRemoveOld, BOOL bTimeStampRename, BOOL /*bStart*/)
    : m_szAppDir{},
      m_szExeName{},
      m_bRemoveOld(bRemoveOld),
      m_bTimeStampRename(bTimeStampRename),
      m_bEnabled(FALSE),
      m_bWarnErrOnly(FALSE),
      m_bDaliOnly(FALSE),
      m_szLogPath{},
      m_bDisabled(FALSE),
      m_bFileOpen(FALSE),
      m_hLogFile(INVALID_HANDLE_VALUE),
      m_szLogDir{},
      m_szBaseName{},
      m_bBannerWritten(FALSE),
      m_pLock(new CCriticalSection),
      m_bKeepPrevious(FALSE) {
    InitLogFileName();
    if (m_bRemoveOld) RemoveOldSysOutFile();
}

CSysOut::~CSysOut() {
    TRACE(u"Jsem v destruktoru CSysOut::~CSysOut()\n");
    StopLogging(CString());
    delete m_pLock;
    m_pLock = nullptr;
}

CString CSysOut::FormatPrefix(int nLevel, time_t nTime) {
    LPCWSTR szFormat;
    switch (nLevel) {
        case LOG_NORMAL:
            szFormat = u"[%#H:%M:%S] ";
            break;
        case LOG_WARN:
            szFormat = u"[Warning][%#H:%M:%S] ";
            break;
        case LOG_IMPORT:
            szFormat = u"[Important][%#H:%M:%S] ";
            break;
        case LOG_ERR:
            szFormat = u"[Error][%#H:%M:%S] ";
            break;
        case LOG_DALI:
            szFormat = u"[DALI][%d.%m.%y %#H:%M:%S] ";
            break;
        case LOG_FORCE:
            szFormat = u"[Force][%#H:%M:%S] ";
            break;
        default:
            szFormat = u"[Unknown][%#H:%M:%S] ";
            break;
    }
    struct tm xTm = {};
    GetLocalTm(nTime, &xTm);
    return FormatTimeW(szFormat, xTm);
}

BOOL CSysOut::WriteText(LPCWSTR szText, int nLevel) {
    ASSERT(szText != nullptr);
    if (szText == nullptr) return FALSE;
    return WriteSysOut(CString(szText), nLevel);
}

BOOL CSysOut::WriteSysOut(const CString& szText, int nLevel) {
    CSingleLock xLock(m_pLock, TRUE);
    CString szLine = FormatPrefix(nLevel, GetTimeNow());
    szLine += szText;
    OutputDebugString(szLine);
    if (nLevel != LOG_FORCE && !m_bEnabled) return TRUE;
    // The file opens before the mode filter: a filtered entry still creates it.
    if (!OpenSysOutFile()) return FALSE;
    if (nLevel != LOG_FORCE) {
        if (m_bWarnErrOnly && (nLevel < LOG_WARN || nLevel > LOG_ERR)) return TRUE;
        if (m_bDaliOnly && nLevel != LOG_DALI) return TRUE;
    }
    return WriteSysOutBase(szLine);
}

BOOL CSysOut::IsOpen() { return m_hLogFile != INVALID_HANDLE_VALUE && m_bFileOpen == 1; }

void SetSysOutRemoveOld(BOOL bValue) {
    CGlobalUse xUse;
    if (!xUse.InService()) return;
    CSingleLock xLock(g_SysOut.m_pLock, TRUE);
    g_SysOut.m_bRemoveOld = bValue;
}

LPCWSTR GetSysOutAppDir() {
    CGlobalUse xUse;
    return xUse.InService() ? g_SysOut.m_szAppDir : u"";
}

LPCWSTR GetSysOutExeName() {
    CGlobalUse xUse;
    return xUse.InService() ? g_SysOut.m_szExeName : u"";
}
