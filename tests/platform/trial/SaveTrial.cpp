// tavelin-save-trial: one whole-file save through the public API, for trials on real file
// systems (tests/platform/save-on-filesystems.sh). It does what the program does when it
// saves a project: BeginFileSave, WriteFile in pieces, CommitFileSave.
//
//   tavelin-save-trial [--ready FIFO --go FIFO [--at-first-write | --at-new-file]]
//                      [--kill-after-us N | --kill-group-after-us N] [--commit-time]
//                      [--drop] [--refuse CALL:ERRNO[,CALL:ERRNO...]] PATH SRCFILE
//   tavelin-save-trial --loop UNTIL TAG [--refuse CALL:ERRNO[,CALL:ERRNO...]] PATH SRCFILE
//   tavelin-save-trial --hold-lock PATH
//   tavelin-save-trial --hidden-name
//
// Saves the bytes of SRCFILE to PATH. Prints "ok", or the failure text and whether the
// commit said the file on disk is now incomplete.
// --loop saves one after the other, as a user who saves often does, until the clock passes
// UNTIL (microseconds since 1970, as the shell's EPOCHREALTIME), each save the bytes of SRCFILE
// and a line "save TAG N" (N counting the saves from 1), so that the file tells which save put
// it there; one line for each save: its exit code (as below), TAG-N, the microseconds when it
// began and when it ended, and its words.
//   --ready FIFO       after writing, write one byte to FIFO: this saver is set to commit
//   --go FIFO          then wait until something is written to FIFO before the commit, so
//                      that several savers, started apart, commit at the same moment
//   --at-first-write   say ready and wait for go at the commit's first write instead (the
//                      write waits meanwhile), so that another program can act just then
//   --at-new-file      the same once the commit has made its new file, before it writes or
//                      gives it rights (at the commit's first flock: the new file's own,
//                      where no leftover of a killed save lies beside PATH)
//   --kill-after-us N  N microseconds after the commit starts, the saver ends itself with
//                      SIGKILL, exactly as a kill -9 from outside would end it
//   --kill-group-after-us N
//                      the same for the saver's whole process group, as the end of a desktop
//                      session or kill -9 -- -PGID ends it with every process it started that
//                      stayed in the group; the saver first makes a session and a group of its
//                      own (as setsid does), so that the kill reaches nothing of its caller's
//   --commit-time      also prints "commit-us N", how long the commit took
//   --drop             closes the save without a commit instead, as a cancelled save does,
//                      and prints "dropped"
//   --refuse LIST      before the save starts, each system call CALL of the list fails with
//                      ERRNO for the whole saver, as a sandbox's filter makes it fail; CALL is
//                      statx, fstatfs, faccessat2, renameat2, linkat or fallocate, or
//                      fcntl-ofd: fcntl for its open-file-description locks only (F_OFD_SETLK,
//                      F_OFD_SETLKW, F_OFD_GETLK), as sandboxes that allow plain locks refuse
//                      them; ERRNO is EPERM, EACCES or ENOSYS
// --hold-lock takes the lock that saves of PATH take turns by, as another save does while it
// changes the file, prints "held" and keeps it until its standard input ends (exit 0); exit 1
// with the reason where the lock cannot be had.
// --hidden-name prints a name such as a save of the user who runs it gives its new file, with
// that user's mark, so that a trial can put another user's file under a name of this user's.
// Exit: 0 saved; 1 refused and the old file said to be intact; 2 refused and said to be
// incomplete; 3 the trial itself could not run (usage, SRCFILE or a FIFO unusable).
#include "platform/FileSave.h"

#include "platform/CString.h"
#include "platform/save/Leftovers.h"
#include "platform/save/Turn.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/Path.h"
#include "platform/Utf8.h"
#include "tests/TestSystemCallFilter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: tavelin-save-trial [--ready FIFO --go FIFO [--at-first-write | --at-new-file]]\n"
                 "                          [--kill-after-us N | --kill-group-after-us N] [--commit-time] [--drop]\n"
                 "                          [--refuse CALL:ERRNO[,CALL:ERRNO...]] PATH SRCFILE\n"
                 "       tavelin-save-trial --loop UNTIL TAG [--refuse CALL:ERRNO[,CALL:ERRNO...]] PATH SRCFILE\n"
                 "       tavelin-save-trial --hold-lock PATH\n"
                 "       tavelin-save-trial --hidden-name\n"
                 "CALL: statx, fstatfs, faccessat2, renameat2, linkat, fallocate, fcntl-ofd;"
                 " ERRNO: EPERM, EACCES, ENOSYS\n");
    return 3;
}

