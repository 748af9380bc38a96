#include "common/CommonHexFile.h"

#include "platform/CodePage.h"
#include "platform/Path.h"
#include "common/CommonFileExists.h"

#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const WCHAR* const s_szEndRow = u":00000001FF";
const int s_nMinRowLength = 11;  // ':' and count, address, type and checksum pairs
// The longest record is ':' and 5 + 255 pairs (521 characters); the rest is room for white
// space after it. A longer line is never collected, so a file without line ends cannot
// fill the memory.
const size_t s_nMaxLineLength = 1024;

// Record types that move the addresses of the data records after them.
const int s_nTypeData = 0x00;
const int s_nTypeExtSegment = 0x02;
const int s_nTypeExtLinear = 0x04;

// The framework's file-exception cause codes, which the open failure reports as its number.
enum {
    FILE_CAUSE_GENERIC = 1,
    FILE_CAUSE_NOT_FOUND = 2,
    FILE_CAUSE_BAD_PATH = 3,
    FILE_CAUSE_TOO_MANY_OPEN = 4,
    FILE_CAUSE_ACCESS_DENIED = 5,
    FILE_CAUSE_SHARING = 11,
};

int FileCauseFromErrno(int nErr) {
    switch (nErr) {
        case ENOENT:
            return FILE_CAUSE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return FILE_CAUSE_BAD_PATH;
        case EMFILE:
        case ENFILE:
            return FILE_CAUSE_TOO_MANY_OPEN;
        case EACCES:
        case EPERM:
        case EISDIR:
            return FILE_CAUSE_ACCESS_DENIED;
        case ETXTBSY:
        case EBUSY:
            return FILE_CAUSE_SHARING;
        default:
            return FILE_CAUSE_GENERIC;
    }
}

BOOL IsRegularFile(const struct stat& xStat) { return S_ISREG(xStat.st_mode) ? TRUE : FALSE; }

// What opening the path gave: a readable regular file, a failed open, or something that
// is no regular file (a directory, a device, a FIFO), which is never read.
enum HexOpen { HEXOPEN_OK, HEXOPEN_FAILED, HEXOPEN_NOT_A_FILE };

