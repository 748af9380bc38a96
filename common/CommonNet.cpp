/*
 * Parses host-and-port and dotted IPv4 texts, reads the computer's own name and address, and can
 * give a NetworkManager connection a fixed address. SetStaticIpAddress checks every text with the
 * strict IPv4 and name tests and turns the mask into a prefix length. It then runs two nmcli
 * argument vectors through RunNetworkCommand. That function uses the runner set by
 * SetNetworkCommandRunner, shared under a mutex, or else RunCommandAndWait, which starts the
 * program hidden and waits for its exit code. GetHostAndPort is a thin wrapper over
 * ParseHostAndPort.
 */
#include "common/CommonNet.h"

#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "platform/Socket.h"
#include "platform/TextRead.h"
#include "common/CommonText.h"

#include <chrono>
#include <mutex>

namespace {

struct CPortKeyword {
    LPCWSTR szKeyword;
    int nPort;
};

// Compared with the lowered, trimmed port text; several keywords share one port.
const CPortKeyword g_xPortKeywords[] = {
    {u"qor", 4444}, {u"dali", 5555}, {u"web", 5566}, {u"dali1", 23}, {u"tovn1", 23},
    {u"d1", 23},    {u"dali2", 24},  {u"tovn2", 24}, {u"d2", 24},
};

std::mutex g_xRunnerLock;
// Empty means RunCommandAndWait does the work.
NetworkCommandRunner g_fnRunner;

// A strict dotted IPv4 text: four decimal numbers 0-255 and nothing else.
BOOL IsPlainIpv4(const CString& szText, DWORD* pdwHostOrder) {
    int nNumbers = 0;
    DWORD dwValue = 0;
    int nPos = 0;
    int nLength = szText.GetLength();
    while (nNumbers < 4) {
        int nStart = nPos;
        int nNumber = 0;
        // At most three digits per number: "0001.2.3.4" stops after "000" and fails at the next
        // '1' where a '.' is needed, while "010" reads as 10.
        while (nPos < nLength && szText[nPos] >= u'0' && szText[nPos] <= u'9' && nPos - nStart < 3) {
            nNumber = nNumber * 10 + (szText[nPos] - u'0');
            nPos++;
        }
        if (nPos == nStart || nNumber > 255) return FALSE;
        dwValue = (dwValue << 8) | static_cast<DWORD>(nNumber);
        if (++nNumbers < 4) {
            if (nPos >= nLength || szText[nPos] != u'.') return FALSE;
            nPos++;
        }
    }
    if (nPos != nLength) return FALSE;
    if (pdwHostOrder != nullptr) *pdwHostOrder = dwValue;
    return TRUE;
}

// The prefix length of a network mask (contiguous ones), -1 when it is not one.
int MaskPrefixLength(DWORD dwMask) {
    int nPrefix = 0;
    while (nPrefix < 32 && (dwMask & (0x80000000u >> nPrefix))) nPrefix++;
    // A shift of a 32-bit value by 32 is undefined, so a full mask is handled apart. Example:
    // 0xFFFFFF00 counts 24 ones and leaves 0, giving 24, while 0xFF00FF00 counts 8 and leaves bits
    // set, giving -1.
    DWORD dwRest = nPrefix == 32 ? 0 : (dwMask << nPrefix);
    return dwRest == 0 ? nPrefix : -1;
}

// The name goes to nmcli as one argument; one that begins with '-' would read as an option. The
// characters that command scripts treat specially stay refused as well.
BOOL IsPlainConnectionName(const CString& szName) {
    if (szName.IsEmpty() || szName[0] == u'-') return FALSE;
    for (int i = 0; i < szName.GetLength(); i++) {
        WCHAR ch = szName[i];
        if (ch < 0x20 || ch == 0x7F) return FALSE;
        if (CString(u"\"%&|<>^").Find(ch) >= 0) return FALSE;
    }
    return TRUE;
}

BOOL RunCommandAndWait(const std::vector<CString>& xArgs, DWORD dwTimeoutMs) {
    if (xArgs.empty()) return FALSE;
    std::u16string szParameters;
    for (size_t i = 1; i < xArgs.size(); i++) {
        if (i > 1) szParameters.push_back(u' ');
        // Each argument after the program is quoted and joined with single spaces, so a connection
        // name with blanks stays one argument.
        szParameters += QuoteCommandLineArgument(xArgs[i].Str());
    }
    SHELLEXECUTEINFO xInfo{};
    xInfo.cbSize = sizeof(xInfo);
    // NOCLOSEPROCESS makes ShellExecuteEx hand back the process handle that the wait needs, and
    // NOASYNC finishes the launch before the call returns.
    xInfo.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    xInfo.lpVerb = u"open";
    xInfo.lpFile = xArgs[0];
    xInfo.lpParameters = szParameters.c_str();
    xInfo.nShow = SW_HIDE;
    if (!ShellExecuteEx(&xInfo) || xInfo.hProcess == nullptr) return FALSE;
    DWORD dwExitCode = STILL_ACTIVE;
    BOOL bEnded = WaitForSingleObject(xInfo.hProcess, dwTimeoutMs) == WAIT_OBJECT_0;
    // The exit code is read only once the process has ended; on a time-out it stays STILL_ACTIVE
    // and the result is FALSE.
    if (bEnded) GetExitCodeProcess(xInfo.hProcess, &dwExitCode);
    CloseHandle(xInfo.hProcess);
    return bEnded && dwExitCode == 0;
}

BOOL RunNetworkCommand(const std::vector<CString>& xArgs, DWORD dwTimeoutMs) {
    NetworkCommandRunner fnRunner;
    {
        std::lock_guard<std::mutex> xGuard(g_xRunnerLock);
        // Copied under the lock and called after it is released, so a slow command does not block
        // SetNetworkCommandRunner, and a runner may call that function itself.
        fnRunner = g_fnRunner;
    }
    return fnRunner ? fnRunner(xArgs, dwTimeoutMs) : RunCommandAndWait(xArgs, dwTimeoutMs);
}

}  // namespace

