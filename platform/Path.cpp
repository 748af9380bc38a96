/*
 * Implements the shell-style path functions over '/'-separated UTF-16 paths. The finders walk the
 * zero-terminated text once and return pointers into the caller's buffer, so the removers cut a
 * path by writing a zero at such a pointer. The functions that lengthen a path build the result in
 * a std::u16string and copy it back through StoreInPathBuffer only when it fits, so the buffer
 * stays as it was on failure. PathAppendW joins the two parts and then passes the whole path
 * through PathCanonicalize.
 */
#include "platform/Path.h"

#include "platform/Utf8.h"

#include <vector>

namespace {

const WCHAR chSep = u'/';

// Writes szText into a MAX_PATH buffer, or refuses when it does not fit.
BOOL StoreInPathBuffer(LPWSTR szPath, const std::u16string& szText) {
    // The comparison is >= because the terminator takes one of the MAX_PATH slots: a text of
    // MAX_PATH-1 characters fits, one of MAX_PATH does not.
    if (szText.size() >= MAX_PATH) return FALSE;
    szText.copy(szPath, szText.size());
    szPath[szText.size()] = 0;
    return TRUE;
}

}  // namespace

LPCWSTR PathFindFileNameW(LPCWSTR szPath) {
    if (szPath == nullptr) return nullptr;
    LPCWSTR pName = szPath;
    for (LPCWSTR p = szPath; *p != 0; ++p) {
        // A '/' moves the start of the name only when a character other than '/' follows it. For
        // "/a/b/" the last move is to "b/", and a path made only of slashes keeps its start.
        if (*p == chSep && p[1] != 0 && p[1] != chSep) pName = p + 1;
    }
    return pName;
}

LPWSTR PathFindFileNameW(LPWSTR szPath) { return const_cast<LPWSTR>(PathFindFileNameW(static_cast<LPCWSTR>(szPath))); }

LPCWSTR PathFindExtensionW(LPCWSTR szPath) {
    if (szPath == nullptr) return nullptr;
    LPCWSTR pDot = nullptr;
    LPCWSTR p = szPath;
    for (; *p != 0; ++p) {
        // A '/' or a blank after the last '.' drops it, so "a.b/c" and "a.b c" have no extension.
        // The loop leaves p on the terminator, which is then the result.
        if (*p == chSep || *p == u' ')
            pDot = nullptr;
        else if (*p == u'.')
            pDot = p;
    }
    return pDot != nullptr ? pDot : p;
}

LPWSTR PathFindExtensionW(LPWSTR szPath) {
    return const_cast<LPWSTR>(PathFindExtensionW(static_cast<LPCWSTR>(szPath)));
}

void PathRemoveExtensionW(LPWSTR szPath) {
    if (szPath == nullptr) return;
    *PathFindExtensionW(szPath) = 0;
}

BOOL PathRenameExtensionW(LPWSTR szPath, LPCWSTR szExt) {
    if (szPath == nullptr || szExt == nullptr) return FALSE;
    LPWSTR pExt = PathFindExtensionW(szPath);
    // The stem runs up to the old extension's '.', or to the terminator when there is none; the
    // new extension is appended to it.
    std::u16string szResult(szPath, static_cast<size_t>(pExt - szPath));
    szResult += szExt;
    return StoreInPathBuffer(szPath, szResult);
}

std::u16string PathCanonicalize(std::u16string_view szPath) {
    const bool bAbsolute = !szPath.empty() && szPath.front() == chSep;
    std::vector<std::u16string_view> xParts;
    bool bTrailing = false;
    size_t nPos = 0;
    // The test is <= so that the text after the last '/' is visited too, even when it is empty.
    // Tracing "a/b/../c/": the parts are a, b, .., c and a final empty one; ".." pops b, and the
    // result is "a/c/".
    while (nPos <= szPath.size()) {
        size_t nEnd = szPath.find(chSep, nPos);
        if (nEnd == std::u16string_view::npos) nEnd = szPath.size();
        std::u16string_view szPart = szPath.substr(nPos, nEnd - nPos);
        const bool bLast = nEnd == szPath.size();
        if (szPart == u"..") {
            // ".." removes a real element. When there is nothing to remove, or only ".." is left,
            // a relative path keeps it and an absolute one drops it, so "../../a" stays as it is
            // and "/../a" becomes "/a".
            if (!xParts.empty() && xParts.back() != u"..")
                xParts.pop_back();
            else if (!bAbsolute)
                xParts.push_back(szPart);
        } else if (!szPart.empty() && szPart != u".") {
            xParts.push_back(szPart);
        }
        // A path that ended in '/' keeps it; one that ended in "." or ".." names a directory
        // without it.
        if (bLast) bTrailing = szPart.empty() && nEnd > 0;
        nPos = nEnd + 1;
    }
    std::u16string szOut = bAbsolute ? u"/" : u"";
    for (size_t i = 0; i < xParts.size(); ++i) {
        if (i > 0) szOut += chSep;
        szOut += xParts[i];
    }
    // The slash is added only after some element, so "/" stays "/" and does not become "//".
    if (bTrailing && !xParts.empty()) szOut += chSep;
    return szOut;
}

BOOL PathAppendW(LPWSTR szPath, LPCWSTR szMore) {
    if (szPath == nullptr || szMore == nullptr) return FALSE;
    while (*szMore == chSep) ++szMore;
    std::u16string szJoined(szPath);
    if (*szMore != 0) {
        if (!szJoined.empty() && szJoined.back() != chSep) szJoined += chSep;
        szJoined += szMore;
    }
    return StoreInPathBuffer(szPath, PathCanonicalize(szJoined));
}

BOOL PathRemoveFileSpecW(LPWSTR szPath) {
    if (szPath == nullptr || *szPath == 0) return FALSE;
    LPWSTR pLastSep = nullptr;
    for (LPWSTR p = szPath; *p != 0; ++p) {
        if (*p == chSep) pLastSep = p;
    }
    // With no '/' the whole path is one element: "a" becomes "" and the result is TRUE.
    if (pLastSep == nullptr) {
        *szPath = 0;
        return TRUE;
    }
    // The last '/' is the root: "/a" becomes "/", and "/" alone cannot shrink.
    if (pLastSep == szPath) {
        // The root stays.
        if (szPath[1] == 0) return FALSE;
        szPath[1] = 0;
        return TRUE;
    }
    *pLastSep = 0;
    return TRUE;
}

std::string PathToNative(LPCWSTR szPath) {
    if (szPath == nullptr) return std::string();
    return Utf16ToNativeName(szPath);
}

CString PathFromNative(std::string_view szNative) { return CString(NativeNameToUtf16(szNative)); }
