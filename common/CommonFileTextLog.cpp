#include "common/CommonFileTextLog.h"

#include "platform/Path.h"
#include "common/CommonFileText.h"

#include <filesystem>

namespace {

const WCHAR s_szMarker[] = u"<FailSave";
const int s_nMarker = 9;
const WCHAR s_szDaliPrefix[] = u"[DALI]";
// How far a record may reach past its marker before the search gives up.
const int s_nMaxRecord = 64 * 1024;

// The trimmed text between the end of szKey and the start of szEnd, both sought from the
// start; empty when szEnd comes first.
CString ValueBetween(const CString& szText, int nKey, int nKeyLength, int nEnd) {
    int nStart = nKey + nKeyLength;
    if (nEnd < nStart) return CString();
    CString szValue = szText.Mid(nStart, nEnd - nStart);
    szValue.Trim();
    return szValue;
}

BOOL IsSameFile(const CString& szFirst, const CString& szSecond) {
    std::error_code xError;
    return std::filesystem::equivalent(PathToNative(szFirst), PathToNative(szSecond), xError) && !xError;
}

// The copy of one log line, or FALSE when it is not copied.
BOOL MakeCsvLine(CString szLine, BOOL bInfoOnly, CString* pszOut) {
    if (szLine == u"\n" || szLine.Find(s_szDaliPrefix) != 0) return FALSE;
    if (bInfoOnly && szLine.Find(u"-i-") < 0) return FALSE;
    szLine = szLine.Mid(6);
    // The separators go into the line's text only, never over its line end.
    int nText = szLine.GetLength();
    if (nText > 0 && szLine[nText - 1] == u'\n') nText--;
    if (nText > 0 && szLine[nText - 1] == u'\r') nText--;
    for (int nIndex : {18, 24, 29, 38, 46}) {
        if (nIndex < nText) szLine.SetAt(nIndex, u';');
    }
    *pszOut = szLine;
    return TRUE;
}

}  // namespace

BOOL ReadFailSave(CString szPath, CString* pszDateTime, CString* pszFreeMemory) {
    HANDLE hFile = INVALID_HANDLE_VALUE;
    if (!OpenFileForRead(szPath, &hFile)) return FALSE;
    // The blocks are searched joined, so a record that a block boundary cuts is still found:
    // before the marker only what could be its beginning is kept, after it the record.
    CString szKept;
    BOOL bRead = TRUE;
    BOOL bMarker = FALSE;
    for (;;) {
        CString szBlock;
        int nBytes = 0;
        if (!ReadTextFromFile(hFile, &szBlock, &nBytes, FALSE, FALSE, CString())) {
            bRead = FALSE;
            break;
        }
        szKept += szBlock;
        int nMarker = szKept.Find(s_szMarker);
        bMarker = nMarker >= 0;
        if (!bMarker) {
            szKept = szKept.Right(s_nMarker - 1);
        } else {
            szKept = szKept.Mid(nMarker);
            if (szKept.Find(u"B/>") >= 0 || szKept.GetLength() > s_nMaxRecord) break;
        }
        if (nBytes == 0) break;
    }
    CloseFileHandle(&hFile);
    if (!bRead || !bMarker) return FALSE;

    int nDate = szKept.Find(u"DateTime=");
    int nMemory = szKept.Find(u"FreeMemory=");
    int nEnd = szKept.Find(u"B/>");
    if (nDate < 0 || nMemory < 0 || nEnd < 0) return FALSE;
    if (pszDateTime != nullptr) *pszDateTime = ValueBetween(szKept, nDate, 9, nMemory);
    if (pszFreeMemory != nullptr) *pszFreeMemory = ValueBetween(szKept, nMemory, 11, nEnd);
    return TRUE;
}

BOOL ConvertDaliLogToCsv(CString szLogPath, CString szCsvPath, BOOL bInfoOnly) {
    HANDLE hLog = INVALID_HANDLE_VALUE;
    if (!OpenFileForRead(szLogPath, &hLog)) return FALSE;
    // Creating the output empties it: never when it is the log itself.
    if (IsSameFile(szLogPath, szCsvPath)) {
        CloseFileHandle(&hLog);
        return FALSE;
    }
    HANDLE hCsv = INVALID_HANDLE_VALUE;
    if (!OpenFileForWrite(szCsvPath, &hCsv)) {
        CloseFileHandle(&hLog);
        return FALSE;
    }
    BOOL bOk = TRUE;
    CString szPending;
    for (int nBytes = -1; bOk && nBytes != 0;) {
        CString szBlock;
        if (!ReadTextFromFile(hLog, &szBlock, &nBytes, FALSE, FALSE, CString())) {
            bOk = FALSE;
            break;
        }
        // Only the new part can hold the next line feed.
        int nScan = szPending.GetLength();
        szPending += szBlock;
        // Only the end of the file ends a last line without line feed; a long line waits
        // for the rest of it.
        if (nBytes == 0 && !szPending.IsEmpty()) szPending += u'\n';
        for (int nFeed = szPending.Find(u'\n', nScan); nFeed >= 0 && bOk; nFeed = szPending.Find(u'\n')) {
            CString szLine = szPending.Left(nFeed + 1);
            szPending = szPending.Mid(nFeed + 1);
            CString szCsv;
            if (MakeCsvLine(szLine, bInfoOnly, &szCsv)) bOk = WriteTextToFile(hCsv, szCsv, FALSE, FALSE, CString());
        }
    }
    CloseFileHandle(&hCsv);
    CloseFileHandle(&hLog);
    return bOk;
}