// A name --refuse takes and the number it stands for.
struct CNamedValue {
    const char* szName;
    long nValue;
};
// The calls of the save that sandboxes are known to refuse, and what their filters answer.
// fcntl-ofd stands for fcntl's open-file-description lock commands alone (kOfdLocks).
const long kOfdLocks = -2;
const CNamedValue axRefusableCalls[] = {
    {"statx", __NR_statx},           {"fstatfs", __NR_fstatfs},     {"renameat2", __NR_renameat2},
    {"linkat", __NR_linkat},         {"fallocate", __NR_fallocate}, {"fcntl-ofd", kOfdLocks},
#ifdef __NR_faccessat2
    {"faccessat2", __NR_faccessat2},
#endif
};
const CNamedValue axRefusalErrnos[] = {{"EPERM", EPERM}, {"EACCES", EACCES}, {"ENOSYS", ENOSYS}};

// The value of szName in the table, or -1.
template <size_t N>
long Lookup(const CNamedValue (&axTable)[N], const std::string& szName) {
    for (const CNamedValue& xEntry : axTable) {
        if (szName == xEntry.szName) return xEntry.nValue;
    }
    return -1;
}

// Parses "CALL:ERRNO[,CALL:ERRNO...]" into pairs of call number and errno; false when a part
// is not of that form or names a call or errno not in the tables.
bool ParseRefusals(const std::string& szList, std::vector<std::pair<long, int>>& axRefusals) {
    size_t nStart = 0;
    for (;;) {
        const size_t nEnd = std::min(szList.find(',', nStart), szList.size());
        const std::string szPart = szList.substr(nStart, nEnd - nStart);
        const size_t nColon = szPart.find(':');
        if (nColon == std::string::npos) return false;
        const long nNr = Lookup(axRefusableCalls, szPart.substr(0, nColon));
        const long nErrno = Lookup(axRefusalErrnos, szPart.substr(nColon + 1));
        if ((nNr < 0 && nNr != kOfdLocks) || nErrno < 0) return false;
        axRefusals.emplace_back(nNr, static_cast<int>(nErrno));
        if (nEnd == szList.size()) return true;
        nStart = nEnd + 1;
    }
}

// Refuses what ParseRefusals found, for this thread and those it starts later.
bool Refuse(long nNr, int nErrno) {
    if (nNr != kOfdLocks) return RefuseSystemCall(nNr, nErrno);
    return RefuseSystemCallFor(__NR_fcntl, 1, {F_OFD_GETLK, F_OFD_SETLK, F_OFD_SETLKW}, nErrno);
}

// Tells the caller that this saver is set: one byte to szReadyFifo.
bool SayReady(const std::string& szReadyFifo) {
    const int hReady = open(szReadyFifo.c_str(), O_WRONLY | O_CLOEXEC);
    const bool bSaid = hReady >= 0 && write(hReady, "r", 1) == 1;
    if (hReady >= 0) close(hReady);
    return bSaid;
}

// Waits until the caller writes to the go FIFO, opened before the saver said it was ready.
// Every saver sleeps in poll and all wake on the same write; bounded, so that a caller that
// went away cannot hang the suite.
bool WaitForGo(int hGo) {
    struct pollfd xPoll = {hGo, POLLIN, 0};
    int nReady;
    do {
        nReady = poll(&xPoll, 1, 30000);
    } while (nReady < 0 && errno == EINTR);
    return nReady == 1 && (xPoll.revents & POLLIN) != 0;
}

// What a commit said, as the trial prints it.
std::string CommitWords(BOOL bSaved, BOOL bIncomplete) {
    if (bSaved) return "ok";
    return "refused: " + Utf16ToUtf8(GetLastErrorText().Str()) + "; " +
           (bIncomplete ? "the file is now incomplete" : "the old file is said to be intact");
}

