// The log writer's file side: where the log lies, starting and stopping the file output,
// the previous run's log, and writing entries as UTF-8.
#include "common/SysOut.h"

#include "platform/CreateFile.h"
#include "platform/Debug.h"
#include "platform/FileFind.h"
#include "platform/FileOps.h"
#include "platform/FileStatus.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/Path.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <exception>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Copies a text into a path member; FALSE (member emptied) when it does not fit.
BOOL CopyToMember(WCHAR* szMember, std::u16string_view sz) {
    // The test leaves room for the terminator: a text of SYSOUT_PATH_SIZE - 1 units still fits,
    // while one of SYSOUT_PATH_SIZE units empties the member, so a caller never gets a cut path.
    if (sz.size() >= SYSOUT_PATH_SIZE) {
        szMember[0] = 0;
        return FALSE;
    }
    // copy writes no terminator, so the next line puts one right after the last copied unit.
    sz.copy(szMember, sz.size());
    szMember[sz.size()] = 0;
    return TRUE;
}

// A directory with a further path element, one separator between them.
std::u16string JoinPath(std::u16string_view szDir, std::u16string_view szName) {
    // Leading separators of szName are dropped, and one is added only when szDir does not already
    // end in one. For example, "/opt/app/" with "/x.log" gives "/opt/app/x.log". An empty szDir
    // leaves szName as it is, so the result stays relative.
    std::u16string sz(szDir);
    while (!szName.empty() && szName.front() == u'/') szName.remove_prefix(1);
    if (!sz.empty() && sz.back() != u'/') sz.push_back(u'/');
    sz.append(szName);
    return sz;
}

// The directory part of a path ("/" for a file in the root).
std::u16string DirectoryOf(std::u16string_view szPath) {
    // A bare name with no '/' gives an empty directory. A slash at position 0 keeps "/". For
    // example, "/usr/bin/tool" gives "/usr/bin" and "/tool" gives "/".
    size_t nSlash = szPath.rfind(u'/');
    if (nSlash == std::u16string_view::npos) return std::u16string();
    return std::u16string(szPath.substr(0, nSlash == 0 ? 1 : nSlash));
}

// The part after the last '/', or the whole text when there is none; a path ending in '/' gives an
// empty name.
std::u16string FileNameOf(std::u16string_view szPath) {
    size_t nSlash = szPath.rfind(u'/');
    return std::u16string(nSlash == std::u16string_view::npos ? szPath : szPath.substr(nSlash + 1));
}

// A file name without its extension; a leading dot does not begin an extension.
std::u16string WithoutExtension(std::u16string_view szName) {
    // Only the last dot counts, so "tool.tar.gz" gives "tool.tar", and ".profile" stays whole.
    size_t nDot = szName.rfind(u'.');
    if (nDot == std::u16string_view::npos || nDot == 0) return std::u16string(szName);
    return std::u16string(szName.substr(0, nDot));
}

// At most nCount UTF-16 units, never ending inside a surrogate pair.
std::u16string FirstUnits(std::u16string_view sz, size_t nCount) {
    // A high surrogate (0xD800 to 0xDBFF) as the last kept unit would lose its partner, so it is
    // dropped and the result can be nCount - 1 units long. For example, nine requested units whose
    // ninth opens a pair give eight.
    if (sz.size() <= nCount) return std::u16string(sz);
    if (nCount > 0 && sz[nCount - 1] >= 0xD800 && sz[nCount - 1] <= 0xDBFF) nCount--;
    return std::u16string(sz.substr(0, nCount));
}

// FALSE when the range runs past the end, or when any unit in it is not an ASCII digit; nCount 0
// is TRUE whenever nPos is within the text.
bool IsDigits(std::u16string_view sz, size_t nPos, size_t nCount) {
    if (sz.size() < nPos + nCount) return false;
    for (size_t i = nPos; i < nPos + nCount; i++) {
        if (sz[i] < u'0' || sz[i] > u'9') return false;
    }
    return true;
}

// getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 4096. The
// last size tried is 2 MiB: after 1 MiB fails, it doubles once more, and the next ERANGE gives up.
// Any other error fails at once.
bool CurrentDirectory(std::u16string& szDir) {
    std::vector<char> aBuffer(4096);
    while (getcwd(aBuffer.data(), aBuffer.size()) == nullptr) {
        if (errno != ERANGE || aBuffer.size() > (1u << 20)) return false;
        aBuffer.resize(aBuffer.size() * 2);
    }
    szDir = PathFromNative(aBuffer.data()).Str();
    return true;
}

}  // namespace

BOOL GetAppExePath(WCHAR* szDirOut, WCHAR* szPathOut, const WCHAR* szAppendName) {
    std::vector<char> aBuffer(4096);
    ssize_t nLength;
    // readlink neither terminates nor reports a cut, so a result that fills the whole buffer
    // counts as possibly cut and the buffer doubles, with the same 2 MiB bound as
    // CurrentDirectory. An error (-1) leaves the loop and is caught below.
    while ((nLength = readlink("/proc/self/exe", aBuffer.data(), aBuffer.size())) >=
           static_cast<ssize_t>(aBuffer.size())) {
        if (aBuffer.size() > (1u << 20)) return FALSE;
        aBuffer.resize(aBuffer.size() * 2);
    }
    if (nLength <= 0) return FALSE;
    std::u16string szPath = PathFromNative(std::string_view(aBuffer.data(), static_cast<size_t>(nLength))).Str();
    // Only an absolute path that fits a member goes on. Every FALSE return comes before any output
    // is written.
    if (szPath.size() >= SYSOUT_PATH_SIZE || szPath.front() != u'/') return FALSE;
    std::u16string szDir = DirectoryOf(szPath);
    if (szAppendName != nullptr) szDir = JoinPath(szDir, szAppendName);
    if (szDir.size() >= SYSOUT_PATH_SIZE) return FALSE;
    // Both lengths were checked above, so neither copy can fail here.
    if (szPathOut != nullptr) CopyToMember(szPathOut, szPath);
    if (szDirOut != nullptr) CopyToMember(szDirOut, szDir);
    return TRUE;
}

// /proc/self/cmdline holds the arguments, each ended by a NUL. Reading nIndex + 1 pieces leaves
// argument nIndex in szArg, and index 0 is the program as it was invoked. Too few arguments give
// FALSE.
BOOL GetCmdLineArgPath(int nIndex, WCHAR* szOut) {
    if (nIndex < 0) return FALSE;
    std::ifstream xFile("/proc/self/cmdline", std::ios::binary);
    std::string szArg;
    for (int i = 0; i <= nIndex; i++) {
        if (!std::getline(xFile, szArg, '\0')) return FALSE;
    }
    std::u16string szPath = PathFromNative(szArg).Str();
    // A relative or empty argument is joined to the working directory, with no "." or ".."
    // resolved. For example, "bin/tool" run in "/home/u" gives "/home/u/bin/tool".
    if (szPath.empty() || szPath.front() != u'/') {
        std::u16string szCwd;
        if (!CurrentDirectory(szCwd)) return FALSE;
        szPath = JoinPath(szCwd, szPath);
    }
    if (szPath.size() >= SYSOUT_PATH_SIZE) return FALSE;
    if (szOut != nullptr) CopyToMember(szOut, szPath);
    return TRUE;
}

// An unknown executable path disables file output at once; otherwise InitLogFileNameFrom decides.
void CSysOut::InitLogFileName() {
    WCHAR szExePath[SYSOUT_PATH_SIZE];
    if (!GetAppExePath(nullptr, szExePath, nullptr)) {
        m_bDisabled = TRUE;
        return;
    }
    InitLogFileNameFrom(szExePath);
}

