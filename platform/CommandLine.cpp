/*
 * Builds and reads Windows-style command lines. GetCommandLineW assembles its line once from
 * /proc/self/cmdline, quoting the program name only for blanks and every other argument through
 * QuoteCommandLineArgument. CommandLineToArgvW and SplitCommandLineArguments read such a line back
 * with ReadArgument's quote and backslash rules, so the quoting and the reading must stay mirror
 * images. The argv array is one LocalAlloc block, released with a single LocalFree.
 */
#include "platform/CommandLine.h"

#include "platform/Memory.h"
#include "platform/Utf8.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

BOOL IsBlank(WCHAR ch) { return ch == u' ' || ch == u'\t'; }

// Reads one argument after the program name; returns FALSE at the end of the text.
BOOL ReadArgument(const WCHAR*& p, std::u16string& szArg) {
    while (*p != 0 && IsBlank(*p)) p++;
    if (*p == 0) return FALSE;
    szArg.clear();
    BOOL bQuoted = FALSE;
    // A blank ends the argument only outside quotes; each quote toggles quoting and is itself
    // dropped.
    while (*p != 0 && (bQuoted || !IsBlank(*p))) {
        if (*p == u'\\') {
            size_t nSlashes = 0;
            while (*p == u'\\') {
                nSlashes++;
                p++;
            }
            // Backslashes matter only before a quote: 2n of them give n and the quote toggles
            // quoting, 2n+1 give n and a literal quote; three backslashes and a quote read as \".
            if (*p == u'"') {
                szArg.append(nSlashes / 2, u'\\');
                if (nSlashes % 2 == 1) {
                    szArg.push_back(u'"');
                    p++;
                }
            } else {
                szArg.append(nSlashes, u'\\');
            }
        } else if (*p == u'"') {
            // Inside quotes, a doubled quote gives one literal quote and quoting goes on.
            if (bQuoted && p[1] == u'"') {
                szArg.push_back(u'"');
                p += 2;
            } else {
                bQuoted = !bQuoted;
                p++;
            }
        } else {
            szArg.push_back(*p++);
        }
    }
    return TRUE;
}

std::u16string BuildCommandLine() {
    std::ifstream xFile("/proc/self/cmdline", std::ios::binary);
    std::string szRaw((std::istreambuf_iterator<char>(xFile)), std::istreambuf_iterator<char>());
    std::u16string szLine;
    size_t nStart = 0;
    while (nStart < szRaw.size()) {
        size_t nEnd = szRaw.find('\0', nStart);
        // Each argument in the file ends with a NUL; the npos case covers a last one without it.
        if (nEnd == std::string::npos) nEnd = szRaw.size();
        std::u16string szArg = Utf8ToUtf16(std::string_view(szRaw).substr(nStart, nEnd - nStart));
        // An empty program name becomes "" so it still takes its place.
        if (nStart == 0) {
            // The program name is read without escapes: quoted only when it holds a blank.
            szLine =
                szArg.empty() || szArg.find_first_of(u" \t") != std::u16string::npos ? u"\"" + szArg + u"\"" : szArg;
        } else {
            szLine.push_back(u' ');
            szLine += QuoteCommandLineArgument(szArg);
        }
        nStart = nEnd + 1;
    }
    return szLine;
}

}  // namespace

LPCWSTR GetCommandLineW() {
    // Built on the first call and never freed, so the returned pointer stays valid until exit.
    static const std::u16string* pLine = new std::u16string(BuildCommandLine());
    return pLine->c_str();
}

std::u16string QuoteCommandLineArgument(const std::u16string& szArgument) {
    // Text with no blank, tab or quote passes as it is; an empty argument becomes "" so it is not
    // lost.
    if (!szArgument.empty() && szArgument.find_first_of(u" \t\"") == std::u16string::npos) return szArgument;
    std::u16string szOut = u"\"";
    size_t nSlashes = 0;
    for (WCHAR ch : szArgument) {
        if (ch == u'\\') {
            nSlashes++;
            continue;
        }
        // Backslashes before a quote (the argument's or the closing one) are doubled.
        szOut.append(ch == u'"' ? nSlashes * 2 + 1 : nSlashes, u'\\');
        nSlashes = 0;
        szOut.push_back(ch);
    }
    szOut.append(nSlashes * 2, u'\\');
    szOut.push_back(u'"');
    return szOut;
}

std::vector<std::u16string> SplitCommandLineArguments(LPCWSTR szParameters) {
    std::vector<std::u16string> xArgs;
    if (szParameters == nullptr) return xArgs;
    const WCHAR* p = szParameters;
    std::u16string szArg;
    while (ReadArgument(p, szArg)) xArgs.push_back(szArg);
    return xArgs;
}

LPWSTR* CommandLineToArgvW(LPCWSTR szCmdLine, int* pNumArgs) {
    if (szCmdLine == nullptr || pNumArgs == nullptr) return nullptr;
    std::vector<std::u16string> xArgs;
    const WCHAR* p = szCmdLine;
    if (*p == 0) {
        // An empty line stands for the program itself.
        int nCount = 0;
        // The program's own line is parsed, and only its first entry, the program name, is kept.
        LPWSTR* pArgv = CommandLineToArgvW(GetCommandLineW(), &nCount);
        if (pArgv == nullptr || nCount < 1) return pArgv;
        xArgs.push_back(pArgv[0]);
        LocalFree(pArgv);
    } else {
        // The program name: up to the next quote when it starts with one, else up to a blank;
        // backslashes are plain characters in it.
        std::u16string szName;
        if (*p == u'"') {
            // A program name with no closing quote runs to the end of the text.
            for (p++; *p != 0 && *p != u'"'; p++) szName.push_back(*p);
            if (*p == u'"') p++;
        } else {
            for (; *p != 0 && !IsBlank(*p); p++) szName.push_back(*p);
        }
        xArgs.push_back(szName);
        std::vector<std::u16string> xRest = SplitCommandLineArguments(p);
        xArgs.insert(xArgs.end(), xRest.begin(), xRest.end());
    }
    // One block: the pointer array, then the texts.
    size_t nBytes = (xArgs.size() + 1) * sizeof(LPWSTR);
    // For "a" and "bc" the block holds three pointers, the last a null, then 2 and 3 WCHARs with
    // their terminators.
    for (const std::u16string& sz : xArgs) nBytes += (sz.size() + 1) * sizeof(WCHAR);
    LPWSTR* pArgv = static_cast<LPWSTR*>(LocalAlloc(LPTR, nBytes));
    if (pArgv == nullptr) return nullptr;
    // The texts start right after the pointer array, past its null slot.
    WCHAR* pText = reinterpret_cast<WCHAR*>(pArgv + xArgs.size() + 1);
    for (size_t i = 0; i < xArgs.size(); i++) {
        pArgv[i] = pText;
        memcpy(pText, xArgs[i].c_str(), (xArgs[i].size() + 1) * sizeof(WCHAR));
        pText += xArgs[i].size() + 1;
    }
    pArgv[xArgs.size()] = nullptr;
    *pNumArgs = static_cast<int>(xArgs.size());
    return pArgv;
}
