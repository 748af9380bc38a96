/*
 * Implements the registry functions over a directory tree. Each open key is a heap-allocated
 * HKEY__ holding its store-relative path and its access; the handle is that object's address and
 * counts only while it is in g_xLiveKeys. Every call first copies the key out under g_xKeysMutex,
 * extends the path by the encoded sub-key names and maps it to a directory below RegStoreBaseDir.
 * Reads load the key's whole value list; changes go through ChangeKeyValues, which rereads, edits
 * and rewrites the list. The three predefined roots are never in the table, and their directories
 * are made on the first write. The application's key name is kept apart, behind its own mutex.
 */
#include "platform/Registry.h"

#include "platform/RegistryStore.h"
#include "platform/Path.h"

#include <cstring>
#include <mutex>
#include <set>

#include <dirent.h>
#include <sys/stat.h>

// An open key: where it lives in the store and what it was opened for. The handle is the
// address of this object, entered in a table so that a closed or made-up handle is refused.
struct HKEY__ {
    // For example "HKEY_CURRENT_USER", followed by "/" and one encoded name for each sub-key.
    std::string szPath;  // relative to the store: the root's name, then the encoded key names
    // TRUE only for a predefined root itself. AppendSubKey clears it as soon as a part is added,
    // so an empty or null sub-key keeps it.
    BOOL bRoot = FALSE;
    // Checked only when values are changed.
    REGSAM nAccess = 0;
};