BOOL ParseHostAndPort(CString szText, CString* pszHost, int* pnPort, int nDefaultPort, int* pbNoPortGiven) {
    if (nDefaultPort < 0) nDefaultPort = 6666;
    BOOL bResult = TRUE;
    if (pnPort != nullptr) *pnPort = nDefaultPort;
    if (pszHost != nullptr) pszHost->Empty();
    // Preset so the early returns for an empty text, or an empty host before ':', leave an empty
    // host, the default port and "no port given" as 1, even when a ':' was present.
    if (pbNoPortGiven != nullptr) *pbNoPortGiven = 1;

    int nPort = nDefaultPort;
    CString szHost;
    int nColon = szText.Find(u':');
    if (nColon < 0) {
        if (szText.IsEmpty()) return FALSE;
        szHost = szText;
    } else {
        szHost = szText.Left(nColon);
        if (szHost.IsEmpty()) return FALSE;
        CString szPort = szText.Mid(nColon + 1);
        // Lowered and trimmed, so " DALI1 " matches a keyword and " 80" reads as 80.
        szPort.MakeLower();
        szPort.Trim();
        BOOL bKeyword = FALSE;
        for (const CPortKeyword& xKeyword : g_xPortKeywords) {
            if (szPort == xKeyword.szKeyword) {
                nPort = xKeyword.nPort;
                bKeyword = TRUE;
                break;
            }
        }
        if (!bKeyword) {
            // _wtoi reads leading digits, so "80x" gives 80; a text without digits gives 0 and is
            // refused.
            nPort = _wtoi(szPort);
            // A port is 1-65535; a larger number is refused rather than cut to 16 bits later.
            if (nPort <= 0 || nPort > 65535) {
                nPort = 0;
                bResult = FALSE;
            }
        }
    }
    // Trimmed only here, after the check at the colon, so "  :80" gets past that check and fails
    // at the blank test below.
    szHost.MakeLower();
    szHost.Trim();
    // A host part of blanks names no host.
    if (szHost.IsEmpty()) bResult = FALSE;

    // Example: "Srv:dali1" gives host "srv", port 23, no-port flag 0 and TRUE, while "srv:70000"
    // gives host "srv", port 0 and FALSE.
    if (pszHost != nullptr) *pszHost = szHost;
    if (pnPort != nullptr) *pnPort = nPort;
    if (pbNoPortGiven != nullptr) *pbNoPortGiven = nColon < 0 ? 1 : 0;
    return bResult;
}

CString GetHostAndPort(CString szText, int* pnPort, int nDefaultPort) {
    CString szHost;
    // The result flag is dropped, so a bad port shows only as port 0.
    ParseHostAndPort(szText, &szHost, pnPort, nDefaultPort, nullptr);
    return szHost;
}

CString GetHostAndPortText(CString szHost, UINT nPort) {
    CString szText;
    szText.Format(u"%s:%i", szHost, nPort);
    return szText;
}

