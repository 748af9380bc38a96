/*
 * Picks one input's value and the page title out of HTML text by successive Find calls, each
 * search starting where the previous match was.
 */
#include "common/CommonHtml.h"

BOOL GetHtmlInputValue(const CString& szHtml, CString szName, CString* pValue, BOOL bAllowNoValue) {
    const int nInput = szHtml.Find(u"<input");
    if (nInput < 0) return FALSE;
    const int nName = szHtml.Find(u'"' + szName + u'"', nInput);
    if (nName < 0) return FALSE;
    const int nValue = szHtml.Find(u"value=\"", nName);
    if (nValue < 0) {
        if (!bAllowNoValue) return FALSE;
        if (pValue != nullptr) pValue->Empty();
        return TRUE;
    }
    // The offset 7 is the length of value=", so for value="ab" the value runs from the 'a' up to
    // the next quote, giving "ab".
    const int nStart = nValue + 7;
    const int nEnd = szHtml.Find(u'"', nStart);
    if (nEnd < 0) return FALSE;
    if (pValue != nullptr) *pValue = szHtml.Mid(nStart, nEnd - nStart);
    return TRUE;
}

BOOL GetHtmlTitle(const CString& szHtml, CString* pTitle) {
    const int nOpen = szHtml.Find(u"<title>");
    if (nOpen < 0) return FALSE;
    const int nClose = szHtml.Find(u"</title>", nOpen);
    if (nClose < 0) return FALSE;
    if (pTitle != nullptr) {
        // The offset 7 is the length of "<title>", which starts the title text just after the tag.
        const int nStart = nOpen + 7;
        *pTitle = szHtml.Mid(nStart, nClose - nStart);
        pTitle->Trim();
    }
    return TRUE;
}
