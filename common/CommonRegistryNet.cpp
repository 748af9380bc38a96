/*
 * Reads and writes an adapter's TCP/IP values under HKEY_LOCAL_MACHINE
 * "Comm\<adapter>\Parms\TcpIp" through the registry helpers, and settles on the computer's
 * address. GetLocalIpSettings gathers two sources, the host look-up and GetNetworkSettings, and
 * passes both to CombineLocalIpSettings. That function picks the address and sets its DHCP and
 * validity flags, and the raw sources go back to the caller as well. GetDefaultBrowserPath reads
 * the http open command and keeps only its quoted program path.
 */
#include "common/CommonRegistry.h"

#include "common/CommonNet.h"

namespace {

// Stands for a mask or gateway that could not be read.
const WCHAR kUnknownAddress[] = u"?.?.?.?";

CString AdapterKey(const CString& szAdapterName) {
    CString szKey;
    // Callers refuse an empty adapter name before building the key.
    szKey.Format(u"Comm\\%s\\Parms\\TcpIp", szAdapterName);
    return szKey;
}

BOOL ReadText(const CString& szKey, LPCWSTR szValueName, CString* pszText) {
    // Sized as ReadRegistryString requires: REGISTRY_STRING_BUFFER characters.
    WCHAR szBuffer[REGISTRY_STRING_BUFFER];
    if (!ReadRegistryString(HKEY_LOCAL_MACHINE, szKey, szValueName, szBuffer)) return FALSE;
    *pszText = szBuffer;
    return TRUE;
}

BOOL IsNoAddress(const CString& szAddress) {
    return szAddress == u"127.0.0.1" || szAddress == u"0.0.0.0" || szAddress == u"127.0.0.0";
}

}  // namespace

BOOL GetNetworkSettings(CString* pszIp, BOOL* pbDhcp, CString szAdapterName, CString* pszMask, CString* pszGateway) {
    if (szAdapterName.IsEmpty()) return FALSE;
    CString szKey = AdapterKey(szAdapterName);
    CString szIp;
    DWORD nDhcp = 0;
    // Both values must exist before any output is touched, so a failure leaves the caller's
    // variables as they were.
    if (!ReadText(szKey, u"IpAddress", &szIp) || !ReadRegistryDword(HKEY_LOCAL_MACHINE, szKey, u"EnableDHCP", &nDhcp)) {
        return FALSE;
    }
    if (pszIp != nullptr) *pszIp = szIp;
    if (pbDhcp != nullptr) *pbDhcp = nDhcp != 0 ? TRUE : FALSE;
    // An unreadable mask or gateway still gives TRUE; only the placeholder marks it.
    if (pszMask != nullptr && !ReadText(szKey, u"Subnetmask", pszMask)) *pszMask = kUnknownAddress;
    if (pszGateway != nullptr && !ReadText(szKey, u"DefaultGateway", pszGateway)) *pszGateway = kUnknownAddress;
    return TRUE;
}

BOOL SetNetworkSettings(CString szIp, BOOL bDhcp, CString szAdapterName, CString szMask, CString szGateway) {
    if (szAdapterName.IsEmpty()) return FALSE;
    CString szKey = AdapterKey(szAdapterName);
    // EnableDHCP is written first; with DHCP on, the stored address, mask and gateway stay as they
    // were.
    if (!WriteRegistryDword(HKEY_LOCAL_MACHINE, szKey, u"EnableDHCP", bDhcp ? 1 : 0)) return FALSE;
    if (bDhcp) return TRUE;
    BOOL bOk = TRUE;
    // Each write is tried even after an earlier one failed; the result is FALSE if any write
    // failed.
    if (!szIp.IsEmpty() && !WriteRegistryMultiString(HKEY_LOCAL_MACHINE, szKey, u"IpAddress", szIp)) bOk = FALSE;
    if (!szMask.IsEmpty() && !WriteRegistryMultiString(HKEY_LOCAL_MACHINE, szKey, u"Subnetmask", szMask)) bOk = FALSE;
    if (!szGateway.IsEmpty() && !WriteRegistryMultiString(HKEY_LOCAL_MACHINE, szKey, u"DefaultGateway", szGateway)) {
        bOk = FALSE;
    }
    return bOk;
}