// The members are set under the lock, so no other locked method sees some of them from the old
// path and some from the new one.
BOOL CSysOut::InitLogFileNameFrom(LPCWSTR szExePath) {
    CSingleLock xLock(m_pLock, TRUE);
    std::u16string_view szPath = szExePath != nullptr ? szExePath : u"";
    std::u16string szName = FileNameOf(szPath);
    std::u16string szDir = DirectoryOf(szPath);
    // Example: "/opt/knx/configurator.bin" gives the name "configurator.bin" and the base
    // "configura" (the first 9 units of "configurator"). Both directory members get "/opt/knx",
    // and the log path becomes "/opt/knx/configura.log".
    std::u16string szBase = FirstUnits(WithoutExtension(szName), 9);
    // A path too long for the members would name the wrong file when cut: no file output then.
    if (szPath.empty() || szPath.front() != u'/' || szBase.empty() || !CopyToMember(m_szAppDir, szDir) ||
        !CopyToMember(m_szLogDir, szDir) || !CopyToMember(m_szExeName, szName) || !CopyToMember(m_szBaseName, szBase) ||
        !CopyToMember(m_szLogPath, JoinPath(szDir, szBase + u".log"))) {
        // The emptied log path is what makes OpenSysOutFile refuse. Members copied before the
        // failing one keep their new values.
        m_szLogPath[0] = 0;
        m_bDisabled = TRUE;
        return FALSE;
    }
    return TRUE;
}

// Older naming: an 8-unit base, a name forced to end in ".exe", and a log path with no directory,
// so it is taken relative to the working directory. m_szLogDir and m_bDisabled are left untouched,
// and a failed exe lookup changes nothing.
void CSysOut::InitLogFileNameOld() {
    CSingleLock xLock(m_pLock, TRUE);
    WCHAR szExePath[SYSOUT_PATH_SIZE];
    if (!GetAppExePath(nullptr, szExePath, nullptr)) return;
    std::u16string szName = WithoutExtension(FileNameOf(szExePath));
    std::u16string szBase = FirstUnits(szName, 8);
    CopyToMember(m_szExeName, szName + u".exe");
    CopyToMember(m_szBaseName, szBase);
    CopyToMember(m_szLogPath, szBase + u".log");
}

// Needs the base name from an earlier init. Both lengths are checked before either member is
// written, so on FALSE the old directory and path stay. The open file itself is not touched here.
BOOL CSysOut::SetLogDir(LPCWSTR szDir) {
    CSingleLock xLock(m_pLock, TRUE);
    if (szDir == nullptr || m_szBaseName[0] == 0) return FALSE;
    std::u16string szPath = JoinPath(szDir, std::u16string(m_szBaseName) + u".log");
    if (WideLength(szDir) >= SYSOUT_PATH_SIZE || szPath.size() >= SYSOUT_PATH_SIZE) return FALSE;
    CopyToMember(m_szLogDir, szDir);
    CopyToMember(m_szLogPath, szPath);
    return TRUE;
}

// The file is closed before the rename, because RenameSysOutFile does nothing while the file is
// open. Clearing m_bBannerWritten means StopLogging writes an end banner only after this run's
// start banner. Mode 1 sets m_bWarnErrOnly, mode 2 sets m_bDaliOnly, and mode 3 clears both. Mode
// 0, or a mode above 3, turns logging off after any rename.
void CSysOut::StartLogging(BOOL bRename, int nMode, CString szTitle) {
    CSingleLock xLock(m_pLock, TRUE);
    if (bRename) {
        if (m_bEnabled) {
            m_bEnabled = FALSE;
            CloseSysOutFile();
        }
        RenameSysOutFile(m_bTimeStampRename);
    }
    m_bBannerWritten = FALSE;
    if (nMode == 0 || nMode > 3) {
        m_bEnabled = FALSE;
        return;
    }
    if (nMode == 1) {
        m_bWarnErrOnly = TRUE;
        m_bDaliOnly = FALSE;
    } else if (nMode == 2) {
        m_bWarnErrOnly = FALSE;
        m_bDaliOnly = TRUE;
    } else if (nMode == 3) {
        m_bWarnErrOnly = FALSE;
        m_bDaliOnly = FALSE;
    }
    m_bEnabled = TRUE;
    WriteLogBanner(TRUE, szTitle);
}

