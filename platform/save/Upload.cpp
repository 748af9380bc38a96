#include "platform/save/Upload.h"

#include "platform/FileBytes.h"
#include "platform/LastError.h"
#include "platform/save/Leftovers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// What the child tells of its end: where it stopped and why.
struct CUploadEnd {
    // 0 before the open, 1 after it (the file may have changed), 2 done.
    int nStage = 0;
    int nErrno = 0;
};

// Opens szName in hDir with nFlags, writes szData and closes it: where it stopped and why. Only
// calls that are safe after a fork of a process with threads.
CUploadEnd WriteWhole(int hDir, const char* szName, int nFlags, const std::string& szData) {
    const int hFile = openat(hDir, szName, nFlags, 0666);
    if (hFile < 0) return {0, errno};
    CUploadEnd xEnd{1, 0};
    size_t nDone = 0;
    xEnd.nErrno = WriteBytesAt(hFile, szData.data(), szData.size(), 0, &nDone);
    // The close hands it to the bridge.
    if (close(hFile) != 0 && xEnd.nErrno == 0) xEnd.nErrno = errno;
    if (xEnd.nErrno == 0) xEnd.nStage = 2;
    return xEnd;
}

// Whether the upload has arrived: the bridge uploads the file at its release, which comes only
// after the close has returned, and tells nobody how it went. Read back until the file holds the
// new content, for about 4 s.
bool HasArrived(int hDir, const char* szName, const std::string& szData) {
    for (int nTry = 0; nTry < 40; ++nTry) {
        const int hFile = openat(hDir, szName, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        const bool bSame = hFile >= 0 && CompareContent(hFile, szData, true) == 0;
        if (hFile >= 0) close(hFile);
        if (bSame) return true;
        const timespec xWait{0, 50 * 1000 * 1000L + nTry * 1000 * 1000L};
        nanosleep(&xWait, nullptr);
    }
    return false;
}

// Closes every descriptor but the standard ones and those of ahKeep: the child holds no socket,
// port or file of the program's for as long as the upload takes. Safe after a fork.
void CloseAllBut(int (&ahKeep)[3]) {
    std::sort(std::begin(ahKeep), std::end(ahKeep));
    unsigned int nFrom = 3;
    for (const int hKeep : ahKeep) {
        if (hKeep < 0 || static_cast<unsigned int>(hKeep) < nFrom) continue;
        if (static_cast<unsigned int>(hKeep) > nFrom) syscall(SYS_close_range, nFrom, hKeep - 1, 0);
        nFrom = static_cast<unsigned int>(hKeep) + 1;
    }
    syscall(SYS_close_range, nFrom, UINT_MAX, 0);
}

// The child's part, from the open to the read back, told through hReport.
[[noreturn]] void Upload(int hDir, const char* szName, const char* szCopy, int nFlags, const std::string& szData,
                         int hTurn, int hReport) {
    // Out of the program's process group and session: their end does not reach it.
    setsid();
    struct sigaction xIgnore = {};
    xIgnore.sa_handler = SIG_IGN;
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(nSignal, &xIgnore, nullptr);
    int ahKeep[3] = {hDir, hTurn, hReport};
    CloseAllBut(ahKeep);
    CUploadEnd xEnd = WriteWhole(hDir, szName, nFlags, szData);
    if (xEnd.nStage == 2 && !HasArrived(hDir, szName, szData)) {
        xEnd.nStage = 1;
        xEnd.nErrno = -1;
    }
    // The hidden copy goes once the old file holds the new content, also where the saving
    // program was killed meanwhile.
    if (xEnd.nStage == 2 && szCopy[0] != 0) unlinkat(hDir, szCopy, 0);
    (void)!write(hReport, &xEnd, sizeof(xEnd));
    _exit(0);
}

// Uploads szData under a hidden name and reads it back: the server has room for it beside the
// old file. Its name to *pszCopy, its status to *pxMade. FALSE with the last error set.
BOOL UploadCopy(int hDir, const std::string& szData, std::string* pszCopy, struct stat* pxMade, bool* pbMade) {
    CUploadEnd xEnd;
    for (int nTry = 0; nTry < 100 && xEnd.nStage == 0; ++nTry) {
        *pszCopy = NewSaveFileName();
        xEnd =
            WriteWhole(hDir, pszCopy->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, szData);
        if (xEnd.nStage == 0 && xEnd.nErrno != EEXIST) break;
    }
    if (xEnd.nStage == 0) return FailWithErrno(xEnd.nErrno);
    *pbMade = fstatat(hDir, pszCopy->c_str(), pxMade, AT_SYMLINK_NOFOLLOW) == 0;
    if (xEnd.nStage == 2 && HasArrived(hDir, pszCopy->c_str(), szData)) return TRUE;
    return xEnd.nErrno != 0 ? FailWithErrno(xEnd.nErrno) : FailWith(ERROR_NET_WRITE_FAULT);
}

// Writes the old file over in a child and waits for its word. The file may have changed
// (*pbIncomplete) wherever the child got past the open, or ended before it could tell.
BOOL UploadOver(int hDir, const std::string& szName, const std::string& szCopy, const std::string& szData, int hTurn,
                BOOL* pbIncomplete) {
    const bool bThere = !szCopy.empty();
    const int nFlags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (bThere ? O_TRUNC : O_CREAT | O_EXCL);
    int ahReport[2];
    if (pipe2(ahReport, O_CLOEXEC) != 0) return FailWithErrno();
    const pid_t nChild = fork();
    if (nChild == 0) Upload(hDir, szName.c_str(), szCopy.c_str(), nFlags, szData, hTurn, ahReport[1]);
    const int nForkErrno = errno;
    close(ahReport[1]);
    CUploadEnd xEnd{1, -1};
    if (nChild > 0) {
        CUploadEnd xTold;
        ssize_t nRead;
        while ((nRead = read(ahReport[0], &xTold, sizeof(xTold))) < 0 && errno == EINTR) {
        }
        if (nRead == static_cast<ssize_t>(sizeof(xTold))) xEnd = xTold;
        while (waitpid(nChild, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    close(ahReport[0]);
    if (nChild < 0) return FailWithErrno(nForkErrno);
    if (xEnd.nStage == 2) return TRUE;
    if (xEnd.nStage != 0) *pbIncomplete = TRUE;
    // -1: it never read back as the new content, or the child ended without a word.
    return xEnd.nErrno > 0 ? FailWithErrno(xEnd.nErrno) : FailWith(ERROR_NET_WRITE_FAULT);
}

}  // namespace

BOOL UploadWhole(int hDir, const std::string& szName, bool bThere, const std::string& szData, int hTurn,
                 const CFileSystem& xFs, BOOL* pbIncomplete) {
    *pbIncomplete = FALSE;
    std::string szCopy;
    struct stat xMade;
    bool bMade = false;
    BOOL bOk = !bThere || UploadCopy(hDir, szData, &szCopy, &xMade, &bMade);
    if (bOk) bOk = UploadOver(hDir, szName, szCopy, szData, hTurn, pbIncomplete);
    // Gone already where the child removed it, or the server after a failed upload.
    if (!szCopy.empty() && !bOk) unlinkat(hDir, szCopy.c_str(), 0);
    // Judged by the copy this save made, where it made one.
    RemoveSaveLeftovers(hDir, szName, xFs, bMade ? &xMade : nullptr);
    return bOk;
}