namespace {

std::mutex g_xKeysMutex;
// NewHandle inserts each handle it makes, and RegCloseKey erases it before deleting the object.
std::set<HKEY> g_xLiveKeys;

std::mutex g_xAppKeyMutex;
CString g_szAppRegistryKey;

const char* RootName(HKEY hKey) {
    if (hKey == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (hKey == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (hKey == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    return nullptr;
}

// A copy of what a handle stands for, so a key closed by another thread meanwhile is not followed.
LSTATUS ResolveKey(HKEY hKey, HKEY__* pKey) {
    // The roots are recognised by value, never looked up, and get full access.
    if (const char* szRoot = RootName(hKey)) {
        pKey->szPath = szRoot;
        pKey->bRoot = TRUE;
        pKey->nAccess = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> xLock(g_xKeysMutex);
    if (hKey == nullptr || g_xLiveKeys.count(hKey) == 0) return ERROR_INVALID_HANDLE;
    *pKey = *hKey;
    return ERROR_SUCCESS;
}

// Extends a key's path by a backslash-separated sub-key path (null or empty: the key itself).
LSTATUS AppendSubKey(LPCWSTR szSubKey, HKEY__* pKey) {
    if (szSubKey == nullptr) return ERROR_SUCCESS;
    std::u16string_view szRest(szSubKey);
    // For example, "Software\App" under HKEY_CURRENT_USER gives "HKEY_CURRENT_USER/" plus the
    // encoded "Software", "/" and the encoded "App".
    while (!szRest.empty()) {
        size_t nEnd = szRest.find(u'\\');
        std::u16string_view szPart = szRest.substr(0, nEnd);
        szRest = nEnd == std::u16string_view::npos ? std::u16string_view() : szRest.substr(nEnd + 1);
        if (szPart.empty()) return ERROR_BADKEY;  // a leading or doubled '\' (a trailing one ends the loop)
        // The length is checked in UTF-16 units, before encoding.
        if (szPart.size() > REG_MAX_KEY_NAME) return ERROR_INVALID_PARAMETER;
        pKey->szPath += '/';
        pKey->szPath += RegEncodeKeyName(szPart);
        pKey->bRoot = FALSE;
    }
    return ERROR_SUCCESS;
}

BOOL KeyDir(const HKEY__& xKey, std::string* pszDir) {
    std::string szBase = RegStoreBaseDir();
    // An empty base means there is no store directory; callers treat that as a missing or
    // unwritable key.
    if (szBase.empty()) return FALSE;
    *pszDir = szBase + "/" + xKey.szPath;
    return TRUE;
}

BOOL IsDirectory(const std::string& szPath) {
    struct stat xStat;
    return stat(szPath.c_str(), &xStat) == 0 && S_ISDIR(xStat.st_mode);
}

HKEY NewHandle(const HKEY__& xKey, REGSAM nAccess) {
    // The new handle takes the requested access in place of the one copied, so a handle opened on
    // a root with KEY_READ cannot set values.
    HKEY hKey = new HKEY__(xKey);
    hKey->nAccess = nAccess;
    // The object is filled in before it is entered in the table, so no other thread can resolve a
    // half-made key.
    std::lock_guard<std::mutex> xLock(g_xKeysMutex);
    g_xLiveKeys.insert(hKey);
    return hKey;
}

// The values of an open key, for reading.
LSTATUS ReadKeyValues(HKEY hKey, std::vector<CRegValue>* pValues, std::string* pszDir = nullptr) {
    HKEY__ xKey;
    LSTATUS nResult = ResolveKey(hKey, &xKey);
    if (nResult != ERROR_SUCCESS) return nResult;
    std::string szDir;
    // Without a store, a root reads as empty and any other key counts as deleted.
    if (!KeyDir(xKey, &szDir)) {
        pValues->clear();
        return xKey.bRoot ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    }
    if (pszDir != nullptr) *pszDir = szDir;
    return RegReadValues(szDir, xKey.bRoot, pValues);
}

int FindValue(const std::vector<CRegValue>& xValues, LPCWSTR szName) {
    // A null name stands for the default value, which is compared as the empty name; the result is
    // -1 when no value matches.
    std::u16string_view szWanted(szName != nullptr ? szName : u"");
    for (size_t i = 0; i < xValues.size(); i++) {
        if (RegNamesEqual(xValues[i].szName, szWanted)) return static_cast<int>(i);
    }
    return -1;
}

// Reads the key's values under its write lock, lets fnChange alter them and writes them back
// when it reports success.
template <class Change>
LSTATUS ChangeKeyValues(HKEY hKey, Change fnChange) {
    HKEY__ xKey;
    LSTATUS nResult = ResolveKey(hKey, &xKey);
    if (nResult != ERROR_SUCCESS) return nResult;
    // Access is checked on the copy made under the lock, not on the live handle.
    if ((xKey.nAccess & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    std::string szDir;
    if (!KeyDir(xKey, &szDir)) return ERROR_CANTWRITE;
    // A root's directory is made on demand, so the first write to a root works without
    // RegCreateKeyEx. A sub-key whose directory is gone gives ERROR_KEY_DELETED and is not
    // recreated.
    if (xKey.bRoot) {
        BOOL bCreated = FALSE;
        nResult = RegMakeDirs(szDir, &bCreated);
        if (nResult != ERROR_SUCCESS) return nResult;
    } else if (!IsDirectory(szDir)) {
        return ERROR_KEY_DELETED;
    }
    // xLock stays held until the function returns, so it covers the reread, the change and
    // RegWriteValues.
    CRegKeyWriteLock xLock(szDir);
    std::vector<CRegValue> xValues;
    // A values file that cannot be read is left alone rather than replaced by a partial one.
    nResult = RegReadValues(szDir, xKey.bRoot, &xValues);
    if (nResult != ERROR_SUCCESS) return nResult;
    nResult = fnChange(xValues);
    // When fnChange fails, for example on deleting a missing value, the file is not rewritten.
    if (nResult != ERROR_SUCCESS) return nResult;
    return RegWriteValues(szDir, xValues);
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY hKey, LPCWSTR szSubKey, DWORD /*nOptions*/, REGSAM nDesired, PHKEY phResult) {
    if (phResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phResult = nullptr;
    HKEY__ xKey;
    LSTATUS nResult = ResolveKey(hKey, &xKey);
    if (nResult != ERROR_SUCCESS) return nResult;
    nResult = AppendSubKey(szSubKey, &xKey);
    if (nResult != ERROR_SUCCESS) return nResult;
    std::string szDir;
    // A root always opens; any other key needs its directory to exist. Without a store, the result
    // is ERROR_FILE_NOT_FOUND.
    if (!xKey.bRoot && (!KeyDir(xKey, &szDir) || !IsDirectory(szDir))) return ERROR_FILE_NOT_FOUND;
    *phResult = NewHandle(xKey, nDesired);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyEx(HKEY hKey, LPCWSTR szSubKey, DWORD /*nReserved*/, LPWSTR /*szClass*/, DWORD /*nOptions*/,
                       REGSAM nDesired, LPSECURITY_ATTRIBUTES /*pSecurity*/, PHKEY phResult, LPDWORD pnDisposition) {
    // Unlike RegOpenKeyEx, this refuses a null sub-key. An empty one creates or opens the key
    // itself.
    if (phResult == nullptr || szSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    *phResult = nullptr;
    HKEY__ xKey;
    LSTATUS nResult = ResolveKey(hKey, &xKey);
    if (nResult != ERROR_SUCCESS) return nResult;
    nResult = AppendSubKey(szSubKey, &xKey);
    if (nResult != ERROR_SUCCESS) return nResult;
    std::string szDir;
    if (!KeyDir(xKey, &szDir)) return ERROR_CANTWRITE;
    BOOL bCreated = FALSE;
    nResult = RegMakeDirs(szDir, &bCreated);
    if (nResult != ERROR_SUCCESS) return nResult;
    // bCreated, reported by RegMakeDirs, decides between a new and an existing key.
    if (pnDisposition != nullptr) *pnDisposition = bCreated ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phResult = NewHandle(xKey, nDesired);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey) {
    // Closing a predefined root does nothing and succeeds.
    if (RootName(hKey) != nullptr) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> xLock(g_xKeysMutex);
    // The handle is erased from the table under the lock before it is deleted. A second close of
    // the same handle, or a made-up one, fails here instead of deleting again.
    if (hKey == nullptr || g_xLiveKeys.erase(hKey) == 0) return ERROR_INVALID_HANDLE;
    delete hKey;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueEx(HKEY hKey, LPCWSTR szValueName, LPDWORD pnReserved, LPDWORD pnType, LPBYTE pData,
                        LPDWORD pcbData) {
    // The reserved pointer must be null, and a data buffer needs its size.
    if (pnReserved != nullptr || (pData != nullptr && pcbData == nullptr)) return ERROR_INVALID_PARAMETER;
    std::vector<CRegValue> xValues;
    LSTATUS nResult = ReadKeyValues(hKey, &xValues);
    if (nResult != ERROR_SUCCESS) return nResult;
    int nIndex = FindValue(xValues, szValueName);
    if (nIndex < 0) return ERROR_FILE_NOT_FOUND;
    const CRegValue& xValue = xValues[static_cast<size_t>(nIndex)];
    if (pnType != nullptr) *pnType = xValue.nType;
    DWORD nSize = static_cast<DWORD>(xValue.xData.size());
    if (pData != nullptr) {
        // For example, with 10 bytes stored and *pcbData at 8, *pcbData becomes 10, the result is
        // ERROR_MORE_DATA and the buffer is not touched.
        if (*pcbData < nSize) {
            *pcbData = nSize;
            return ERROR_MORE_DATA;
        }
        if (nSize > 0) memcpy(pData, xValue.xData.data(), nSize);
    }
    // With pData null, this is the size-only query: it succeeds and reports the stored size.
    if (pcbData != nullptr) *pcbData = nSize;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueEx(HKEY hKey, LPCWSTR szValueName, DWORD /*nReserved*/, DWORD nType, const BYTE* pData,
                      DWORD cbData) {
    // A null pointer is allowed with a size of 0 and stores an empty value. A null name is the
    // default value, stored as "".
    if (pData == nullptr && cbData > 0) return ERROR_INVALID_PARAMETER;
    std::u16string szName(szValueName != nullptr ? szValueName : u"");
    if (szName.size() > REG_MAX_VALUE_NAME) return ERROR_INVALID_PARAMETER;
    return ChangeKeyValues(hKey, [&](std::vector<CRegValue>& xValues) -> LSTATUS {
        int nIndex = FindValue(xValues, szName.c_str());
        // A new name goes to the end, which is why RegEnumValue lists values in the order they
        // were first set. Overwriting a value keeps its place and takes the new type.
        if (nIndex < 0) {
            xValues.push_back(CRegValue());
            xValues.back().szName = szName;
            nIndex = static_cast<int>(xValues.size()) - 1;
        }
        CRegValue& xValue = xValues[static_cast<size_t>(nIndex)];
        xValue.nType = nType;
        xValue.xData.assign(pData, pData + cbData);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValue(HKEY hKey, LPCWSTR szValueName) {
    return ChangeKeyValues(hKey, [&](std::vector<CRegValue>& xValues) -> LSTATUS {
        int nIndex = FindValue(xValues, szValueName);
        // A missing name gives ERROR_FILE_NOT_FOUND, and the file is left as it was.
        if (nIndex < 0) return ERROR_FILE_NOT_FOUND;
        xValues.erase(xValues.begin() + nIndex);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumValue(HKEY hKey, DWORD nIndex, LPWSTR szValueName, LPDWORD pcchValueName, LPDWORD pnReserved,
                     LPDWORD pnType, LPBYTE pData, LPDWORD pcbData) {
    if (szValueName == nullptr || pcchValueName == nullptr || pnReserved != nullptr ||
        (pData != nullptr && pcbData == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<CRegValue> xValues;
    LSTATUS nResult = ReadKeyValues(hKey, &xValues);
    if (nResult != ERROR_SUCCESS) return nResult;
    // An index past the end gives ERROR_NO_MORE_ITEMS, which ends an enumeration loop.
    if (nIndex >= xValues.size()) return ERROR_NO_MORE_ITEMS;
    const CRegValue& xValue = xValues[nIndex];
    DWORD nNameLength = static_cast<DWORD>(xValue.szName.size());
    // The test is <= because the terminator needs room too: a 5-character name needs a buffer of
    // at least 6. On this failure *pcchValueName is left as it was.
    if (*pcchValueName <= nNameLength) return ERROR_MORE_DATA;
    DWORD nSize = static_cast<DWORD>(xValue.xData.size());
    // Both sizes are checked before anything is copied, so a failure writes nothing into the name
    // or data buffers.
    if (pData != nullptr && *pcbData < nSize) {
        *pcbData = nSize;
        return ERROR_MORE_DATA;
    }
    memcpy(szValueName, xValue.szName.data(), nNameLength * sizeof(WCHAR));
    szValueName[nNameLength] = 0;
    *pcchValueName = nNameLength;
    if (pnType != nullptr) *pnType = xValue.nType;
    if (pData != nullptr && nSize > 0) memcpy(pData, xValue.xData.data(), nSize);
    if (pcbData != nullptr) *pcbData = nSize;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryInfoKey(HKEY hKey, LPWSTR szClass, LPDWORD pcchClass, LPDWORD pnReserved, LPDWORD pnSubKeys,
                        LPDWORD pcchMaxSubKeyLen, LPDWORD pcchMaxClassLen, LPDWORD pnValues,
                        LPDWORD pcchMaxValueNameLen, LPDWORD pcbMaxValueLen, LPDWORD pcbSecurityDescriptor,
                        PFILETIME /*pLastWriteTime*/) {
    if (pnReserved != nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<CRegValue> xValues;
    std::string szDir;
    LSTATUS nResult = ReadKeyValues(hKey, &xValues, &szDir);
    if (nResult != ERROR_SUCCESS) return nResult;

    DWORD nSubKeys = 0;
    DWORD nMaxSubKey = 0;
    // szDir stays empty when there is no store, and then no sub-keys are counted.
    if (DIR* pDir = szDir.empty() ? nullptr : opendir(szDir.c_str())) {
        while (struct dirent* pEntry = readdir(pDir)) {
            DWORD nLength = RegDecodedKeyNameLength(pEntry->d_name);
            // Only entries with a non-zero decoded name length that are also directories count as
            // sub-keys. The longest length is measured on the decoded name.
            if (nLength == 0 || !IsDirectory(szDir + "/" + pEntry->d_name)) continue;
            nSubKeys++;
            if (nLength > nMaxSubKey) nMaxSubKey = nLength;
        }
        closedir(pDir);
    }
    DWORD nMaxName = 0;
    DWORD nMaxData = 0;
    // The longest value name is measured in characters, the largest data in bytes.
    for (const CRegValue& xValue : xValues) {
        if (xValue.szName.size() > nMaxName) nMaxName = static_cast<DWORD>(xValue.szName.size());
        if (xValue.xData.size() > nMaxData) nMaxData = static_cast<DWORD>(xValue.xData.size());
    }

    // The empty class is written only when the buffer has room for the terminator.
    if (szClass != nullptr && pcchClass != nullptr && *pcchClass > 0) szClass[0] = 0;
    if (pcchClass != nullptr) *pcchClass = 0;
    if (pnSubKeys != nullptr) *pnSubKeys = nSubKeys;
    if (pcchMaxSubKeyLen != nullptr) *pcchMaxSubKeyLen = nMaxSubKey;
    if (pcchMaxClassLen != nullptr) *pcchMaxClassLen = 0;
    if (pnValues != nullptr) *pnValues = static_cast<DWORD>(xValues.size());
    if (pcchMaxValueNameLen != nullptr) *pcchMaxValueNameLen = nMaxName;
    if (pcbMaxValueLen != nullptr) *pcbMaxValueLen = nMaxData;
    if (pcbSecurityDescriptor != nullptr) *pcbSecurityDescriptor = 0;
    return ERROR_SUCCESS;
}

void SetRegistryKey(LPCWSTR szRegistryKey) {
    std::lock_guard<std::mutex> xLock(g_xAppKeyMutex);
    // A null name is stored as the empty name.
    g_szAppRegistryKey = CString(szRegistryKey != nullptr ? szRegistryKey : u"");
}

CString GetRegistryKey() {
    std::lock_guard<std::mutex> xLock(g_xAppKeyMutex);
    return g_szAppRegistryKey;
}

CString GetRegistryStorePath() { return PathFromNative(RegStoreBaseDir()); }
