/*
 * Shows message boxes through one handler, which can be replaced from any thread under a shared
 * lock. MessageBox checks the style, fills a request and passes it to the installed handler or to
 * the default one. The button helpers turn a style into ordered ids, a default id and captions,
 * and the default handler uses them to write one line to standard error. The same lock guards the
 * application name, which falls back to the executable's name.
 */
#include "platform/MessageBox.h"

#include "platform/Path.h"
#include "platform/Utf8.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex s_xLock;
MessageBoxHandler s_fnHandler;
CString s_szAppName;
bool s_bAppNameSet = false;

// For example, "/usr/bin/tool.bin" gives "tool". A failed readlink gives an empty name.
CString ExecutableBaseName() {
    char szBuf[4096];
    // readlink does not add a terminator, so one byte is left free for the one written below.
    const ssize_t nLen = readlink("/proc/self/exe", szBuf, sizeof(szBuf) - 1);
    if (nLen <= 0) return CString();
    szBuf[nLen] = 0;
    std::u16string szName(PathFindFileNameW(PathFromNative(szBuf).GetString()));
    szName.resize(static_cast<size_t>(PathFindExtensionW(szName.c_str()) - szName.c_str()));
    return CString(std::move(szName));
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler fnHandler) {
    std::lock_guard<std::mutex> xGuard(s_xLock);
    MessageBoxHandler fnOld = std::move(s_fnHandler);
    s_fnHandler = std::move(fnHandler);
    return fnOld;
}

int GetMessageBoxButtons(UINT nType, int* pIds) {
    // Rows are indexed by the MB_TYPEMASK value, and a 0 ends a row. At most three buttons plus
    // Help fit the four-entry arrays that callers pass.
    static const int s_anButtons[7][4] = {
        {IDOK},        {IDOK, IDCANCEL},    {IDABORT, IDRETRY, IDIGNORE},       {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO}, {IDRETRY, IDCANCEL}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
    };
    const UINT nSet = nType & MB_TYPEMASK;
    if (nSet >= 7) return 0;
    int nCount = 0;
    for (int nId : s_anButtons[nSet]) {
        if (nId == 0) break;
        if (pIds != nullptr) pIds[nCount] = nId;
        ++nCount;
    }
    if ((nType & MB_HELP) != 0) {
        if (pIds != nullptr) pIds[nCount] = IDHELP;
        ++nCount;
    }
    return nCount;
}

int GetMessageBoxDefaultId(UINT nType) {
    int anIds[4] = {};
    const int nCount = GetMessageBoxButtons(nType, anIds);
    if (nCount == 0) return 0;
    // For example, MB_YESNOCANCEL | MB_DEFBUTTON3 gives index 2, which is IDCANCEL. MB_OK |
    // MB_DEFBUTTON2 gives index 1, which is past the single button, so IDOK is returned.
    const int nDefault = static_cast<int>((nType & MB_DEFMASK) >> 8);
    // Help does not close a box, so it cannot be the answer.
    if (nDefault < nCount && anIds[nDefault] != IDHELP) return anIds[nDefault];
    return anIds[0];
}

LPCWSTR GetMessageBoxButtonText(int nId) {
    switch (nId) {
        case IDOK:
            return u"OK";
        case IDCANCEL:
            return u"Cancel";
        case IDABORT:
            return u"Abort";
        case IDRETRY:
            return u"Retry";
        case IDIGNORE:
            return u"Ignore";
        case IDYES:
            return u"Yes";
        case IDNO:
            return u"No";
        case IDCLOSE:
            return u"Close";
        case IDHELP:
            return u"Help";
        case IDTRYAGAIN:
            return u"Try Again";
        case IDCONTINUE:
            return u"Continue";
        default:
            return u"";
    }
}

int DefaultMessageBoxHandler(const CMessageBoxRequest& xRequest) {
    const int nAnswer = GetMessageBoxDefaultId(xRequest.nType);
    int anIds[4] = {};
    const int nCount = GetMessageBoxButtons(xRequest.nType, anIds);
    CString szButtons;
    for (int i = 0; i < nCount; ++i) {
        if (i > 0) szButtons += u", ";
        szButtons += GetMessageBoxButtonText(anIds[i]);
    }
    CString szEntry;
    // For example, "[Save] Replace it? (Yes, No) -> Yes" is written for MB_YESNO with caption
    // "Save".
    szEntry.Format(u"[%s] %s (%s) -> %s\n", xRequest.szCaption, xRequest.szText, szButtons,
                   GetMessageBoxButtonText(nAnswer));
    const std::string szUtf8 = Utf16ToUtf8(szEntry.Str());
    fwrite(szUtf8.data(), 1, szUtf8.size(), stderr);
    fflush(stderr);
    return nAnswer;
}

int MessageBox(HWND hOwner, LPCWSTR szText, LPCWSTR szCaption, UINT nType) {
    // An unknown button set is refused before any handler sees the request.
    if (GetMessageBoxButtons(nType, nullptr) == 0) return 0;
    CMessageBoxRequest xRequest;
    xRequest.hOwner = hOwner;
    xRequest.szCaption = szCaption != nullptr ? szCaption : u"Error";
    xRequest.szText = szText != nullptr ? szText : u"";
    xRequest.nType = nType;
    MessageBoxHandler fnHandler;
    {
        std::lock_guard<std::mutex> xGuard(s_xLock);
        fnHandler = s_fnHandler;
    }
    // Called outside the lock: a handler may show a box itself or change the handler.
    return fnHandler ? fnHandler(xRequest) : DefaultMessageBoxHandler(xRequest);
}

void AfxSetAppName(LPCWSTR szName) {
    std::lock_guard<std::mutex> xGuard(s_xLock);
    s_szAppName = szName != nullptr ? szName : u"";
    s_bAppNameSet = true;
}

CString AfxGetAppName() {
    {
        std::lock_guard<std::mutex> xGuard(s_xLock);
        // Without a name set, the executable's name is read each time, outside the lock.
        if (s_bAppNameSet) return s_szAppName;
    }
    return ExecutableBaseName();
}

int AfxMessageBox(LPCWSTR szText, UINT nType, UINT /*nIDHelp*/) {
    return MessageBox(nullptr, szText, AfxGetAppName(), nType);
}
