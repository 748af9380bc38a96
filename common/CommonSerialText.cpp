/*
 * Converts serial settings, dollar-escaped byte texts and int arrays to and from text. The parity
 * and stop-bit tables map codes to texts both ways: SerialSettingsToText indexes them and FindCode
 * searches them. GetRange clamps an array range once, so TextToIntArray and IntArrayToText visit
 * the same indices for the same arguments. DecodeDollarEscapes hands out a new[] buffer that the
 * caller must free.
 */
#include "common/CommonSerialText.h"

#include "platform/TextRead.h"
#include "common/CommonHex.h"
#include "common/CommonText.h"

#include <algorithm>

namespace {

// Indexed by parity code 0 to 4, in the order SerialLineSettings::nParity uses.
const LPCWSTR s_aszParity[] = {u"N", u"O", u"E", u"M", u"S"};
const LPCWSTR s_aszStopBits[] = {u"1", u"1.5", u"2"};

// The code of a text in a table; "?" reads as the first code, anything else as -1.
int FindCode(const CString& szText, const LPCWSTR* aszTable, int nTable) {
    // The "?" written for an unknown code reads back as code 0, not as the original code.
    if (szText == u"?") return 0;
    for (int i = 0; i < nTable; i++) {
        if (szText == aszTable[i]) return i;
    }
    return -1;
}

// The indices a range of an array of nCount values covers, as [*pnFrom, *pnTo). The end
// never passes the array, whatever the start.
void GetRange(int nCount, int nStart, int nEnd, int* pnFrom, int* pnTo) {
    // nCount 10, start -3 and end 4 give [0, 4); start 7 with end 4 gives [7, 7), an empty range.
    int nFrom = std::max(nStart, 0);
    int nLimit = std::max(nCount, 0);
    if (nEnd >= 0) nLimit = std::min(nLimit, nEnd);
    *pnFrom = nFrom;
    *pnTo = std::max(nLimit, nFrom);
}

}  // namespace

CString SerialSettingsToText(const SerialLineSettings* pSettings) {
    if (pSettings == nullptr) return CString();
    int nParity = pSettings->nParity;
    int nStop = pSettings->nStopBits;
    CString szOut;
    // Codes out of range print "?" instead of indexing past the tables.
    szOut.Format(u"%i,%i-%s-%s", pSettings->nBaudRate, pSettings->nDataBits,
                 nParity >= 0 && nParity <= 4 ? s_aszParity[nParity] : u"?",
                 nStop >= 0 && nStop <= 2 ? s_aszStopBits[nStop] : u"?");
    return szOut;
}

BOOL TextToSerialSettings(CString szText, SerialLineSettings* pSettings) {
    if (pSettings == nullptr) return FALSE;
    int nComma = szText.Find(u',');
    if (nComma < 0) return FALSE;
    // _wtoi of a non-number is 0, so "x,8-N-1" stores baud 0 and goes on.
    int nBaud = _wtoi(szText.Left(nComma));
    if (nBaud < 0) return FALSE;
    pSettings->nBaudRate = nBaud;

    // "8-E-1": the characters between the fields are not looked at.
    CString szRest = szText.Mid(nComma + 1);
    szRest.MakeUpper();
    // Only one character is read, so data bits are a single digit from 4 to 8; a non-digit reads
    // as 0 and then becomes 8.
    int nDataBits = szRest.IsEmpty() ? 0 : _wtoi(szRest.Left(1));
    if (nDataBits == 0) nDataBits = 8;
    if (nDataBits < 4 || nDataBits > 8) return FALSE;
    pSettings->nDataBits = nDataBits;

    // Fixed positions: in "8-E-1" the parity sits at index 2 and the stop bits run from index 4 to
    // the end, e.g. "1.5"; an empty field matches nothing and fails.
    int nParity = FindCode(szRest.Mid(2, 1), s_aszParity, 5);
    if (nParity < 0) return FALSE;
    pSettings->nParity = nParity;

    int nStop = FindCode(szRest.Mid(4), s_aszStopBits, 3);
    if (nStop < 0) return FALSE;
    pSettings->nStopBits = nStop;
    return TRUE;
}

BOOL DecodeDollarEscapes(CString szText, char** ppOut, int* pnLength) {
    ASSERT(ppOut != nullptr);
    if (ppOut == nullptr) return FALSE;
    CStringA szUtf8 = CStringToUtf8(szText);
    const char* pIn = szUtf8.GetString();
    int nIn = szUtf8.GetLength();
    // The output never grows, so the input's size with its terminator always holds it.
    char* pOut = new char[static_cast<size_t>(nIn) + 1];
    int nOut = 0;
    for (int i = 0; i < nIn;) {
        // "$$" is checked first, so "$$41" gives "$41", not a byte.
        if (pIn[i] == '$' && i + 1 < nIn && pIn[i + 1] == '$') {
            pOut[nOut++] = '$';
            i += 2;
        } else if (pIn[i] == '$' && i + 2 < nIn) {
            pOut[nOut++] = static_cast<char>(HexCharsToByte(pIn[i + 1], pIn[i + 2]));
            i += 3;
        } else {
            pOut[nOut++] = pIn[i++];
        }
    }
    // A "$00" escape puts a zero before this terminator, so only *pnLength gives the true length.
    pOut[nOut] = 0;
    *ppOut = pOut;
    if (pnLength != nullptr) *pnLength = nOut;
    return TRUE;
}

