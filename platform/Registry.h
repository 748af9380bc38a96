#pragma once
// The registry as the program knows it, kept in files under $XDG_CONFIG_HOME/tavelin/registry/
// (~/.config when XDG_CONFIG_HOME is unset or not absolute). Every key is a directory; its
// values live in one file in it that is replaced as a whole (temporary file, then rename), so
// a reader sees either the old values or the new ones. Key and value names are compared
// without regard to letter case, as on Windows; key names are encoded for the file system, so
// no key name ("..", "a/b", ...) can reach outside the store.
//
// Opening a key (RegOpenKeyEx) never creates it; only RegCreateKeyEx does. Values are read
// whatever access the key was opened with; setting or deleting one needs KEY_SET_VALUE.

#include "platform/CString.h"
#include "platform/Types.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;
typedef void* LPSECURITY_ATTRIBUTES;
// The last-write time is not kept; RegQueryInfoKey leaves it alone.
struct FILETIME;
typedef FILETIME* PFILETIME;

// The predefined roots, with their Windows values.
#define TAVELIN_PREDEFINED_HKEY(n) \
    (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(n)))))
#define HKEY_CLASSES_ROOT TAVELIN_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER TAVELIN_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE TAVELIN_PREDEFINED_HKEY(0x80000002u)

// Access rights.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Value kinds.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// Results besides those of platform/Types.h.
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_KEY_DELETED 1018L

// Key names (one part between backslashes) hold at most 255 characters, value names at most
// 16383.
#define REG_MAX_KEY_NAME 255
#define REG_MAX_VALUE_NAME 16383

LSTATUS RegOpenKeyEx(HKEY hKey, LPCWSTR szSubKey, DWORD nOptions, REGSAM nDesired, PHKEY phResult);
LSTATUS RegCreateKeyEx(HKEY hKey, LPCWSTR szSubKey, DWORD nReserved, LPWSTR szClass, DWORD nOptions, REGSAM nDesired,
                       LPSECURITY_ATTRIBUTES pSecurity, PHKEY phResult, LPDWORD pnDisposition);
LSTATUS RegCloseKey(HKEY hKey);

// pData null with pcbData given asks the size. A buffer too small gives ERROR_MORE_DATA with
// the size needed in *pcbData and leaves the buffer as it was. Texts come back as stored:
// nothing is added to terminate them.
LSTATUS RegQueryValueEx(HKEY hKey, LPCWSTR szValueName, LPDWORD pnReserved, LPDWORD pnType, LPBYTE pData,
                        LPDWORD pcbData);
LSTATUS RegSetValueEx(HKEY hKey, LPCWSTR szValueName, DWORD nReserved, DWORD nType, const BYTE* pData, DWORD cbData);
LSTATUS RegDeleteValue(HKEY hKey, LPCWSTR szValueName);
// Values by index in the order they were first set. *pcchValueName is the name buffer's size
// in characters on entry and the name's length (without the terminator) on success.
LSTATUS RegEnumValue(HKEY hKey, DWORD nIndex, LPWSTR szValueName, LPDWORD pcchValueName, LPDWORD pnReserved,
                     LPDWORD pnType, LPBYTE pData, LPDWORD pcbData);
// Counts and largest sizes of the key's sub-keys and values; the class is always empty.
LSTATUS RegQueryInfoKey(HKEY hKey, LPWSTR szClass, LPDWORD pcchClass, LPDWORD pnReserved, LPDWORD pnSubKeys,
                        LPDWORD pcchMaxSubKeyLen, LPDWORD pcchMaxClassLen, LPDWORD pnValues,
                        LPDWORD pcchMaxValueNameLen, LPDWORD pcbMaxValueLen, LPDWORD pcbSecurityDescriptor,
                        PFILETIME pLastWriteTime);

// The application's registry key name, as the framework's SetRegistryKey records it
// (for example "Local AppWizard-Generated Applications"); empty until it is set.
void SetRegistryKey(LPCWSTR szRegistryKey);
CString GetRegistryKey();

// The store's directory as a file-system path (for messages and tests).
CString GetRegistryStorePath();
