/*
 * Reads, writes, deletes and lists values under a registry key given as a root and a subkey path.
 * Reads open the key with KEY_READ only and fail when it is missing, while writes create the key
 * as needed. Each public call checks its pointers, opens the key, makes one registry call and
 * closes the key again, so no handle outlives a call. GetRegistryValueNames opens a key and hands
 * it to ListRegistryKeyValues, which also serves callers that already hold an open key.
 */
#include "common/CommonRegistry.h"

#include <vector>

namespace {

// Reads need only an existing key: opening one to read must not leave empty keys behind.
BOOL OpenToRead(HKEY hRoot, LPCWSTR szSubKey, HKEY* phKey) {
    return RegOpenKeyEx(hRoot, szSubKey, 0, KEY_READ, phKey) == ERROR_SUCCESS;
}

BOOL CreateToWrite(HKEY hRoot, LPCWSTR szSubKey, HKEY* phKey) {
    // RegCreateKeyEx opens the key or creates it, with any missing parents, as a lasting key.
    return RegCreateKeyEx(hRoot, szSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, phKey,
                          nullptr) == ERROR_SUCCESS;
}

BOOL QueryValue(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, BYTE* pData, DWORD* pnSize) {
    HKEY hKey = nullptr;
    if (!OpenToRead(hRoot, szSubKey, &hKey)) return FALSE;
    // pnSize goes both ways: it holds the buffer's size in bytes going in and the bytes stored
    // coming out. The value's type is not read.
    LSTATUS nResult = RegQueryValueEx(hKey, szValueName, nullptr, nullptr, pData, pnSize);
    // Closed before the result is examined, on success and on failure alike.
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS;
}

BOOL SetValue(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, DWORD nType, const BYTE* pData, DWORD nSize) {
    HKEY hKey = nullptr;
    if (!CreateToWrite(hRoot, szSubKey, &hKey)) return FALSE;
    LSTATUS nResult = RegSetValueEx(hKey, szValueName, 0, nType, pData, nSize);
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS;
}

}  // namespace

BOOL ReadRegistryDword(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, DWORD* pnValue) {
    ASSERT(szSubKey != nullptr && szValueName != nullptr && pnValue != nullptr);
    if (szSubKey == nullptr || szValueName == nullptr || pnValue == nullptr) return FALSE;
    // Read through a zeroed copy: a shorter value must not leave the caller's old bytes above it.
    DWORD nValue = 0;
    // A stored value larger than four bytes does not fit, so the query fails and the caller's
    // value stays as it was.
    DWORD nSize = sizeof(nValue);
    if (!QueryValue(hRoot, szSubKey, szValueName, reinterpret_cast<BYTE*>(&nValue), &nSize)) return FALSE;
    *pnValue = nValue;
    return TRUE;
}

BOOL ReadRegistryString(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, LPWSTR szBuffer) {
    ASSERT(szSubKey != nullptr && szValueName != nullptr && szBuffer != nullptr);
    if (szSubKey == nullptr || szValueName == nullptr || szBuffer == nullptr) return FALSE;
    // szBuffer must hold REGISTRY_READ_BYTES bytes, because the query is told it may write that
    // many.
    DWORD nSize = REGISTRY_READ_BYTES;
    if (!QueryValue(hRoot, szSubKey, szValueName, reinterpret_cast<BYTE*>(szBuffer), &nSize)) return FALSE;
    // nSize is now the stored length in bytes, so halving it indexes just past the characters
    // read. Example: "ab" stored without a terminator is 4 bytes and gets a zero at index 2.
    szBuffer[nSize / sizeof(WCHAR)] = 0;
    return TRUE;
}

BOOL ReadRegistryBinary(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, BYTE* pBuffer, DWORD* pnSize) {
    ASSERT(szSubKey != nullptr && szValueName != nullptr && pBuffer != nullptr);
    if (szSubKey == nullptr || szValueName == nullptr || pBuffer == nullptr) return FALSE;
    DWORD nSize = REGISTRY_READ_BYTES;
    if (!QueryValue(hRoot, szSubKey, szValueName, pBuffer, &nSize)) return FALSE;
    // The caller gets the number of bytes actually stored, not the buffer size.
    if (pnSize != nullptr) *pnSize = nSize;
    return TRUE;
}

