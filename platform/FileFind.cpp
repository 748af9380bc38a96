/*
 * Runs the search over POSIX calls. FindFirstFileW splits the pattern at its last '/'. It either
 * stats the exact path or reads the folder, keeping names that pass MatchFileNamePattern and can
 * be statted, sorted by name. It gives the first match at once and stores all of them in a
 * CFindState registered in the handle table. FindNextFileW hands out the rest by index; FindClose
 * refuses any handle that is not a search.
 */
#include "platform/FileFind.h"

#include "platform/FileStatusNative.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/Path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One match, taken at search start; later changes to the file are not seen.
struct CFindMatch {
    std::u16string szName;
    DWORD dwAttributes;
    ULONGLONG nSize;
};

// The search handle: every match, taken when the search starts. It lives in the handle
// table, so a closed or made-up search handle is refused.
class CFindState : public CHandleObject {
public:
    std::mutex xLock;
    std::vector<CFindMatch> xMatches;
    // Index of the next match to hand out; set to 1 once the first has been given.
    size_t nNext = 0;
};

// Example: "ab.tvc" against "*.tvc": the star is noted, '.' fails on 'a' and then on 'b', each
// time retrying after the star one name character later, then ".tvc" matches to the end.
bool MatchFrom(const WCHAR* pName, const WCHAR* pPattern) {
    // Iterative with one back-track point, so a long pattern of stars cannot explode.
    const WCHAR* pStar = nullptr;
    const WCHAR* pStarName = nullptr;
    while (*pName != 0) {
        if (*pPattern == u'*') {
            pStar = pPattern++;
            pStarName = pName;
        } else if (*pPattern != 0 && (*pPattern == u'?' || *pPattern == *pName)) {
            ++pPattern;
            ++pName;
        } else if (pStar != nullptr) {
            pPattern = pStar + 1;
            pName = ++pStarName;
        } else {
            return false;
        }
    }
    while (*pPattern == u'*') ++pPattern;
    return *pPattern == 0;
}

bool StatMatch(const std::string& szNativePath, std::u16string szName, CFindMatch& xMatch) {
    struct stat xStat;
    // A link whose target is missing fails stat but is still listed, by lstat's view of the link
    // itself.
    if (stat(szNativePath.c_str(), &xStat) != 0 && lstat(szNativePath.c_str(), &xStat) != 0) return false;
    // cFileName holds MAX_PATH characters with its terminator, so longer names are dropped.
    if (szName.size() >= MAX_PATH) return false;
    xMatch.dwAttributes = FileAttributesFromStat(xStat, szName.c_str());
    xMatch.nSize = S_ISDIR(xStat.st_mode) ? 0 : static_cast<ULONGLONG>(xStat.st_size);
    xMatch.szName = std::move(szName);
    return true;
}

void FillFindData(const CFindMatch& xMatch, WIN32_FIND_DATAW* pData) {
    // A null pData is allowed: the match is consumed without copying.
    if (pData == nullptr) return;
    pData->dwFileAttributes = xMatch.dwAttributes;
    pData->nFileSizeHigh = static_cast<DWORD>(xMatch.nSize >> 32);
    pData->nFileSizeLow = static_cast<DWORD>(xMatch.nSize & 0xFFFFFFFFu);
    std::copy(xMatch.szName.begin(), xMatch.szName.end(), pData->cFileName);
    pData->cFileName[xMatch.szName.size()] = 0;
}

}  // namespace

BOOL MatchFileNamePattern(LPCWSTR szName, LPCWSTR szPattern) {
    if (szName == nullptr || szPattern == nullptr) return FALSE;
    // Special case, since MatchFrom would demand a dot and miss names without one.
    if (std::u16string_view(szPattern) == u"*.*") return TRUE;
    return MatchFrom(szName, szPattern) ? TRUE : FALSE;
}

HANDLE FindFirstFileW(LPCWSTR szPattern, WIN32_FIND_DATAW* pData) {
    if (szPattern == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string_view szAll(szPattern);
    const size_t nSep = szAll.rfind(u'/');
    std::u16string szNamePattern(nSep == std::u16string_view::npos ? szAll : szAll.substr(nSep + 1));
    // A pattern ending in '/' leaves no name to match.
    if (szNamePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    // Filled before it is registered, so no lock is needed here.
    auto pState = std::make_shared<CFindState>();
    // Without wildcards only the path itself is looked up, and its failure reason becomes the last
    // error.
    if (szNamePattern.find_first_of(u"*?") == std::u16string::npos) {
        CFindMatch xMatch;
        if (!StatMatch(PathToNative(szPattern), szNamePattern, xMatch)) {
            FailWithErrno();
            return INVALID_HANDLE_VALUE;
        }
        pState->xMatches.push_back(std::move(xMatch));
    } else {
        std::u16string szDir(nSep == std::u16string_view::npos ? u"." : szAll.substr(0, nSep + 1));
        std::string szNativeDir = PathToNative(szDir.c_str());
        DIR* pDir = opendir(szNativeDir.c_str());
        if (pDir == nullptr) {
            FailWithErrno();
            return INVALID_HANDLE_VALUE;
        }
        // So "." becomes "./" and entry names can be appended directly.
        if (szNativeDir.back() != '/') szNativeDir += '/';
        while (const dirent* pEntry = readdir(pDir)) {
            CString szName = PathFromNative(pEntry->d_name);
            if (!MatchFileNamePattern(szName, szNamePattern.c_str())) continue;
            CFindMatch xMatch;
            // Entries that vanish or cannot be statted between readdir and stat are skipped
            // silently.
            if (StatMatch(szNativeDir + pEntry->d_name, szName.Str(), xMatch))
                pState->xMatches.push_back(std::move(xMatch));
        }
        closedir(pDir);
        // readdir order is unspecified; sorting by UTF-16 code units makes the order repeatable.
        std::sort(pState->xMatches.begin(), pState->xMatches.end(),
                  [](const CFindMatch& a, const CFindMatch& b) { return a.szName < b.szName; });
    }
    if (pState->xMatches.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    FillFindData(pState->xMatches[0], pData);
    pState->nNext = 1;
    return RegisterHandle(std::move(pState));
}

BOOL FindNextFileW(HANDLE hFind, WIN32_FIND_DATAW* pData) {
    // Null for a closed, unknown or non-search handle.
    std::shared_ptr<CFindState> pState = FindHandleOf<CFindState>(hFind);
    if (pState == nullptr) return FALSE;
    // Concurrent calls on one handle each get a different match.
    std::lock_guard<std::mutex> xGuard(pState->xLock);
    if (pState->nNext >= pState->xMatches.size()) return FailWith(ERROR_NO_MORE_FILES);
    FillFindData(pState->xMatches[pState->nNext++], pData);
    return TRUE;
}

BOOL FindClose(HANDLE hFind) {
    // Only a search handle: other handles are closed with CloseHandle.
    if (FindHandleOf<CFindState>(hFind) == nullptr) return FALSE;
    return CloseHandle(hFind);
}