// Starts a save of szPath and hands it szContent; INVALID_HANDLE_VALUE with *pszWords saying why
// not.
HANDLE BeginAndWrite(const CString& szPath, const std::string& szContent, std::string* pszWords) {
    HANDLE hSave = BeginFileSave(szPath);
    if (hSave == INVALID_HANDLE_VALUE) {
        *pszWords = "refused at start: " + Utf16ToUtf8(GetLastErrorText().Str());
        return hSave;
    }
    // In pieces, as the program's text writer hands them over.
    const size_t nPiece = 64 * 1024;
    for (size_t nDone = 0; nDone < szContent.size(); nDone += nPiece) {
        const DWORD nToWrite = static_cast<DWORD>(std::min(nPiece, szContent.size() - nDone));
        DWORD nWritten = 0;
        if (!WriteFile(hSave, szContent.data() + nDone, nToWrite, &nWritten, nullptr) || nWritten != nToWrite) {
            *pszWords = "write refused: " + Utf16ToUtf8(GetLastErrorText().Str());
            CloseHandle(hSave);
            return INVALID_HANDLE_VALUE;
        }
    }
    return hSave;
}

// Microseconds since 1970.
long long NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The saves of --loop; its exit code 0 whatever they said, which each save's line tells.
int SaveLoop(const CString& szPath, const std::string& szContent, long long nUntilUs, const std::string& szTag) {
    for (int nSave = 1; NowUs() < nUntilUs; ++nSave) {
        const std::string szData = szContent + "save " + szTag + " " + std::to_string(nSave) + "\r\n";
        const long long nStartUs = NowUs();
        std::string szWords;
        int nExit = 1;
        HANDLE hSave = BeginAndWrite(szPath, szData, &szWords);
        if (hSave != INVALID_HANDLE_VALUE) {
            BOOL bIncomplete = FALSE;
            const BOOL bSaved = CommitFileSave(hSave, &bIncomplete);
            nExit = bSaved ? 0 : bIncomplete ? 2 : 1;
            szWords = CommitWords(bSaved, bIncomplete);
        }
        std::printf("%d %s-%d %lld %lld %s\n", nExit, szTag.c_str(), nSave, nStartUs, NowUs(), szWords.c_str());
        std::fflush(stdout);
    }
    return 0;
}

