/*
 * Reads the handheld communication settings from the registry: the infrared port number and the
 * current dial-up connection's name, and closes the window that shows that connection.
 * GetIrdaComPort tries the "Port" of "Comm\IrDA" first, then follows the "Bind" of "Linkage" to
 * the bound adapter's "Parms" key. Every failed step returns its own code through FailIrda, which
 * also sets the last error. GetConnectionName and CloseConnectionWindowProc both read the name
 * afresh through ReadConnectionName on every call, and all text values go through ReadTextValue.
 */
#include "common/CommonRegistry.h"

#include "platform/LastError.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Characters copied into the caller's 2048-character buffer, leaving the last one for the
// terminator.
const int kConnectionNameMax = 2047;
// Longest "Comm\<bind>\Parms" path GetIrdaComPort will open; a longer one fails with code 250.
const int kBindKeyPathMax = 127;
// Title characters compared; the buffer holds one more for the terminator.
const int kTitleMax = 49;

// Stores the registry status as the thread's last error and returns the step code, so each failure
// in GetIrdaComPort returns in one expression.
BYTE FailIrda(LSTATUS nError, BYTE nCode) {
    SetLastError(static_cast<DWORD>(nError));
    return nCode;
}

// A wide-text value read whole, with a terminator of our own after it: the stored text need
// not end in one.
LSTATUS ReadTextValue(HKEY hKey, LPCWSTR szValueName, std::vector<WCHAR>* pText) {
    DWORD nSize = 0;
    LSTATUS nResult = RegQueryValueEx(hKey, szValueName, nullptr, nullptr, nullptr, &nSize);
    if (nResult != ERROR_SUCCESS) return nResult;
    // An odd byte count drops its last byte: 7 bytes give 3 characters and a 4-character buffer
    // whose last element stays 0.
    size_t nChars = nSize / sizeof(WCHAR);
    pText->assign(nChars + 1, 0);
    // The second query is given the buffer less the added terminator, so the stored data cannot
    // overwrite it; a value that grew between the two queries makes this read fail.
    nSize = static_cast<DWORD>(nChars * sizeof(WCHAR));
    return RegQueryValueEx(hKey, szValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(pText->data()), &nSize);
}

BOOL ReadConnectionName(CString* pszName) {
    HKEY hKey = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, u"ControlPanel\\Comm", 0, 0, &hKey) != ERROR_SUCCESS) return FALSE;
    std::vector<WCHAR> xText;
    LSTATUS nResult = ReadTextValue(hKey, u"Cnct", &xText);
    // Closed before the result is checked, so the key is released on both paths.
    RegCloseKey(hKey);
    if (nResult != ERROR_SUCCESS) return FALSE;
    *pszName = xText.data();
    return TRUE;
}

}  // namespace

BYTE GetIrdaComPort() {
    HKEY hKey = nullptr;
    LSTATUS nResult = RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Comm\\IrDA", 0, 0, &hKey);
    if (nResult != ERROR_SUCCESS) return FailIrda(nResult, 255);
    DWORD nPort = 0;
    DWORD nSize = sizeof(nPort);
    // nSize limits the read to one DWORD; a missing or longer value fails here and falls through
    // to the Linkage path.
    nResult = RegQueryValueEx(hKey, u"Port", nullptr, nullptr, reinterpret_cast<BYTE*>(&nPort), &nSize);
    if (nResult == ERROR_SUCCESS) {
        nResult = RegCloseKey(hKey);
        // Only the low byte is returned: port 3 gives 3, and so does 259.
        return nResult != ERROR_SUCCESS ? FailIrda(nResult, 248) : LOBYTE(nPort);
    }
    nResult = RegCloseKey(hKey);
    if (nResult != ERROR_SUCCESS) return FailIrda(nResult, 254);

    // No port of its own: take the one of the adapter the infrared link is bound to.
    nResult = RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Comm\\IrDA\\Linkage", 0, 0, &hKey);
    if (nResult != ERROR_SUCCESS) return FailIrda(nResult, 253);
    DWORD nBindSize = 0;
    // This size-only query tells a missing "Bind" (252) apart from a failed read (251).
    nResult = RegQueryValueEx(hKey, u"Bind", nullptr, nullptr, nullptr, &nBindSize);
    if (nResult != ERROR_SUCCESS) {
        RegCloseKey(hKey);
        return FailIrda(nResult, 252);
    }
    std::vector<WCHAR> xBind;
    nResult = ReadTextValue(hKey, u"Bind", &xBind);
    RegCloseKey(hKey);
    if (nResult != ERROR_SUCCESS) return FailIrda(nResult, 251);

    CString szParms;
    // %s stops at the first terminator, so a multi-string "A\0B\0" names only adapter A.
    szParms.Format(u"Comm\\%s\\Parms", xBind.data());  // the first string of the list
    // Checked before opening; with no registry status, ERROR_INVALID_PARAMETER becomes the last
    // error.
    if (szParms.GetLength() > kBindKeyPathMax) return FailIrda(ERROR_INVALID_PARAMETER, 250);
    nResult = RegOpenKeyEx(HKEY_LOCAL_MACHINE, szParms, 0, 0, &hKey);
    if (nResult != ERROR_SUCCESS) return FailIrda(nResult, 250);
    nPort = 0;
    nSize = sizeof(nPort);
    nResult = RegQueryValueEx(hKey, u"Port", nullptr, nullptr, reinterpret_cast<BYTE*>(&nPort), &nSize);
    if (nResult != ERROR_SUCCESS) {
        RegCloseKey(hKey);
        return FailIrda(nResult, 249);
    }
    nResult = RegCloseKey(hKey);
    if (nResult != ERROR_SUCCESS) return FailIrda(nResult, 248);
    return LOBYTE(nPort);
}

void GetConnectionName(LPWSTR szBuffer) {
    ASSERT(szBuffer != nullptr);
    if (szBuffer == nullptr) return;
    CString szName;
    if (!ReadConnectionName(&szName)) return;
    // Longer names are cut: a 3000-character name fills indices 0 to 2046 and the terminator goes
    // at 2047.
    int nCopy = szName.GetLength() < kConnectionNameMax ? szName.GetLength() : kConnectionNameMax;
    for (int i = 0; i < nCopy; i++) szBuffer[i] = szName[i];
    szBuffer[nCopy] = 0;
}

BOOL CloseConnectionWindowProc(HWND hWnd, LPARAM /*lParam*/) {
    WCHAR szTitle[kTitleMax + 1] = {0};
    // GetWindowText keeps at most 49 title characters, so a name that appears only later in a long
    // title is not found.
    GetWindowText(hWnd, szTitle, kTitleMax + 1);
    // The whole name is compared: a name cut to fit a small buffer could match the wrong window.
    CString szName;
    // A failed read leaves an empty name, which lets the enumeration go on.
    if (!ReadConnectionName(&szName)) szName.Empty();
    if (szName.IsEmpty() || szName == u"USB Socket Default" || CString(szTitle).Find(szName) < 0) return TRUE;
    // A zero reply to WM_CLOSE is followed by a 200 ms pause; either way the enumeration stops.
    if (SendMessage(hWnd, WM_CLOSE, 0, 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return FALSE;
}