void CombineLocalIpSettings(BOOL bLookupOk, const CString& szLookupAddress, BOOL bRegistryOk,
                            const CString& szRegistryAddress, BOOL bRegistryDhcp, CString* pszAddress, int* pnFromDhcp,
                            int* pnValid) {
    CString szAddress = bLookupOk ? szLookupAddress : CString(u"localhost");
    int nFromDhcp = bRegistryOk && bRegistryDhcp ? 1 : 0;
    int nValid = 1;
    if (bLookupOk && szLookupAddress == u"127.0.0.1") {
        // The look-up found only the loopback: the adapter's own address is the better guess.
        nValid = 0;
        if (bRegistryOk) szAddress = szRegistryAddress;
    } else if (bLookupOk && bRegistryOk && szLookupAddress != szRegistryAddress && szRegistryAddress != u"0.0.0.0") {
        szAddress = szRegistryAddress;
    }
    // With neither source the result is "localhost", valid 0 and DHCP 0; with the registry alone
    // it is still "localhost", but valid 1 and DHCP as stored.
    if (!bLookupOk && !bRegistryOk) {
        nValid = 0;
        nFromDhcp = 0;
    }
    // Loopback and all-zero addresses from either source are reported as "localhost".
    if (IsNoAddress(szAddress)) szAddress = u"localhost";
    if (pszAddress != nullptr) *pszAddress = szAddress;
    if (pnFromDhcp != nullptr) *pnFromDhcp = nFromDhcp;
    if (pnValid != nullptr) *pnValid = nValid;
}

BOOL GetLocalIpSettings(CString szAdapterName, CString* pszAddress, int* pnFromDhcp, int* pnValid,
                        CString* pszComputerName, CString* pszRegistryAddress, CString* pszLookupAddress) {
    // Both start as "localhost" so that a source which writes nothing leaves that text in the
    // outputs.
    CString szLookup(u"localhost");
    CString szRegistry(u"localhost");
    CString szComputerName;
    BOOL bLookupOk = GetLocalHostNameAndIp(&szLookup, &szComputerName);
    BOOL bDhcp = FALSE;
    BOOL bRegistryOk = GetNetworkSettings(&szRegistry, &bDhcp, szAdapterName, nullptr, nullptr);
    CombineLocalIpSettings(bLookupOk, szLookup, bRegistryOk, szRegistry, bDhcp, pszAddress, pnFromDhcp, pnValid);
    if (pszComputerName != nullptr) *pszComputerName = szComputerName;
    if (pszRegistryAddress != nullptr) *pszRegistryAddress = szRegistry;
    if (pszLookupAddress != nullptr) *pszLookupAddress = szLookup;
    // Only the look-up decides the result; a failed adapter read still gives TRUE.
    return bLookupOk;
}

BOOL GetDefaultBrowserPath(CString* pszPath) {
    ASSERT(pszPath != nullptr);
    if (pszPath == nullptr) return FALSE;
    WCHAR szBuffer[REGISTRY_STRING_BUFFER];
    // The empty value name selects the key's default value.
    if (!ReadRegistryString(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", u"", szBuffer)) return FALSE;
    CString szCommand(szBuffer);
    // Only a quoted program path tells where the path ends.
    int nEnd = szCommand.Find(u".exe\"");
    if (nEnd < 0) return FALSE;
    // Keeps the text through ".exe" and drops the closing quote: "\"C:\App\b.exe\" %1" becomes
    // "C:\App\b.exe" once the opening quote turns into a space and is trimmed.
    CString szPath = szCommand.Left(nEnd + 4);
    szPath.Replace(u'"', u' ');
    szPath.Trim();
    *pszPath = szPath;
    return TRUE;
}