// Returns whether logging was on. It is also FALSE when a handle is still held after
// CloseSysOutFile, which resets the handle only when m_bFileOpen was set.
BOOL CSysOut::StopLogging(CString szTitle) {
    CSingleLock xLock(m_pLock, TRUE);
    BOOL bResult = m_bEnabled;
    m_bEnabled = FALSE;
    if (IsOpen() && m_bBannerWritten) WriteLogBanner(FALSE, szTitle);
    CloseSysOutFile();
    if (m_hLogFile != INVALID_HANDLE_VALUE) bResult = FALSE;
    return bResult;
}

// The start time is taken before the open, so a failed open still keeps the start for a later end
// banner's running time. The '#' flags in the time format drop leading zeros. The end banner adds
// the time since m_timeStart as d:hh:mm:ss.
void CSysOut::WriteLogBanner(BOOL bStart, CString szTitle) {
    CSingleLock xLock(m_pLock, TRUE);
    if (!szTitle.IsEmpty()) WriteSysOut(szTitle, LOG_FORCE);
    if (bStart) m_timeStart = CTime::GetCurrentTime();
    if (!OpenSysOutFile()) return;
    const LPCWSTR szTimeFormat = u"%#d.%#m.%Y v %#H:%M:%S";
    CString szBanner;
    if (bStart) {
        szBanner.Format(u"*** Logovaci soubor programu  \"%s\"; start %s ***\n\n", m_szExeName,
                        m_timeStart.Format(szTimeFormat));
    } else {
        CTime timeEnd = CTime::GetCurrentTime();
        szBanner.Format(u"\n*** Logovaci soubor programu \"%s\"; konec %s (%s) ***\n", m_szExeName,
                        timeEnd.Format(szTimeFormat),
                        (timeEnd - m_timeStart).Format(u"celkovy cas spusteni (d:hh:mm:ss): %D:%H:%M:%S"));
    }
    // The flag marks only a banner that was actually written, so StopLogging adds no end banner
    // for a start that never reached the file.
    if (WriteSysOutBase(szBanner)) m_bBannerWritten = TRUE;
}

// m_bKeepPrevious is reset first and set again only when the old log stays in place, which makes
// the next OpenSysOutFile append instead of truncating. When there is no old log, nothing moves
// and the next open starts a fresh file.
void CSysOut::RenameSysOutFile(BOOL bTimeStamp) {
    CSingleLock xLock(m_pLock, TRUE);
    if (IsOpen()) return;
    m_bKeepPrevious = FALSE;
    if (m_szLogPath[0] == 0 || !LogFileExists(m_szLogPath)) return;
    CString szTarget;
    if (bTimeStamp) {
        CString szStamped;
        // The name is base-yymmdd-hhmmss.log, the form IsOwnLogName accepts. Collisions try -01 up
        // to -99: the name without a suffix and the 99 suffixed names are tried, and when all 100
        // exist the log is kept.
        szStamped.Format(u"%s-%s", m_szBaseName, CTime::GetCurrentTime().Format(u"%y%m%d-%H%M%S"));
        CString szName;
        szName.Format(u"%s.%s", szStamped, u"log");
        szTarget = CString(JoinPath(m_szLogDir, szName.Str()));
        for (int n = 1; LogFileExists(szTarget); n++) {
            if (n > 99) {
                // Every name is taken: the log stays where it is, and the new run appends to it.
                m_bKeepPrevious = TRUE;
                return;
            }
            szName.Format(u"%s-%02i.%s", szStamped, n, u"log");
            szTarget = CString(JoinPath(m_szLogDir, szName.Str()));
        }
    } else {
        CString szName;
        // Without a time stamp there is a single backup, base.bak in the log directory, which is
        // replaced. A failed delete is only traced, and the move below then decides.
        szName.Format(u"%s.%s", m_szBaseName, u"bak");
        szTarget = CString(JoinPath(m_szLogDir, szName.Str()));
        if (LogFileExists(szTarget) && !DeleteFile(szTarget)) {
            TRACE(u"CSysOut::RenameSysOutFile() - chyba pri snaze smazat stary logovaci soubor: %s\n", szTarget);
        }
    }
    // A log that cannot be moved away is kept: the new run appends to it instead of emptying it.
    if (!MoveFile(m_szLogPath, szTarget)) m_bKeepPrevious = TRUE;
}