void TextToIntArray(CString szText, int* pnValues, int nCount, int nDefault, int nStart, int nEnd) {
    ASSERT(pnValues != nullptr);
    if (pnValues == nullptr) return;
    int nFrom = 0, nTo = 0;
    GetRange(nCount, nStart, nEnd, &nFrom, &nTo);
    int nPos = 0;  // start of the next item; -1 once the items are used up
    for (int i = nFrom; i < nTo; i++) {
        CString szItem;
        // Once the text runs out, nPos is -1 and each remaining index gets nDefault: "5,,7" into
        // four indices with default 9 gives 5, 9, 7, 9.
        if (nPos >= 0 && nPos <= szText.GetLength()) {
            int nComma = szText.Find(u',', nPos);
            szItem = nComma >= 0 ? szText.Mid(nPos, nComma - nPos) : szText.Mid(nPos);
            nPos = nComma >= 0 ? nComma + 1 : -1;
        }
        // A non-numeric item reads as 0, not as nDefault.
        pnValues[i] = szItem.IsEmpty() ? nDefault : _wtoi(szItem);
    }
}

void IntArrayToText(const int* pnValues, int nCount, CString* pszText, int nStart, int nEnd) {
    ASSERT(pnValues != nullptr && pszText != nullptr);
    if (pnValues == nullptr || pszText == nullptr) return;
    int nFrom = 0, nTo = 0;
    GetRange(nCount, nStart, nEnd, &nFrom, &nTo);
    pszText->Empty();
    for (int i = nFrom; i < nTo; i++) {
        // An empty range leaves the text empty.
        pszText->AppendFormat(i == nFrom ? u"%i" : u",%i", pnValues[i]);
    }
}

BOOL FindValidRun(const int* pnValues, int nEnd, int nStart, int* pnFirst, int* pnCount, BOOL bCut255) {
    int nFirst = -1, nCount = 0, nCutAt = -1;
    ASSERT(pnValues != nullptr);
    for (int i = std::max(nStart, 0); pnValues != nullptr && i < nEnd; i++) {
        int nValue = pnValues[i];
        // A negative value before the run is skipped; once the run has begun, one ends the scan.
        if (nValue < 0) {
            if (nFirst >= 0) break;
            continue;
        }
        if (nFirst < 0) nFirst = i;
        nCount++;
        // nCutAt marks the first 255 of the current trailing stretch, and any other value clears
        // it: 4, 255, 7, 255, 255 gives a cut at 3 and a length of 3.
        if (bCut255) {
            if (nValue != 255) {
                nCutAt = -1;
            } else if (nCutAt < 0) {
                nCutAt = i;
            }
        }
    }
    // A run of only 255s has its cut at its first index, so the length is 0 and the result FALSE.
    if (bCut255 && nCutAt >= 0) nCount = nCutAt - nFirst;
    if (pnFirst != nullptr) *pnFirst = nFirst;
    if (pnCount != nullptr) *pnCount = nCount;
    return nFirst >= 0 && nCount > 0;
}

BOOL GetTextRows(CString szText, int nFirst, int nCount, CStringList* pRows) {
    // A null list or nothing to add counts as success.
    if (pRows == nullptr || nCount <= 0) return TRUE;
    int nRow = 0;
    // Widened so that nFirst + nCount cannot overflow an int.
    long long nLast = static_cast<long long>(nFirst) + nCount;
    // A text that ends in a line feed has no empty row after it, because the loop stops once nPos
    // reaches the length.
    for (int nPos = 0; nPos < szText.GetLength() && nRow < nLast; nRow++) {
        int nFeed = szText.Find(u'\n', nPos);
        int nStop = nFeed >= 0 ? nFeed : szText.GetLength();
        if (nRow >= nFirst) {
            CString szRow = szText.Mid(nPos, nStop - nPos);
            // Only a carriage return right before a line feed is removed; one at the very end of
            // the text stays.
            if (nFeed >= 0 && !szRow.IsEmpty() && szRow[szRow.GetLength() - 1] == u'\r') {
                szRow = szRow.Left(szRow.GetLength() - 1);
            }
            pRows->AddTail(szRow);
        }
        nPos = nStop + 1;
    }
    return TRUE;
}
