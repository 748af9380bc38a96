/*
 * Implements ShellExecuteEx with posix_spawn. The target is resolved to an executable program,
 * searched for in PATH when the name has no '/' or else taken as a path; failing that, it is
 * handed to xdg-open as a document, folder or URL. After a successful spawn a detached thread
 * waits for the child and stores its exit code in a CProcessObject, which it then signals. The
 * caller gets a handle to that object only with SEE_MASK_NOCLOSEPROCESS, and GetExitCodeProcess
 * reads the code through the handle.
 */
#include "platform/Process.h"

#include "platform/CommandLine.h"
#include "platform/Path.h"
#include "platform/Utf8.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

class CProcessObject : public CKernelObject {
public:
    explicit CProcessObject(pid_t nPid) : CKernelObject(TRUE, FALSE), m_nPid(nPid) {}

    // The code is stored under the lock before Signal, so a waiter woken by the signal reads the
    // final code and not STILL_ACTIVE.
    void Finish(DWORD nExitCode) {
        {
            std::lock_guard<std::mutex> xGuard(m_xLock);
            m_nExitCode = nExitCode;
        }
        Signal();
    }
    DWORD ExitCode() {
        std::lock_guard<std::mutex> xGuard(m_xLock);
        return m_nExitCode;
    }

    const pid_t m_nPid;

private:
    // Stays STILL_ACTIVE until ReapChild calls Finish.
    DWORD m_nExitCode = STILL_ACTIVE;
};

BOOL IsExecutableFile(const std::string& szPath) {
    struct stat xStat {};
    // stat follows links. Directories fail the S_ISREG test even when their execute bit is set.
    return stat(szPath.c_str(), &xStat) == 0 && S_ISREG(xStat.st_mode) && access(szPath.c_str(), X_OK) == 0;
}

std::string FindInPath(const std::string& szName) {
    const char* szPath = getenv("PATH");
    // These directories are searched only when PATH is unset.
    std::string szDirs = szPath != nullptr ? szPath : "/usr/local/bin:/usr/bin:/bin";
    size_t nStart = 0;
    // The test is <= so that the entry after the last ':' is also tried.
    while (nStart <= szDirs.size()) {
        size_t nEnd = szDirs.find(':', nStart);
        if (nEnd == std::string::npos) nEnd = szDirs.size();
        std::string szDir = szDirs.substr(nStart, nEnd - nStart);
        // Empty entries, from "::" or a leading or trailing ':', are skipped rather than taken as
        // the current directory.
        if (!szDir.empty()) {
            std::string szCandidate = szDir + "/" + szName;
            if (IsExecutableFile(szCandidate)) return szCandidate;
        }
        nStart = nEnd + 1;
    }
    return std::string();
}

BOOL LooksLikeUrl(const std::string& szText) {
    size_t nColon = szText.find(':');
    if (nColon == std::string::npos || nColon == 0) return FALSE;
    for (size_t i = 0; i < nColon; i++) {
        char ch = szText[i];
        if (!isalnum(static_cast<unsigned char>(ch)) && ch != '+' && ch != '-' && ch != '.') return FALSE;
    }
    return szText.compare(nColon, 3, "://") == 0 || szText.compare(0, nColon + 1, "mailto:") == 0;
}

std::string AbsolutePath(const std::string& szPath) {
    std::error_code xError;
    std::filesystem::path xAbsolute = std::filesystem::absolute(szPath, xError);
    // On failure the path comes back as given.
    return xError ? szPath : xAbsolute.string();
}

void ReapChild(std::shared_ptr<CProcessObject> pProcess) {
    int nStatus = 0;
    pid_t nResult;
    // A wait cut short by a signal is retried.
    do {
        nResult = waitpid(pProcess->m_nPid, &nStatus, 0);
    } while (nResult < 0 && errno == EINTR);
    // Stays 1 when waitpid fails or the status reports neither an exit nor a signal.
    DWORD nExitCode = 1;
    if (nResult == pProcess->m_nPid) {
        if (WIFEXITED(nStatus))
            nExitCode = static_cast<DWORD>(WEXITSTATUS(nStatus));
        else if (WIFSIGNALED(nStatus))
            nExitCode = 128u + static_cast<DWORD>(WTERMSIG(nStatus));
    }
    pProcess->Finish(nExitCode);
}

}  // namespace

