#pragma once
// Texts taken apart and marked: case copies, initials, separated fields and lists, and the
// "//" escape for line feeds. Texts come by value; optional out-parameters may be null.

#include "platform/CString.h"
#include "platform/Types.h"

CString GetUpperCaseCopy(CString szText);
CString GetLowerCaseCopy(CString szText);
// The first character of every blank-separated word of the trimmed text ("Input New
// Address" gives "INA").
CString GetInitials(CString szText);

// The field that starts at *pnPosition and ends before the next separator. *pnPosition
// then stands one character past the separator's start, or at -1 after the last field; a
// position of 0 or less starts from the beginning. Start at 0 and stop once it is -1.
CString GetNextWord(CString szText, int* pnPosition, CString szSeparator);
// The text before the first separator into *pszLeft, and from one character after the
// separator's first character into *pszRight; without separator the whole text and an
// empty one. An empty separator is ",".
void SplitText(CString szText, CString* pszLeft, CString* pszRight, CString szSeparator);
// 0 for an empty text, else the non-overlapping separators plus 1 (an empty separator is ",").
int CountListItems(CString szText, CString szSeparator);

// The text with chMark at its end (bSet) or without any chMark when it ended with one
// (!bSet); otherwise, and for an empty text, unchanged. MarkWindowText applies it to a window.
CString MarkText(BOOL bSet, CString szText, WCHAR chMark);

// Every line feed as "//"; *pbFound tells whether there was one.
CString EncodeLineBreaks(CString szText, BOOL* pbFound);
// Every "//" as a line feed, or a blank with bToBlank; *pbFound tells whether there was one.
CString DecodeLineBreaks(CString szText, BOOL* pbFound, BOOL bToBlank);
