/*
 * Takes texts apart by blanks and separators and toggles end marks and line-feed escapes, each
 * working on its own by-value copy. GetNextWord walks a text field by field through a position the
 * caller keeps between calls. SplitText and CountListItems fall back to "," for an empty
 * separator.
 */
#include "common/CommonFormatWords.h"

// MakeUpper changes the by-value copy in place, and that copy is returned.
CString GetUpperCaseCopy(CString szText) { return szText.MakeUpper(); }

CString GetLowerCaseCopy(CString szText) { return szText.MakeLower(); }

CString GetInitials(CString szText) {
    szText.Trim();
    CString szOut;
    for (int i = 0; i < szText.GetLength(); i++) {
        WCHAR ch = szText[i];
        // A character starts a word when it comes first or follows a blank. "a  b" gives "ab"
        // because blanks themselves are never taken; tabs do not separate words.
        if (ch != u' ' && (i == 0 || szText[i - 1] == u' ')) szOut += ch;
    }
    return szOut;
}

CString GetNextWord(CString szText, int* pnPosition, CString szSeparator) {
    ASSERT(pnPosition != nullptr);
    if (pnPosition == nullptr) return CString();
    // For "a,b" with ",": position 0 gives "a" and position 2, then "b" and -1. Calling again at
    // -1 starts over from the beginning.
    int nStart = *pnPosition > 0 ? *pnPosition : 0;
    int nFound = szText.Find(szSeparator, nStart);
    CString szField = nFound >= 0 ? szText.Mid(nStart, nFound - nStart) : szText.Mid(nStart);
    // Only one character past the separator's start, so the rest of a longer separator
    // begins the next field.
    *pnPosition = nFound >= 0 ? nFound + 1 : -1;
    return szField;
}

void SplitText(CString szText, CString* pszLeft, CString* pszRight, CString szSeparator) {
    if (szSeparator.IsEmpty()) szSeparator = u",";
    int nFound = szText.Find(szSeparator);
    if (pszLeft != nullptr) *pszLeft = nFound >= 0 ? szText.Left(nFound) : szText;
    // As in GetNextWord, the right part starts one character after the separator's start: "a::b"
    // with "::" gives ":b".
    if (pszRight != nullptr) *pszRight = nFound >= 0 ? szText.Mid(nFound + 1) : CString();
}

int CountListItems(CString szText, CString szSeparator) {
    if (szText.IsEmpty()) return 0;
    if (szSeparator.IsEmpty()) szSeparator = u",";
    int nCount = 1;
    for (int nPos = szText.Find(szSeparator); nPos >= 0;
         nPos = szText.Find(szSeparator, nPos + szSeparator.GetLength())) {
        nCount++;
    }
    return nCount;
}

CString MarkText(BOOL bSet, CString szText, WCHAR chMark) {
    if (szText.IsEmpty()) return szText;
    // Only the last character decides, but Remove then deletes every chMark: "a*b*" unmarked gives
    // "ab".
    BOOL bMarked = szText[szText.GetLength() - 1] == chMark;
    if (bMarked && !bSet) {
        szText.Remove(chMark);
    } else if (!bMarked && bSet) {
        szText += chMark;
    }
    return szText;
}

CString EncodeLineBreaks(CString szText, BOOL* pbFound) {
    int nCount = szText.Replace(u"\n", u"//");
    if (pbFound != nullptr) *pbFound = nCount > 0;
    return szText;
}

CString DecodeLineBreaks(CString szText, BOOL* pbFound, BOOL bToBlank) {
    // A "//" that stood in the text before encoding also turns into a line feed here.
    int nCount = szText.Replace(u"//", bToBlank ? u" " : u"\n");
    if (pbFound != nullptr) *pbFound = nCount > 0;
    return szText;
}
