#include "common/CommonFileText.h"

#include "platform/CreateFile.h"
#include "platform/Debug.h"
#include "platform/FileSave.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"
#include "common/CommonText.h"

namespace {

void ShowFileError(LPCWSTR szWithName, LPCWSTR szWithoutName, const CString& szFileName) {
    CString szText;
    if (szFileName.IsEmpty()) {
        szText = szWithoutName;
    } else {
        szText.Format(szWithName, szFileName);
    }
    AfxMessageBox(szText, MB_OK | MB_ICONERROR);
}

// Only a regular file is opened: a FIFO would hold the calling thread until its other end
// came, and a device or a folder holds no text file.
HANDLE CreateForWrite(const CString& szPath) {
    return CreateRegularFileW(szPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
}

// The text's UTF-8 bytes in one write.
BOOL WriteUtf8(HANDLE hFile, const CString& szText, DWORD* pnWritten) {
    CStringA szUtf8 = CStringToUtf8(szText);
    return WriteFile(hFile, szUtf8.GetString(), static_cast<DWORD>(szUtf8.GetLength()), pnWritten, nullptr);
}

// How many bytes at the end of a block begin a UTF-8 sequence that the block does not finish.
int IncompleteUtf8Tail(const BYTE* pBytes, int nBytes) {
    int i = nBytes - 1;
    while (i >= 0 && nBytes - 1 - i < 3 && (pBytes[i] & 0xC0) == 0x80) i--;
    if (i < 0) return 0;
    BYTE nLead = pBytes[i];
    int nNeed = nLead >= 0xC2 && nLead <= 0xDF
                    ? 2
                    : (nLead >= 0xE0 && nLead <= 0xEF ? 3 : (nLead >= 0xF0 && nLead <= 0xF4 ? 4 : 1));
    return nBytes - i < nNeed ? nBytes - i : 0;
}

}  // namespace

BOOL OpenFileForWrite(CString szPath, HANDLE* phFile) {
    HANDLE hFile = CreateForWrite(szPath);
    if (phFile != nullptr) *phFile = hFile;
    if (hFile == INVALID_HANDLE_VALUE) {
        TRACE(u"OpenFileForWrite() - chyba pri otevirani souboru \"%s\" pro zapis!\n", szPath);
        return FALSE;
    }
    return TRUE;
}

BOOL OpenFileForRead(CString szPath, HANDLE* phFile) {
    HANDLE hFile = CreateRegularFileW(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (phFile != nullptr) *phFile = hFile;
    if (hFile == INVALID_HANDLE_VALUE) {
        TRACE(u"OpenFileForRead() - chyba pri otevirani souboru \"%s\" pro cteni!\n", szPath);
        return FALSE;
    }
    return TRUE;
}

void CloseFileHandle(HANDLE* phFile) {
    ASSERT(phFile != nullptr);
    if (phFile == nullptr) return;
    if (*phFile != INVALID_HANDLE_VALUE) CloseHandle(*phFile);
    *phFile = INVALID_HANDLE_VALUE;
}

BOOL WriteTextToFile(HANDLE hFile, CString szText, BOOL bFlush, BOOL bShowError, CString szFileName) {
    DWORD nWritten = 0;
    BOOL bOk = WriteUtf8(hFile, szText, &nWritten);
    if (bOk && bFlush) bOk = FlushFileBuffers(hFile);
    if (!bOk && bShowError) {
        ShowFileError(u"Error writting to file \"%s\"!", u"Error writting to file!", szFileName);
    }
    return bOk;
}

BOOL ReadTextFromFile(HANDLE hFile, CString* pszText, int* pnBytes, BOOL bCutLineFeed, BOOL bShowError,
                      CString szFileName) {
    BYTE aBuffer[FILE_TEXT_BLOCK + 1];
    DWORD nRead = 0;
    if (!ReadFile(hFile, aBuffer, FILE_TEXT_BLOCK, &nRead, nullptr)) {
        int nError = static_cast<int>(GetLastError());
        if (bShowError) {
            CString szText;
            if (szFileName.IsEmpty()) {
                szText.Format(u"Error reading from file (n.%i)!", nError);
            } else {
                szText.Format(u"Error reading from file \"%s\" (n.%i)!", szFileName, nError);
            }
            AfxMessageBox(szText, MB_OK | MB_ICONERROR);
        } else {
            TRACE(u"Error reading from file (n.%i)!", nError);
        }
        return FALSE;
    }
    int nBytes = static_cast<int>(nRead);
    // A full block may end inside a character: leave its first bytes for the next read
    // rather than decode both halves into replacement characters.
    int nTail = nBytes == FILE_TEXT_BLOCK ? IncompleteUtf8Tail(aBuffer, nBytes) : 0;
    if (nTail > 0) {
        // With the high part, so that the step back works past 4 GiB too.
        LONG nHigh = -1;
        if (SetFilePointer(hFile, -nTail, &nHigh, FILE_CURRENT) != INVALID_SET_FILE_POINTER ||
            GetLastError() == ERROR_SUCCESS) {
            nBytes -= nTail;
        }
    }
    aBuffer[nBytes] = 0;
    if (bCutLineFeed && nBytes > 0 && aBuffer[nBytes - 1] == '\n') aBuffer[nBytes - 1] = 0;
    if (pszText != nullptr) *pszText = Utf8ToCString(CStringA(reinterpret_cast<const char*>(aBuffer)));
    if (pnBytes != nullptr) *pnBytes = nBytes;
    return TRUE;
}

BOOL SaveTextFile(CString szPath, CString szText, BOOL bShowError, int* pnBytes) {
    if (szPath.IsEmpty()) return FALSE;
    // The whole text reaches the file in one commit, so a failed save (a full disk, say)
    // leaves the old file as it was instead of emptied.
    HANDLE hFile = BeginFileSave(szPath);
    if (hFile == INVALID_HANDLE_VALUE) {
        if (bShowError) ShowFileError(u"Error opening file \"%s\" for write!", u"", szPath);
        return FALSE;
    }
    DWORD nWritten = 0;
    if (!WriteUtf8(hFile, szText, &nWritten)) {
        if (bShowError) ShowFileError(u"Error writting to file \"%s\"!", u"", szPath);
        CloseHandle(hFile);
        return FALSE;
    }
    if (!CommitFileSave(hFile, nullptr)) {
        if (bShowError) ShowFileError(u"Error writting to file \"%s\"!", u"", szPath);
        return FALSE;
    }
    if (pnBytes != nullptr) *pnBytes = static_cast<int>(nWritten);
    return TRUE;
}
