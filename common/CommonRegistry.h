#pragma once
// Helpers over the registry (platform/Registry.h): single values, the value names of a key,
// the TCP/IP settings of a network adapter, the program registered for http, and the
// communication settings the program kept on handheld systems (infrared port, dial-up
// connection). Everything reports through its result; nothing logs or shows anything.
//
// Reading or deleting never creates a key: a value of a missing key is simply not there.
// Writing creates the key and the keys above it.

#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/Registry.h"
#include "platform/Types.h"
#include "platform/Window.h"

// Size limits of the helpers: values read into at most 2048 bytes, multi-strings written of
// at most 2047 characters, value names listed of at most 16383 characters.
#define REGISTRY_READ_BYTES 2048
#define REGISTRY_STRING_BUFFER 1025
#define REGISTRY_MULTI_SZ_MAX 2047

// Each is FALSE for a null sub-key, value name or data pointer, a key that cannot be opened
// (or, for writing, created), or a failing registry call.
BOOL ReadRegistryDword(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, DWORD* pnValue);
// szBuffer holds at least REGISTRY_STRING_BUFFER characters; the text is terminated after the
// characters read, stored terminator or not. A multi-string reads as its first string.
BOOL ReadRegistryString(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, LPWSTR szBuffer);
// pBuffer holds at least REGISTRY_READ_BYTES bytes; *pnSize (optional) gets the bytes read.
BOOL ReadRegistryBinary(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, BYTE* pBuffer, DWORD* pnSize);
BOOL WriteRegistryDword(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, DWORD nValue);
// A REG_MULTI_SZ holding the one text: (length + 2) * 2 bytes. FALSE for a text longer than
// REGISTRY_MULTI_SZ_MAX characters (it is refused, not cut).
BOOL WriteRegistryMultiString(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, LPCWSTR szText);
BOOL WriteRegistryBinary(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName, const BYTE* pData, DWORD nSize);
BOOL DeleteRegistryValue(HKEY hRoot, LPCWSTR szSubKey, LPCWSTR szValueName);

// The count is set to 0 and the list emptied, then filled from the key when it exists.
void GetRegistryValueNames(HKEY hRoot, LPCWSTR szSubKey, int* pnCount, CList<CString, CString&>* pNames);
// Appends the value names of an open key. *pnCount gets the number of values when there are
// any; a name that cannot be read is skipped, so the count can exceed the names appended.
BOOL ListRegistryKeyValues(HKEY hKey, int* pnCount, CList<CString, CString&>* pNames);

// The adapter's settings under HKEY_LOCAL_MACHINE "Comm\<adapter>\Parms\TcpIp". FALSE, with no
// output set, for an empty adapter name or when "IpAddress" or "EnableDHCP" is missing; a
// missing mask or gateway reads as "?.?.?.?". Outputs may be null.
BOOL GetNetworkSettings(CString* pszIp, BOOL* pbDhcp, CString szAdapterName, CString* pszMask, CString* pszGateway);
// Writes "EnableDHCP" and, without DHCP, each non-empty address, mask and gateway.
BOOL SetNetworkSettings(CString szIp, BOOL bDhcp, CString szAdapterName, CString szMask, CString szGateway);
// The computer's address, from the host look-up and the adapter's settings; the result is
// whether the look-up succeeded. Outputs may be null.
BOOL GetLocalIpSettings(CString szAdapterName, CString* pszAddress, int* pnFromDhcp, int* pnValid,
                        CString* pszComputerName, CString* pszRegistryAddress, CString* pszLookupAddress);
// The choice GetLocalIpSettings makes between the two sources, given what each gave.
void CombineLocalIpSettings(BOOL bLookupOk, const CString& szLookupAddress, BOOL bRegistryOk,
                            const CString& szRegistryAddress, BOOL bRegistryDhcp, CString* pszAddress, int* pnFromDhcp,
                            int* pnValid);

// The program path of the HKEY_CLASSES_ROOT "http\shell\open\command" default value: the
// quoted path up to ".exe" without its quotes. FALSE when there is no such value or its path
// is not quoted.
BOOL GetDefaultBrowserPath(CString* pszPath);

// The infrared port's number from "Comm\IrDA" (or the adapter its "Linkage" binds to), or a
// code naming the failed step: 255 "Comm\IrDA" cannot be opened, 254 it cannot be closed, 253
// "Linkage" cannot be opened, 252 "Bind" has no size, 251 "Bind" cannot be read, 250 the
// bound adapter's key cannot be opened (or its path exceeds 127 characters), 249 its "Port"
// cannot be read, 248 it cannot be closed. The registry's error becomes the last error.
BYTE GetIrdaComPort();
// Copies the current dial-up connection's name (HKEY_CURRENT_USER "ControlPanel\Comm",
// "Cnct"), at most 2047 characters and a terminator, into szBuffer (2048 characters); leaves
// the buffer unchanged when there is no name.
void GetConnectionName(LPWSTR szBuffer);
// A window-enumeration callback: closes the first window whose title (its first 49
// characters) holds the current connection's name, unless that is "USB Socket Default", and
// stops the enumeration (FALSE); TRUE goes on.
BOOL CloseConnectionWindowProc(HWND hWnd, LPARAM lParam);
