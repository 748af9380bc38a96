#pragma once
// The log writer: one global object, g_SysOut, that puts a level-and-time prefix in front
// of every entry, sends the line to the debugger output and, when its file output is on, to
// the log file beside the executable (one file per run, the previous one kept as a backup).
// Any thread may log.

#include "platform/CString.h"
#include "platform/Sync.h"
#include "platform/Time.h"
#include "platform/Types.h"

#include <cstdarg>

// Levels of the entries; each has its own prefix.
enum {
    LOG_NORMAL = 0,
    LOG_WARN = 1,
    LOG_IMPORT = 2,
    LOG_ERR = 3,
    LOG_DALI = 4,
    LOG_FORCE = 5,
};

// Size of the path members, terminator included.
#define SYSOUT_PATH_SIZE 2048

class CSysOut {
public:
    // bStart has no effect: the file output starts only through StartLogging.
    CSysOut(BOOL bRemoveOld, BOOL bTimeStampRename, BOOL bStart);
    virtual ~CSysOut();
    CSysOut(const CSysOut&) = delete;
    CSysOut& operator=(const CSysOut&) = delete;

    BOOL WriteText(LPCWSTR szText, int nLevel);
    // One entry: prefix and text to the debugger output, and to the file as the mode allows.
    // FALSE only when the file was due and could not be opened or written.
    BOOL WriteSysOut(const CString& szText, int nLevel);
    BOOL IsOpen();

    // The prefix of a level at a given time ("[Error][9:05:03] ").
    static CString FormatPrefix(int nLevel, time_t nTime);

    // File side.
    void InitLogFileName();
    void InitLogFileNameOld();
    // Names the log after an executable's full path: its directory, and the first nine
    // characters of its name without extension. FALSE (and the file output disabled) when
    // the path is not absolute or a name does not fit the path members.
    BOOL InitLogFileNameFrom(LPCWSTR szExePath);
    // Forms the log, its backups and the clean-up in another directory (tests, tools).
    BOOL SetLogDir(LPCWSTR szDir);
    // Mode 1: warnings, important entries and errors reach the file; 2: DALI entries;
    // 3: all; 0 or above 3: file output off; negative: the previous mode stays.
    void StartLogging(BOOL bRename, int nMode, CString szTitle);
    BOOL StopLogging(CString szTitle);
    void WriteLogBanner(BOOL bStart, CString szTitle);
    void RenameSysOutFile(BOOL bTimeStamp);
    int RemoveOldSysOutFile();
    BOOL OpenSysOutFile();
    BOOL WriteSysOutBase(LPCWSTR szText);
    BOOL WriteSysOutBase_old(CString szText);
    BOOL CloseSysOutFile();
    int DeleteLogFiles();
    static BOOL LogFileExists(LPCWSTR szPath);
    static BOOL LogFileExists(LPCWSTR szPath, ULONGLONG* pnSize);

    WCHAR m_szAppDir[SYSOUT_PATH_SIZE];
    WCHAR m_szExeName[SYSOUT_PATH_SIZE];
    BOOL m_bRemoveOld;
    BOOL m_bTimeStampRename;
    BOOL m_bEnabled;
    BOOL m_bWarnErrOnly;
    BOOL m_bDaliOnly;
    WCHAR m_szLogPath[SYSOUT_PATH_SIZE];
    BOOL m_bDisabled;
    BOOL m_bFileOpen;
    HANDLE m_hLogFile;
    WCHAR m_szLogDir[SYSOUT_PATH_SIZE];
    WCHAR m_szBaseName[SYSOUT_PATH_SIZE];
    BOOL m_bBannerWritten;
    CTime m_timeStart;
    CCriticalSection* m_pLock;
    // The previous log is still at m_szLogPath because it could not be moved away: the next
    // open appends to it instead of emptying it.
    BOOL m_bKeepPrevious;

private:
    BOOL IsOwnLogName(const CString& szName) const;
};

// The one log writer of the process. Entries written before its construction or after its
// destruction (static objects, threads still running at exit) go to the debugger output only.
extern CSysOut g_SysOut;

// The cores of the logging functions. With a format and arguments the entry is formatted;
// SysOutLogText writes a text as it stands, so that a '%' in it stays a '%'.
BOOL SysOutLogV(int nLevel, BOOL bLine, LPCWSTR szFuncName, LPCWSTR szFormat, va_list args);
BOOL SysOutLogF(int nLevel, BOOL bLine, LPCWSTR szFuncName, LPCWSTR szFormat, ...);
BOOL SysOutLogText(int nLevel, BOOL bLine, LPCWSTR szFuncName, LPCWSTR szText);

// A logging call without arguments writes its text as it stands: such a text may come from
// outside (a converter reply, a file or host name) and must never act as a format. CString
// arguments go in as their text.
template <typename... Args>
BOOL SysOutLog(int nLevel, BOOL bLine, LPCWSTR szFuncName, LPCWSTR szFormat, const Args&... args) {
    if constexpr (sizeof...(Args) == 0)
        return SysOutLogText(nLevel, bLine, szFuncName, szFormat);
    else
        return SysOutLogF(nLevel, bLine, szFuncName, szFormat, FormatArg(args)...);
}

// The logging functions; the "Ln" forms end the entry with a line feed. The result is FALSE
// only when the entry was due for the log file and could not be written there.
template <typename... Args>
BOOL WriteToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_NORMAL, FALSE, u"WriteToLog", szFormat, args...);
}
template <typename... Args>
BOOL WriteLnToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_NORMAL, TRUE, u"WriteLnToLog", szFormat, args...);
}
template <typename... Args>
BOOL WriteWarnToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_WARN, FALSE, u"WriteWarnToLog", szFormat, args...);
}
template <typename... Args>
BOOL WriteLnWarnToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_WARN, TRUE, u"WriteLnWarnToLog", szFormat, args...);
}
template <typename... Args>
BOOL WriteImportToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_IMPORT, FALSE, u"WriteImportToLog", szFormat, args...);
}
template <typename... Args>
BOOL WriteLnImportToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_IMPORT, TRUE, u"WriteLnImportToLog", szFormat, args...);
}
template <typename... Args>
BOOL WriteErrToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_ERR, FALSE, u"WriteErrToLog", szFormat, args...);
}
template <typename... Args>
BOOL WriteLnErrToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_ERR, TRUE, u"WriteLnErrToLog", szFormat, args...);
}
template <typename... Args>
BOOL WriteDaliToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_DALI, FALSE, u"WriteDaliToLog", szFormat, args...);
}
template <typename... Args>
BOOL WriteLnDaliToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_DALI, TRUE, u"WriteLnDaliToLog", szFormat, args...);
}
// Reaches the log file whatever the mode, and also when the file output is off.
template <typename... Args>
BOOL WriteLnForceToLog(LPCWSTR szFormat, const Args&... args) {
    return SysOutLog(LOG_FORCE, TRUE, u"WriteLnForceToLog", szFormat, args...);
}

// The executable's directory and full path (from /proc/self/exe), with appendName added to
// the directory when given. Each buffer, when not null, holds SYSOUT_PATH_SIZE characters.
BOOL GetAppExePath(WCHAR* szDirOut, WCHAR* szPathOut, const WCHAR* szAppendName);
// Command-line argument nIndex made absolute; szOut holds SYSOUT_PATH_SIZE characters.
BOOL GetCmdLineArgPath(int nIndex, WCHAR* szOut);
void SetSysOutRemoveOld(BOOL bValue);
LPCWSTR GetSysOutAppDir();
LPCWSTR GetSysOutExeName();