BOOL ParseIpAddress(CString szText, int* pnNumbers, int* pnLast) {
    if (pnLast != nullptr) *pnLast = -1;
    if (szText.IsEmpty()) return FALSE;
    szText.MakeLower();
    // Any text that begins with "localhost" returns TRUE at once, with pnNumbers untouched and
    // pnLast left at -1.
    if (szText.Left(9) == u"localhost") return TRUE;
    int xNumbers[4] = {};
    // Only the count of numbers read is checked, so text after the fourth number is ignored.
    if (ScanW(szText, u"%i.%i.%i.%i", &xNumbers[0], &xNumbers[1], &xNumbers[2], &xNumbers[3]) < 4) return FALSE;
    for (int nNumber : xNumbers) {
        if (nNumber < 0 || nNumber > 255) return FALSE;
    }
    // Written only after all four numbers passed the range check.
    if (pnNumbers != nullptr) {
        for (int i = 0; i < 4; i++) pnNumbers[i] = xNumbers[i];
    }
    if (pnLast != nullptr) *pnLast = xNumbers[3];
    return TRUE;
}

CString GetIpLastByteText(CString szAddress) {
    int nLast = -1;
    CString szText = u"IP???";
    // For localhost the last number stays -1, which gives "IP-1".
    if (ParseIpAddress(szAddress, nullptr, &nLast)) szText = CString(u"IP") + IntToStr(nLast);
    return szText;
}

BOOL IsLocalHost(CString szText) {
    szText.MakeLower();
    return szText == u"localhost" || szText == u"127.0.0.1" || szText == u"0.0.0.0";
}

BOOL GetLocalHostNameAndIp(CString* pszAddress, CString* pszHostName) {
    std::string szName;
    in_addr xAddr{};
    if (!GetLocalHostEntry(&szName, &xAddr)) return FALSE;
    if (pszHostName != nullptr) *pszHostName = AnsiToCString(szName.c_str());
    if (pszAddress != nullptr) *pszAddress = CString(inet_ntoa(xAddr));
    return TRUE;
}

BOOL GetLocalIpAddress(CString* pszAddress) {
    CString szAddress;
    if (!GetLocalHostNameAndIp(&szAddress, nullptr) || szAddress == u"127.0.0.1") return FALSE;
    if (pszAddress != nullptr) *pszAddress = szAddress;
    return TRUE;
}

BOOL SetStaticIpAddress(CString szConnection, CString szAddress, CString szMask, CString szGateway) {
    if (szConnection.IsEmpty() || szAddress.IsEmpty()) return FALSE;
    if (szMask.IsEmpty()) szMask = u"255.255.255.0";
    DWORD dwMask = 0;
    // Every text is checked before any command runs; the mask is also turned into its value here
    // for the prefix.
    if (!IsPlainConnectionName(szConnection) || !IsPlainIpv4(szAddress, nullptr) || !IsPlainIpv4(szMask, &dwMask) ||
        (!szGateway.IsEmpty() && !IsPlainIpv4(szGateway, nullptr))) {
        return FALSE;
    }
    int nPrefix = MaskPrefixLength(dwMask);
    if (nPrefix < 0) return FALSE;
    CString szAddressWithPrefix;
    szAddressWithPrefix.Format(u"%s/%i", szAddress, nPrefix);
    // An empty gateway clears the connection's gateway, as the form without one does.
    std::vector<CString> xModify = {u"nmcli",  u"connection",     u"modify",           szConnection,    u"ipv4.method",
                                    u"manual", u"ipv4.addresses", szAddressWithPrefix, u"ipv4.gateway", szGateway};
    std::vector<CString> xActivate = {u"nmcli", u"connection", u"up", szConnection};

    // Both commands share one 5 s budget: the end is fixed before the first, which may use all of
    // it, and the second gets what is left. If the modify takes 1200 ms, the activation waits up
    // to about 3800 ms.
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    if (!RunNetworkCommand(xModify, 5000)) return FALSE;
    auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now());
    // When no time is left, the connection is not brought up.
    if (nLeft.count() <= 0) return FALSE;
    return RunNetworkCommand(xActivate, static_cast<DWORD>(nLeft.count()));
}

NetworkCommandRunner SetNetworkCommandRunner(NetworkCommandRunner fnRunner) {
    std::lock_guard<std::mutex> xGuard(g_xRunnerLock);
    // Swapped under the same lock that RunNetworkCommand copies under, so a call in progress keeps
    // the runner it copied.
    NetworkCommandRunner fnPrevious = std::move(g_fnRunner);
    g_fnRunner = std::move(fnRunner);
    return fnPrevious;
}