BOOL WriteRegistryDword(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, DWORD nValue) {
    ASSERT(szSubKey != nullptr && szValueName != nullptr);
    if (szSubKey == nullptr || szValueName == nullptr) return FALSE;
    // Always four bytes, in the machine's own byte order.
    return SetValue(hRoot, szSubKey, szValueName, REG_DWORD, reinterpret_cast<const BYTE*>(&nValue), sizeof(nValue));
}

BOOL WriteRegistryMultiString(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, LPCWSTR szText) {
    ASSERT(szSubKey != nullptr && szValueName != nullptr && szText != nullptr);
    if (szSubKey == nullptr || szValueName == nullptr || szText == nullptr) return FALSE;
    size_t nLength = WideLength(szText);
    // Longer texts are refused before anything is written.
    if (nLength > REGISTRY_MULTI_SZ_MAX) return FALSE;
    // The one string, its terminator and the list's closing zero.
    std::vector<WCHAR> xList(szText, szText + nLength);
    xList.push_back(0);
    xList.push_back(0);
    // Example: "abc" is stored as a, b, c, 0, 0, which is ten bytes.
    return SetValue(hRoot, szSubKey, szValueName, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(xList.data()),
                    static_cast<DWORD>(xList.size() * sizeof(WCHAR)));
}

BOOL WriteRegistryBinary(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, const BYTE* pData, DWORD nSize) {
    ASSERT(szSubKey != nullptr && szValueName != nullptr && pData != nullptr);
    if (szSubKey == nullptr || szValueName == nullptr || pData == nullptr) return FALSE;
    return SetValue(hRoot, szSubKey, szValueName, REG_BINARY, pData, nSize);
}

BOOL DeleteRegistryValue(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName) {
    ASSERT(szSubKey != nullptr && szValueName != nullptr);
    if (szSubKey == nullptr || szValueName == nullptr) return FALSE;
    HKEY hKey = nullptr;
    // Opened without being created, so a delete under a missing key fails and leaves nothing
    // behind.
    if (RegOpenKeyEx(hRoot, szSubKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return FALSE;
    LSTATUS nResult = RegDeleteValue(hKey, szValueName);
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS;
}

void GetRegistryValueNames(HKEY hRoot, LPCWSTR szSubKey, int* pnCount, CList<CString, CString&>* pNames) {
    if (szSubKey == nullptr || pnCount == nullptr || pNames == nullptr) return;
    *pnCount = 0;
    // Cleared first, so a key that cannot be opened leaves a count of 0 and an empty list.
    pNames->RemoveAll();
    HKEY hKey = nullptr;
    if (!OpenToRead(hRoot, szSubKey, &hKey)) return;
    ListRegistryKeyValues(hKey, pnCount, pNames);
    RegCloseKey(hKey);
}

BOOL ListRegistryKeyValues(HKEY hKey, int* pnCount, CList<CString, CString&>* pNames) {
    if (pnCount == nullptr || pNames == nullptr) return FALSE;
    DWORD nValues = 0;
    if (RegQueryInfoKey(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nValues, nullptr, nullptr, nullptr,
                        nullptr) != ERROR_SUCCESS) {
        return FALSE;
    }
    // An empty key returns TRUE and leaves pnCount and the list as the caller had them. Otherwise
    // the count is the key's number of values.
    if (nValues == 0) return TRUE;
    *pnCount = static_cast<int>(nValues);
    // Room for the longest value name and its terminator.
    std::vector<WCHAR> xName(REG_MAX_VALUE_NAME + 1);
    for (DWORD nIndex = 0; nIndex < nValues; nIndex++) {
        DWORD nLength = static_cast<DWORD>(xName.size());  // in and out: set again for every value
        if (RegEnumValue(hKey, nIndex, xName.data(), &nLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            // A value that cannot be read is skipped, so the count can be larger than the number
            // of names added.
            continue;
        }
        CString szName;
        // Copied through Format, so the name ends at its terminator.
        szName.Format(u"%s", xName.data());
        pNames->AddTail(szName);
    }
    return TRUE;
}