BOOL CSysOut::IsOwnLogName(const CString& szName) const {
    // base.log, and the time-stamped names base-yymmdd-hhmmss.log and base-yymmdd-hhmmss-nn.log.
    std::u16string_view sz = szName.Str();
    std::u16string_view szBase = m_szBaseName;
    const std::u16string_view szExt = u".log";
    // Example with base "tool": "tool.log", "tool-123456-654321.log" and
    // "tool-123456-654321-07.log" pass, so the middle part is 0, 14 or 17 units long. "toolx.log"
    // and "tool.bak" fail, and every comparison is case-sensitive.
    if (szBase.empty() || sz.size() < szBase.size() + szExt.size()) return FALSE;
    if (sz.substr(0, szBase.size()) != szBase || sz.substr(sz.size() - szExt.size()) != szExt) return FALSE;
    std::u16string_view szMiddle = sz.substr(szBase.size(), sz.size() - szBase.size() - szExt.size());
    if (szMiddle.empty()) return TRUE;
    bool bStamp = szMiddle.size() >= 14 && szMiddle[0] == u'-' && IsDigits(szMiddle, 1, 6) && szMiddle[7] == u'-' &&
                  IsDigits(szMiddle, 8, 6);
    if (!bStamp) return FALSE;
    if (szMiddle.size() == 14) return TRUE;
    return szMiddle.size() == 17 && szMiddle[14] == u'-' && IsDigits(szMiddle, 15, 2);
}

int CSysOut::RemoveOldSysOutFile() {
    CSingleLock xLock(m_pLock, TRUE);
    // Nothing is removed while the file is open. The current base.log is among the names matched,
    // so it is deleted too once it is closed.
    if (IsOpen() || m_szLogDir[0] == 0) return 0;
    CString szPattern;
    szPattern.Format(u"*.%s", u"log");
    WIN32_FIND_DATAW xFound;
    HANDLE hFind = FindFirstFileW(CString(JoinPath(m_szLogDir, szPattern.Str())), &xFound);
    if (hFind == INVALID_HANDLE_VALUE) return 0;
    int nDeleted = 0;
    // In a do-while loop, continue jumps to the FindNextFileW condition, so a skipped name still
    // advances the search.
    do {
        // Only this program's own logs: other programs may keep theirs in the same directory.
        if (!IsOwnLogName(xFound.cFileName)) continue;
        CString szPath(JoinPath(m_szLogDir, xFound.cFileName));
        if (DeleteFile(szPath)) {
            nDeleted++;
        } else {
            // An old log that stays does not hinder this run's log: the file output goes on.
            TRACE(u"CSysOut::RemoveOldSysOutFile() - chyba pri snaze smazat logovaci soubor: %s\n", szPath);
        }
    } while (FindNextFileW(hFind, &xFound));
    // Reached on every path after a successful FindFirstFileW, so the search handle is always
    // closed; the result counts only successful deletes.
    FindClose(hFind);
    return nDeleted;
}