int HoldLock(const char* szPath) {
    const int hFile = open(szPath, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (hFile < 0) {
        std::printf("%s\n", std::strerror(errno));
        return 1;
    }
    CSaveLock xLock(hFile, false);
    if (xLock.State() != ELock::Held) {
        std::printf("%s\n", Utf16ToUtf8(GetLastErrorText().Str()).c_str());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char chByte;
    for (;;) {
        const ssize_t nRead = read(STDIN_FILENO, &chByte, 1);
        if (nRead == 0 || (nRead < 0 && errno != EINTR)) return 0;
    }
}

}  // namespace

int main(int nArgs, char** pArgs) {
    if (nArgs == 3 && std::strcmp(pArgs[1], "--hold-lock") == 0) return HoldLock(pArgs[2]);
    if (nArgs == 2 && std::strcmp(pArgs[1], "--hidden-name") == 0) {
        std::printf("%s\n", NewSaveFileName().c_str());
        return 0;
    }
    std::string szReadyFifo;
    std::string szGoFifo;
    long nKillAfterUs = -1;
    bool bKillGroup = false;
    long long nLoopUntilUs = -1;
    std::string szLoopTag;
    bool bCommitTime = false;
    bool bDrop = false;
    // The system call the commit is held at, for --at-first-write and --at-new-file.
    long nHoldAt = -1;
    std::vector<std::pair<long, int>> axRefusals;
    int nArg = 1;
    for (; nArg < nArgs && std::strncmp(pArgs[nArg], "--", 2) == 0; ++nArg) {
        const std::string szOption = pArgs[nArg];
        if (szOption == "--commit-time") {
            bCommitTime = true;
        } else if (szOption == "--drop") {
            bDrop = true;
        } else if (szOption == "--at-first-write") {
            nHoldAt = __NR_pwrite64;
        } else if (szOption == "--at-new-file") {
            nHoldAt = __NR_flock;
        } else if (szOption == "--ready" && nArg + 1 < nArgs) {
            szReadyFifo = pArgs[++nArg];
        } else if (szOption == "--go" && nArg + 1 < nArgs) {
            szGoFifo = pArgs[++nArg];
        } else if ((szOption == "--kill-after-us" || szOption == "--kill-group-after-us") && nArg + 1 < nArgs &&
                   nKillAfterUs < 0) {
            bKillGroup = szOption == "--kill-group-after-us";
            nKillAfterUs = std::strtol(pArgs[++nArg], nullptr, 10);
        } else if (szOption == "--loop" && nArg + 2 < nArgs) {
            nLoopUntilUs = std::strtoll(pArgs[++nArg], nullptr, 10);
            szLoopTag = pArgs[++nArg];
        } else if (szOption == "--refuse" && nArg + 1 < nArgs) {
            if (!ParseRefusals(pArgs[++nArg], axRefusals)) return Usage();
        } else {
            return Usage();
        }
    }
    if (nArgs - nArg != 2 || szReadyFifo.empty() != szGoFifo.empty() || (nHoldAt >= 0 && szGoFifo.empty()) ||
        (nLoopUntilUs >= 0 && (!szGoFifo.empty() || nKillAfterUs >= 0 || bCommitTime || bDrop))) {
        return Usage();
    }
    const CString szPath = PathFromNative(pArgs[nArg]);
    std::ifstream xSource(pArgs[nArg + 1], std::ios::binary);
    if (!xSource) {
        std::fprintf(stderr, "cannot read %s\n", pArgs[nArg + 1]);
        return 3;
    }
    // In one piece: a byte at a time takes most of a second for a project of some MB in a build
    // with sanitizers, which rounds of saves of such projects would pay over and over.
    std::ostringstream xRead;
    xRead << xSource.rdbuf();
    const std::string szContent = std::move(xRead).str();
    // Opened without waiting for a writer; poll then sleeps until the caller writes.
    const int hGo = szGoFifo.empty() ? -1 : open(szGoFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (!szGoFifo.empty() && hGo < 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", szGoFifo.c_str(), std::strerror(errno));
        return 3;
    }
    // Set while this is the only thread: the kill thread and the hook's threads, started
    // later, inherit the filters, as every thread of a sandboxed program has them.
    for (const auto& [nNr, nErrno] : axRefusals) {
        if (!Refuse(nNr, nErrno)) {
            std::fprintf(stderr, "no system call filter here: %s\n", std::strerror(errno));
            return 3;
        }
    }

    // A group of its own, or the kill would reach the caller's group too.
    if (bKillGroup && setsid() < 0) {
        std::fprintf(stderr, "no session of its own: %s\n", std::strerror(errno));
        return 3;
    }

    if (nLoopUntilUs >= 0) return SaveLoop(szPath, szContent, nLoopUntilUs, szLoopTag);
    std::string szWords;
    HANDLE hSave = BeginAndWrite(szPath, szContent, &szWords);
    if (hSave == INVALID_HANDLE_VALUE) {
        std::printf("%s\n", szWords.c_str());
        return 1;
    }
    std::unique_ptr<CFirstSystemCallHook> pHook;
    bool bGo = true;
    if (nHoldAt >= 0) {
        pHook = std::make_unique<CFirstSystemCallHook>(nHoldAt, [&] { bGo = SayReady(szReadyFifo) && WaitForGo(hGo); });
        if (!pHook->IsSet()) {
            std::fprintf(stderr, "no system call hook here: %s\n", std::strerror(errno));
            CloseHandle(hSave);
            return 3;
        }
    } else if (hGo >= 0 && (!SayReady(szReadyFifo) || !WaitForGo(hGo))) {
        std::fprintf(stderr, "no go from %s\n", szGoFifo.c_str());
        CloseHandle(hSave);
        return 3;
    }
    if (bDrop) {
        CloseHandle(hSave);
        std::printf("dropped\n");
        return 0;
    }
    if (nKillAfterUs >= 0) {
        std::thread([nKillAfterUs, bKillGroup] {
            std::this_thread::sleep_for(std::chrono::microseconds(nKillAfterUs));
            kill(bKillGroup ? 0 : getpid(), SIGKILL);
        }).detach();
    }
    BOOL bIncomplete = FALSE;
    const auto xStart = std::chrono::steady_clock::now();
    const BOOL bSaved = CommitFileSave(hSave, &bIncomplete);
    const bool bHeld = pHook == nullptr || pHook->HasRun();
    const auto nCommitUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - xStart).count();
    std::printf("%s\n", CommitWords(bSaved, bIncomplete).c_str());
    if (bCommitTime) std::printf("commit-us %lld\n", static_cast<long long>(nCommitUs));
    // The hook's thread sets bGo: it ends first.
    pHook.reset();
    if (!bHeld || !bGo) std::printf("the commit never got there, or no go from %s\n", szGoFifo.c_str());
    std::fflush(stdout);
    const int nExit = !bHeld || !bGo ? 3 : bSaved ? 0 : bIncomplete ? 2 : 1;
    // A kill still pending must not find a process half way through its exit.
    if (nKillAfterUs >= 0) _exit(nExit);
    if (hGo >= 0) close(hGo);
    return nExit;
}