// Looks at the path before it is opened, since opening a FIFO waits for a writer and opening
// a device may act on it; the open itself does not wait, and what it opened is checked again
// in case the path was replaced meanwhile.
HexOpen OpenHexFile(const CString& szPath, int* phFile, int* pnCause) {
    std::string szNative = PathToNative(szPath);
    struct stat xStat;
    if (stat(szNative.c_str(), &xStat) == 0 && !IsRegularFile(xStat)) return HEXOPEN_NOT_A_FILE;
    int hFile = open(szNative.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (hFile < 0) {
        *pnCause = FileCauseFromErrno(errno);
        return HEXOPEN_FAILED;
    }
    if (fstat(hFile, &xStat) != 0 || !IsRegularFile(xStat)) {
        close(hFile);
        return HEXOPEN_NOT_A_FILE;
    }
    *phFile = hFile;
    return HEXOPEN_OK;
}

// Not HexWCharToValue / GetHexTextChecksum: those read a character that is not a digit as 0,
// and a row with one must be refused here rather than reach the bootloader.
int HexDigitValue(WCHAR ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
    return -1;
}

// The byte of the pair at nPos (both digits checked beforehand).
int RowByte(const CString& szRow, int nPos) {
    return HexDigitValue(szRow.GetAt(nPos)) * 16 + HexDigitValue(szRow.GetAt(nPos + 1));
}

// Two's-complement checksum of the pairs from position 1: 0 for an intact row.
BYTE RowChecksum(const CString& szRow) {
    int nSum = 0;
    for (int i = 1; i + 1 < szRow.GetLength(); i += 2) nSum += RowByte(szRow, i);
    return static_cast<BYTE>((256 - nSum % 256) % 256);
}

BOOL IsAllHex(const CString& szRow) {
    for (int i = 1; i < szRow.GetLength(); i++) {
        if (HexDigitValue(szRow.GetAt(i)) < 0) return FALSE;
    }
    return TRUE;
}

// The whole line, NUL bytes included (AnsiStringToCString would stop at one and could make
// a damaged row look whole).
CString AnsiToWide(const std::string& szBytes) {
    if (szBytes.empty()) return CString();
    int nLength = static_cast<int>(szBytes.size());
    std::u16string szOut(static_cast<size_t>(nLength), u'\0');
    int nDone = MultiByteToWideChar(CP_ACP, 0, szBytes.data(), nLength, szOut.data(), nLength);
    szOut.resize(static_cast<size_t>(nDone > 0 ? nDone : 0));
    return CString(std::move(szOut));
}

// Reads the file line by line as the text-mode run time does: LF or CR LF ends a line, and
// Ctrl-Z ends the file (older tools write one after the last record).
class CHexLineReader {
public:
    explicit CHexLineReader(int hFile) : m_hFile(hFile) {}

    // 1: a line in szLine; 0: end of file; -1: the read failed. A line longer than
    // s_nMaxLineLength gives its first s_nMaxLineLength + 1 characters with bTooLong set;
    // the rest of it is still unread (SkipLine).
    int ReadLine(CString& szLine, BOOL& bTooLong) {
        std::string szBytes;
        BOOL bAny = FALSE;
        bTooLong = FALSE;
        for (;;) {
            if (m_nPos == m_nFilled) {
                int nFill = Fill();
                if (nFill < 0) return -1;
                if (nFill == 0) break;
            }
            char ch = m_achBuffer[m_nPos++];
            bAny = TRUE;
            if (ch == '\n') {
                if (!szBytes.empty() && szBytes.back() == '\r') szBytes.pop_back();
                szLine = AnsiToWide(szBytes);
                return 1;
            }
            szBytes.push_back(ch);
            if (szBytes.size() > s_nMaxLineLength) {
                bTooLong = TRUE;
                break;
            }
        }
        if (!bAny) return 0;
        szLine = AnsiToWide(szBytes);
        return 1;
    }

    // Passes over the rest of the current line and its end. FALSE when the read failed.
    BOOL SkipLine() {
        for (;;) {
            if (m_nPos == m_nFilled) {
                int nFill = Fill();
                if (nFill < 0) return FALSE;
                if (nFill == 0) return TRUE;
            }
            if (m_achBuffer[m_nPos++] == '\n') return TRUE;
        }
    }

private:
    int Fill() {
        if (m_bEnd) return 0;
        ssize_t nRead;
        do {
            nRead = read(m_hFile, m_achBuffer, sizeof(m_achBuffer));
        } while (nRead < 0 && errno == EINTR);
        if (nRead < 0) return -1;
        size_t nLength = static_cast<size_t>(nRead);
        for (size_t i = 0; i < nLength; i++) {
            if (m_achBuffer[i] == '\x1A') {
                nLength = i;
                m_bEnd = TRUE;
                break;
            }
        }
        if (nRead == 0) m_bEnd = TRUE;
        m_nPos = 0;
        m_nFilled = nLength;
        return nLength > 0 ? 1 : 0;
    }

    int m_hFile;
    char m_achBuffer[4096];
    size_t m_nPos = 0;
    size_t m_nFilled = 0;
    BOOL m_bEnd = FALSE;
};

struct CHexReadState {
    CString szPath;
    CString szError;
    CString szVersion;
    // The size of a file without extended addresses: the highest 16-bit address of any row
    // and that row's count.
    long long nGreatestAddr = -1;
    long long nImageSize = 0;
    // A file with extended addresses: from the 64 KiB block of its lowest data record to the
    // end of its highest, at their real addresses.
    BOOL bExtended = FALSE;
    long long nAddrBase = 0;  // from the last extended segment or linear address record
    long long nDataStart = -1;
    long long nDataEnd = -1;
    int nRow = 1;
    CString szLastRow;

    long long GetImageSize() const {
        if (!bExtended) return nImageSize;
        return nDataStart < 0 ? 0 : nDataEnd - (nDataStart & ~0xFFFFLL);
    }
};

void TakeComment(const CString& szLine, CHexReadState& xState, CList<CString, CString&>* pUnits) {
    CString szText = szLine.Mid(1);
    szText.TrimLeft();
    if (szText.Left(8).CompareNoCase(u"version ") == 0) {
        if (xState.szVersion.IsEmpty()) xState.szVersion = szText.Mid(8);
    } else if (szText.Left(5).CompareNoCase(u"unit ") == 0) {
        CString szUnit = szText.Mid(5);
        szUnit.Trim();
        if (pUnits != nullptr) pUnits->AddTail(szUnit);
    }
}

// A file without extended addresses is sized by the 16-bit address fields of every row,
// whatever its type: from address 0 to the end of the row with the highest address. With
// extended addresses those fields alone mean little (flash at 0x08000000 would need 128 MiB),
// so the image then runs from the start of the 64 KiB block that holds the lowest data record
// to the end of the highest one, at their real addresses. Both rules measure an image from
// the same start, so a file that names its block 0 (":020000040000FA") and one that does not
// measure the same.
void TakeRowSize(const CString& szRow, CHexReadState& xState) {
    int nCount = RowByte(szRow, 1);
    long long nAddr = RowByte(szRow, 3) * 256 + RowByte(szRow, 5);
    if (nAddr > xState.nGreatestAddr) {
        xState.nGreatestAddr = nAddr;
        xState.nImageSize = nAddr + nCount;
    }
    if (RowByte(szRow, 7) != s_nTypeData || nCount == 0) return;
    long long nStart = xState.nAddrBase + nAddr;
    if (xState.nDataStart < 0 || nStart < xState.nDataStart) xState.nDataStart = nStart;
    if (nStart + nCount > xState.nDataEnd) xState.nDataEnd = nStart + nCount;
}

void TakeRowAddressBase(const CString& szRow, CHexReadState& xState) {
    int nType = RowByte(szRow, 7);
    if (nType != s_nTypeExtSegment && nType != s_nTypeExtLinear) return;
    xState.bExtended = TRUE;
    if (RowByte(szRow, 1) != 2) return;
    long long nValue = RowByte(szRow, 9) * 256 + RowByte(szRow, 11);
    xState.nAddrBase = nType == s_nTypeExtSegment ? nValue << 4 : nValue << 16;
}

BOOL IsTrailingSpace(WCHAR ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\v' || ch == u'\f'; }

BOOL TakeDataRow(CString& szRow, CHexReadState& xState, CList<CString, CString&>* pRows) {
    // White space after the record (an editor's blanks, the CR of a mixed line end) is not
    // part of it and is not sent.
    int nLength = szRow.GetLength();
    while (nLength > 0 && IsTrailingSpace(szRow.GetAt(nLength - 1))) nLength--;
    if (nLength < szRow.GetLength()) szRow = szRow.Left(nLength);
    if (nLength < s_nMinRowLength) {
        xState.szError.Format(u"Syntax error in HEX file \"%s\" - too short data (row n.%i)!", xState.szPath,
                              xState.nRow);
        return FALSE;
    }
    // A character that is not a digit, or a count that disagrees with the row's length,
    // would send the bootloader something other than the record its checksum vouches for.
    if (!IsAllHex(szRow) || nLength != s_nMinRowLength + 2 * RowByte(szRow, 1)) {
        xState.szError.Format(u"Syntax error in HEX file \"%s\" - bad row format (row n.%i)!", xState.szPath,
                              xState.nRow);
        return FALSE;
    }
    TakeRowSize(szRow, xState);
    if (RowChecksum(szRow) != 0) {
        xState.szError.Format(u"Syntax error in HEX file \"%s\" - bad crc (row n.%i)!", xState.szPath, xState.nRow);
        return FALSE;
    }
    TakeRowAddressBase(szRow, xState);
    xState.szLastRow = szRow;
    xState.nRow++;
    if (pRows != nullptr) pRows->AddTail(szRow);
    return TRUE;
}

BOOL ReadHexLines(int hFile, CHexReadState& xState, CList<CString, CString&>* pRows, CList<CString, CString&>* pUnits) {
    CHexLineReader xReader(hFile);
    CString szLine;
    for (;;) {
        BOOL bTooLong = FALSE;
        int nGot = xReader.ReadLine(szLine, bTooLong);
        if (nGot == 0) break;
        WCHAR chFirst = nGot > 0 && !szLine.IsEmpty() ? szLine.GetAt(0) : u'\0';
        // No comment is that long; one that is says nothing we could use.
        if (nGot > 0 && bTooLong && chFirst == u';' && !xReader.SkipLine()) nGot = -1;
        if (nGot < 0) {
            xState.szError.Format(u"Cann\u00B4t read HEX file \"%s\" (row n.%i)!", xState.szPath, xState.nRow);
            return FALSE;
        }
        if (chFirst == u';') {
            if (!bTooLong) TakeComment(szLine, xState, pUnits);
        } else if (chFirst == u':' && bTooLong) {
            xState.szError.Format(u"Syntax error in HEX file \"%s\" - too long row (row n.%i)!", xState.szPath,
                                  xState.nRow);
            return FALSE;
        } else if (chFirst == u':') {
            if (!TakeDataRow(szLine, xState, pRows)) return FALSE;
        } else {
            xState.szError.Format(u"Syntax error in HEX file \"%s\" - missing lead ':' (row n.%i)!", xState.szPath,
                                  xState.nRow);
            return FALSE;
        }
    }
    if (xState.szLastRow.Compare(s_szEndRow) != 0) {
        xState.szError.Format(u"Syntax error in HEX file \"%s\" - bad finish row!", xState.szPath);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL ReadHexFile(CString szPath, int* pnImageSize, CList<CString, CString&>* pRows, CString* pszErrorText,
                 CString* pszVersion, CList<CString, CString&>* pUnits) {
    CHexReadState xState;
    xState.szPath = szPath;
    ULONGLONG nFileSize = 0;
    if (!FileExists(szPath, &nFileSize)) {
        xState.szError.Format(u"Cann\u00B4t open HEX file \"%s\" because not exist!", szPath);
        if (pszErrorText != nullptr) *pszErrorText = xState.szError;
        return FALSE;
    }
    int nCause = 0;
    int hFile = -1;
    HexOpen eOpen = OpenHexFile(szPath, &hFile, &nCause);
    if (eOpen == HEXOPEN_FAILED) {
        xState.szError.Format(u"Cann\u00B4t open HEX file \"%s\" for read (error num. %i)!", szPath, nCause);
        if (pszErrorText != nullptr) *pszErrorText = xState.szError;
        return FALSE;
    }
    if (pRows != nullptr) pRows->RemoveAll();
    if (pUnits != nullptr) pUnits->RemoveAll();

    BOOL bValid = FALSE;
    if (eOpen == HEXOPEN_NOT_A_FILE) {
        // A directory, a device or a FIFO: reading it could wait for ever or never end.
        xState.szError.Format(u"Cann\u00B4t read HEX file \"%s\" (row n.%i)!", szPath, xState.nRow);
    } else {
        bValid = ReadHexLines(hFile, xState, pRows, pUnits);
        close(hFile);
    }

    if (!bValid) {
        if (pRows != nullptr) pRows->RemoveAll();
        if (pUnits != nullptr) pUnits->RemoveAll();
    }
    // Linear addresses reach 4 GiB; a size beyond int cannot be real firmware for the converter.
    long long nImageSize = xState.GetImageSize();
    if (pnImageSize != nullptr) *pnImageSize = static_cast<int>(nImageSize < INT_MAX ? nImageSize : INT_MAX);
    if (pszErrorText != nullptr) *pszErrorText = xState.szError;
    if (pszVersion != nullptr) *pszVersion = xState.szVersion;
    return bValid;
}

CString JoinStringList(CList<CString, CString&>* pList, BOOL bFirstOnly) {
    CString szResult;
    if (pList == nullptr) return szResult;
    POSITION pos = pList->GetHeadPosition();
    while (pos != nullptr) {
        const CString& szItem = pList->GetNext(pos);
        if (szResult.IsEmpty()) {
            szResult = szItem;
        } else {
            szResult += u", ";
            szResult += szItem;
        }
        if (bFirstOnly) break;
    }
    return szResult;
}

BOOL StringListContains(CList<CString, CString&>* pList, CString szText) {
    if (pList == nullptr) return FALSE;
    POSITION pos = pList->GetHeadPosition();
    while (pos != nullptr) {
        if (pList->GetNext(pos).CompareNoCase(szText) == 0) return TRUE;
    }
    return FALSE;
}