BOOL CSysOut::OpenSysOutFile() {
    CSingleLock xLock(m_pLock, TRUE);
    // While m_bDisabled is set, each open refuses at once. This file sets it on a failed open, a
    // failed close or a failed init.
    if (m_bDisabled || m_szLogPath[0] == 0) return FALSE;
    if (IsOpen()) return TRUE;
    // A previous log that could not be moved away is written on at its end, never emptied.
    HANDLE hFile = CreateFileW(m_szLogPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                               m_bKeepPrevious ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE && m_bKeepPrevious) {
        LONG nHigh = 0;
        // INVALID_SET_FILE_POINTER can also be the low part of a real offset, so it counts as a
        // failure only with a nonzero GetLastError. Passing nHigh lets the seek reach the end of
        // files over 4 GiB.
        if (SetFilePointer(hFile, 0, &nHigh, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
            CloseHandle(hFile);
            hFile = INVALID_HANDLE_VALUE;
        }
    }
    if (hFile == INVALID_HANDLE_VALUE) {
        TRACE(u"CSysOut::OpenSysOutFile() - chyba pri otevirani logovaciho souboru \"%s\" pro zapis!\n", m_szLogPath);
        // After a failed open, file output stays off, because later opens stop at the m_bDisabled
        // check.
        m_bDisabled = TRUE;
        m_bFileOpen = FALSE;
        return FALSE;
    }
    m_hLogFile = hFile;
    m_bDisabled = FALSE;
    m_bFileOpen = TRUE;
    // The flag applies to one open only, so a later reopen without a rename empties the file
    // again.
    m_bKeepPrevious = FALSE;
    return TRUE;
}

BOOL CSysOut::WriteSysOutBase(LPCWSTR szText) {
    ASSERT(szText != nullptr);
    // The check still holds where ASSERT compiles to nothing.
    if (szText == nullptr) return FALSE;
    CSingleLock xLock(m_pLock, TRUE);
    std::string szUtf8;
    try {
        szUtf8 = Utf16ToUtf8(szText);
    } catch (const std::exception&) {
        return FALSE;
    }
    // WriteFile takes a DWORD length, so a text above 4 GiB of UTF-8 is refused rather than cut by
    // the cast.
    if (szUtf8.size() > 0xFFFFFFFFu) return FALSE;
    DWORD nWritten = 0;
    BOOL bWritten = WriteFile(m_hLogFile, szUtf8.data(), static_cast<DWORD>(szUtf8.size()), &nWritten, nullptr);
    // Each entry is flushed before the call returns, whether or not the write succeeded. The
    // result is WriteFile's alone: neither the flush nor a short nWritten affects it.
    FlushFileBuffers(m_hLogFile);
    return bWritten;
}

BOOL CSysOut::WriteSysOutBase_old(CString szText) {
    // The older writer: the same bytes, its result now that of the write.
    return WriteSysOutBase(szText);
}

BOOL CSysOut::CloseSysOutFile() {
    CSingleLock xLock(m_pLock, TRUE);
    // A second close does nothing and reports success. m_bFileOpen is cleared before CloseHandle,
    // so a failed close is not tried again. Such a failure sets m_bDisabled, and later opens
    // refuse.
    if (!m_bFileOpen) return TRUE;
    m_bFileOpen = FALSE;
    BOOL bClosed = CloseHandle(m_hLogFile);
    if (!bClosed) TRACE(u"CSysOut::CloseSysOutFile() - soubor logu se nepodarilo uzavrit!");
    m_bDisabled = !bClosed;
    m_hLogFile = INVALID_HANDLE_VALUE;
    return bClosed;
}

int CSysOut::DeleteLogFiles() {
    CSingleLock xLock(m_pLock, TRUE);
    // The file is closed first so that its delete is not refused.
    CloseSysOutFile();
    int nDeleted = 0;
    if (m_szLogPath[0] == 0) return 0;
    if (DeleteFile(m_szLogPath)) nDeleted++;
    std::u16string szBackup = m_szLogPath;
    size_t nDot = szBackup.rfind(u'.');
    size_t nSlash = szBackup.rfind(u'/');
    // The extension is replaced only when its dot lies after the last '/' and does not start the
    // name. For example, "/var/log/tool.log" gives "/var/log/tool.bak", and "/var/log/.hidden"
    // gives "/var/log/.hidden.bak". The result counts 0 to 2 deletes, and time-stamped logs are
    // not touched.
    if (nDot != std::u16string::npos && (nSlash == std::u16string::npos || nDot > nSlash + 1)) szBackup.erase(nDot);
    szBackup += u".bak";
    if (DeleteFile(szBackup.c_str())) nDeleted++;
    return nDeleted;
}

BOOL CSysOut::LogFileExists(LPCWSTR szPath) { return LogFileExists(szPath, nullptr); }

BOOL CSysOut::LogFileExists(LPCWSTR szPath, ULONGLONG* pnSize) {
    CFileStatus xStatus;
    // A null path is FALSE; *pnSize is written only when the status was read.
    if (szPath == nullptr || !GetFileStatus(szPath, xStatus)) return FALSE;
    if (pnSize != nullptr) *pnSize = xStatus.m_size;
    return TRUE;
}