BOOL ShellExecuteEx(LPSHELLEXECUTEINFO pInfo) {
    if (pInfo == nullptr) return FALSE;
    // Cleared first, so every FALSE below leaves no handle behind.
    pInfo->hProcess = nullptr;
    if (pInfo->lpFile == nullptr || pInfo->lpFile[0] == 0) return FALSE;
    if (pInfo->lpVerb != nullptr && pInfo->lpVerb[0] != 0 && Utf16ToUtf8(pInfo->lpVerb) != "open") return FALSE;

    std::string szFile = PathToNative(pInfo->lpFile);
    std::string szProgram;
    std::vector<std::string> xArgs;
    // Only a bare name that is not a URL is looked up in PATH. Otherwise, or when it is not found
    // there, the name is tried as a path from the current directory.
    if (szFile.find('/') == std::string::npos && !LooksLikeUrl(szFile)) szProgram = FindInPath(szFile);
    // Made absolute because the child changes to lpDirectory before it execs, which would change
    // what a relative path names.
    if (szProgram.empty() && IsExecutableFile(szFile)) szProgram = AbsolutePath(szFile);
    if (!szProgram.empty()) {
        // argv[0] is the file as the caller gave it, not the path that was found.
        xArgs.push_back(szFile);
        for (const std::u16string& szArg : SplitCommandLineArguments(pInfo->lpParameters)) {
            xArgs.push_back(Utf16ToUtf8(szArg));
        }
    } else {
        // A document, a folder or a URL: the desktop's opener decides how.
        struct stat xStat {};
        if (!LooksLikeUrl(szFile)) {
            // A document or folder must exist. It is made absolute because xdg-open runs in
            // lpDirectory.
            if (stat(szFile.c_str(), &xStat) != 0) return FALSE;
            szFile = AbsolutePath(szFile);
        }
        szProgram = FindInPath("xdg-open");
        if (szProgram.empty()) return FALSE;
        xArgs = {"xdg-open", szFile};
    }

    std::vector<char*> xArgv;
    // The argv pointers point into the strings of xArgs, so xArgs must stay unchanged until
    // posix_spawn returns.
    for (std::string& szArg : xArgs) xArgv.push_back(szArg.data());
    xArgv.push_back(nullptr);

    posix_spawn_file_actions_t xActions;
    if (posix_spawn_file_actions_init(&xActions) != 0) return FALSE;
    // In the child, descriptors 3 and up are closed.
    posix_spawn_file_actions_addclosefrom_np(&xActions, 3);
    std::string szDirectory = pInfo->lpDirectory != nullptr ? PathToNative(pInfo->lpDirectory) : std::string();
    if (!szDirectory.empty()) posix_spawn_file_actions_addchdir_np(&xActions, szDirectory.c_str());
    pid_t nPid = 0;
    int nResult = posix_spawn(&nPid, szProgram.c_str(), &xActions, nullptr, xArgv.data(), environ);
    posix_spawn_file_actions_destroy(&xActions);
    // nResult is an error number, not -1 with errno; on failure no process object is made.
    if (nResult != 0) return FALSE;

    // The reaper thread holds its own reference, so closing the handle before the child ends does
    // not destroy the object it signals.
    auto pProcess = std::make_shared<CProcessObject>(nPid);
    try {
        std::thread(ReapChild, pProcess).detach();
    } catch (const std::system_error&) {
        // Without a reaper the child is collected by nobody; it still ran.
    }
    if (pInfo->fMask & SEE_MASK_NOCLOSEPROCESS) pInfo->hProcess = RegisterHandle(pProcess);
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD pExitCode) {
    // Refused when the handle does not resolve to a process object.
    auto pProcess = FindHandleOf<CProcessObject>(hProcess);
    if (!pProcess || pExitCode == nullptr) return FALSE;
    *pExitCode = pProcess->ExitCode();
    return TRUE;
}
