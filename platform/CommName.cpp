// Port names: "COMn" through the port directory's links, else the n-th standard serial
// device; device paths as they are.

#include "platform/Comm.h"

#include "platform/Path.h"

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

namespace {

// An unset variable and one set to an empty string both give an empty string, so callers treat the
// two alike.
std::string Env(const char* szName) {
    const char* sz = std::getenv(szName);
    return sz != nullptr ? std::string(sz) : std::string();
}

}  // namespace

std::string GetCommPortDirectory() {
    std::string szDir = Env("TAVELIN_PORT_DIR");
    if (!szDir.empty()) {
        return szDir;
    }
    std::string szConfig = Env("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only as an absolute path; an empty or relative value falls back to
    // HOME plus "/.config".
    if (szConfig.empty() || szConfig[0] != '/') {
        std::string szHome = Env("HOME");
        if (szHome.empty()) {
            return std::string();
        }
        szConfig = szHome + "/.config";
    }
    return szConfig + "/tavelin/ports";
}

BOOL IsCommPortName(LPCWSTR szName, int* pnPort) {
    if (pnPort != nullptr) {
        *pnPort = -1;
    }
    if (szName == nullptr) {
        return FALSE;
    }
    std::u16string_view sz(szName);
    // The literal is the four characters \\.\; it is removed before the length test, so
    // "\\.\COM12" is judged as "COM12".
    if (sz.substr(0, 4) == u"\\\\.\\") {
        sz.remove_prefix(4);
    }
    // Four to six characters leave room for "COM" and one to three digits.
    if (sz.size() < 4 || sz.size() > 6) {
        return FALSE;
    }
    auto Lower = [](char16_t ch) { return (ch >= u'A' && ch <= u'Z') ? static_cast<char16_t>(ch + 32) : ch; };
    // A first digit of zero is refused, so "COM0" and "COM01" fail; the loop below checks that
    // every remaining character is a digit.
    if (Lower(sz[0]) != u'c' || Lower(sz[1]) != u'o' || Lower(sz[2]) != u'm' || sz[3] == u'0') {
        return FALSE;
    }
    int nPort = 0;
    for (char16_t ch : sz.substr(3)) {
        if (ch < u'0' || ch > u'9') {
            return FALSE;
        }
        nPort = nPort * 10 + (ch - u'0');
    }
    // "COM256" reads as 256 and is refused, which keeps ports at 1 to 255.
    if (nPort > 255) {
        return FALSE;
    }
    if (pnPort != nullptr) {
        *pnPort = nPort;
    }
    return TRUE;
}

BOOL GetCommDevicePath(LPCWSTR szName, std::string* pszPath) {
    int nPort = -1;
    std::string szPath;
    // A device path is tested before the COM form; a null name goes on to IsCommPortName, which
    // returns FALSE for it.
    if (szName != nullptr && szName[0] == u'/') {
        szPath = PathToNative(szName);
    } else if (IsCommPortName(szName, &nPort)) {
        std::string szDir = GetCommPortDirectory();
        std::string szLink = szDir + "/com" + std::to_string(nPort);
        struct stat xStat;
        // lstat looks at the link itself, so a link whose target is missing is still chosen; with
        // no port directory, no link is looked for.
        if (!szDir.empty() && lstat(szLink.c_str(), &xStat) == 0) {
            szPath = szLink;
        } else {
            // Numbering is shifted by one: COM1 opens /dev/ttyS0 and COM12 opens /dev/ttyS11.
            szPath = "/dev/ttyS" + std::to_string(nPort - 1);
        }
    } else {
        return FALSE;
    }
    // A null pszPath lets a caller only test whether the name maps to a device.
    if (pszPath != nullptr) {
        *pszPath = szPath;
    }
    return TRUE;
}
