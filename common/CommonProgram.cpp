/*
 * Keeps the program name in one lock-guarded static and uses it as the caption of the program's
 * message boxes.
 */
#include "common/CommonProgram.h"

#include "platform/MessageBox.h"

#include <mutex>

CString GetProgramName(const CString& szNewName) {
    static std::mutex s_xLock;
    // Starts on the first call. An empty argument only reads the name, while a non-empty one
    // replaces it for all later calls.
    static CString s_szName(u"Tavelin");
    std::lock_guard<std::mutex> xGuard(s_xLock);
    if (!szNewName.IsEmpty()) s_szName = szNewName;
    return s_szName;
}

int ProgramMessageBox(HWND hOwner, LPCWSTR szText, UINT nType) {
    // Read at each call, so a renamed program shows the new caption.
    return MessageBox(hOwner, szText, GetProgramName(CString()), nType);
}

int ProgramMessageBox(LPCWSTR szText, UINT nType) { return ProgramMessageBox(nullptr, szText, nType); }

int CaptionMessageBox(HWND hOwner, LPCWSTR szCaption, LPCWSTR szText, UINT nType) {
    return MessageBox(hOwner, szText, szCaption, nType);
}

int CaptionMessageBox(LPCWSTR szCaption, LPCWSTR szText, UINT nType) {
    return CaptionMessageBox(nullptr, szCaption, szText, nType);
}
