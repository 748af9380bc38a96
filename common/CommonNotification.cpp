/*
 * Looks texts up in the program's string table through LoadStringResource, with a fallback message
 * for a missing one or a name cut from the text.
 */
#include "common/CommonNotification.h"

#include "platform/StringTable.h"

CString GetNotificationText(UINT nId) {
    CString szText;
    if (!LoadStringResource(nId, &szText)) szText.Format(u"Notif. ID=%i not found!", nId);
    return szText;
}

CString GetNotificationName(int nId) {
    CString szText;
    if (!LoadStringResource(static_cast<UINT>(nId), &szText)) return CString();
    int nStart = szText.ReverseFind(u'\\') + 1;
    int nEnd = szText.Find(u'_');
    if (nEnd < 0) nEnd = szText.GetLength();
    if (nEnd < nStart) return CString();
    // Example: "a\b\Tone_x" gives "Tone"; without a backslash the part starts at index 0.
    return szText.Mid(nStart, nEnd - nStart);
}
