#include "platform/save/Upload.h"

#include "platform/FileBytes.h"
#include "platform/save/Leftovers.h"
#include "platform/FileStatusNative.h"
#include "platform/LastError.h"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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
    CUploadEnd xEnd;
    const int hFile = openat(hDir, szName, nFlags, 0666);
    if (hFile < 0) {
        xEnd.nErrno = errno;
        return xEnd;
    }
    xEnd.nStage = 1;
    size_t nDone = 0;
    xEnd.nErrno = WriteBytesAt(hFile, szData.data(), szData.size(), 0, &nDone);
    // The close hands it to the bridge.
    if (close(hFile) != 0 && xEnd.nErrno == 0) xEnd.nErrno = errno;
    if (xEnd.nErrno == 0) xEnd.nStage = 2;
    return xEnd;
}

// Whether the file szName in hDir holds szData, read back through the bridge. Allocates
// nothing, so that the child may ask too.
bool Holds(int hDir, const char* szName, const std::string& szData) {
    const int hFile = openat(hDir, szName, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (hFile < 0) return false;
    char achChunk[16384];
    size_t nDone = 0;
    bool bSame = true;
    for (;;) {
        const ssize_t nRead = read(hFile, achChunk, sizeof(achChunk));
        if (nRead < 0 && errno == EINTR) continue;
        if (nRead <= 0) {
            bSame = bSame && nRead == 0 && nDone == szData.size();
            break;
        }
        const size_t nGot = static_cast<size_t>(nRead);
        bSame = bSame && nDone + nGot <= szData.size() && memcmp(achChunk, szData.data() + nDone, nGot) == 0;
        nDone += nGot;
        if (!bSame) break;
    }
    close(hFile);
    return bSame;
}

// Whether the upload has arrived: the bridge uploads the file at its release, which comes only
// after the close has returned, and tells nobody how it went. Read back until it holds the new
// content, for a while (about 4 s).
bool HasArrived(int hDir, const char* szName, const std::string& szData) {
    for (int nTry = 0; nTry < 40; ++nTry) {
        if (Holds(hDir, szName, szData)) return true;
        const timespec xWait{0, 50 * 1000 * 1000L + nTry * 1000 * 1000L};
        nanosleep(&xWait, nullptr);
    }
    return false;
}

// The child's part, from the open to the close, told through hReport.
[[noreturn]] void Upload(int hDir, const char* szName, int nFlags, const std::string& szData, int hReport) {
    struct sigaction xIgnore = {};
    xIgnore.sa_handler = SIG_IGN;
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(nSignal, &xIgnore, nullptr);
    CUploadEnd xEnd = WriteWhole(hDir, szName, nFlags, szData);
    // Read back by the child: it holds the save's turn (the descriptor of the folder's lock is
    // its too) until it has arrived, also where the saving program was killed meanwhile.
    if (xEnd.nStage == 2 && !HasArrived(hDir, szName, szData)) {
        xEnd.nStage = 1;
        xEnd.nErrno = EIO;
    }
    (void)!write(hReport, &xEnd, sizeof(xEnd));
    _exit(0);
}

// Makes sure the server has room for szData beside the old file, by an upload of it under a
// hidden name, removed again: a server may remove a file whose upload fails midway, and the
// file saved over must not be the one. Also removes what killed saves left, now that a file of
// this save's shows whose they are. FALSE with the last error set where there is none.
BOOL HasRoom(int hDir, const std::string& szTarget, const std::string& szData) {
    std::string szProbe;
    CUploadEnd xEnd;
    for (int nTry = 0; nTry < 100 && xEnd.nStage == 0; ++nTry) {
        szProbe = NewSaveFileName();
        xEnd =
            WriteWhole(hDir, szProbe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, szData);
        if (xEnd.nStage == 0 && xEnd.nErrno != EEXIST) break;
    }
    if (xEnd.nStage == 0) return FailWithErrno(xEnd.nErrno);
    bool bRoom = xEnd.nStage == 2 && HasArrived(hDir, szProbe.c_str(), szData);
    struct stat xProbe;
    if (fstatat(hDir, szProbe.c_str(), &xProbe, AT_SYMLINK_NOFOLLOW) == 0) RemoveSaveLeftovers(hDir, szTarget, &xProbe);
    const int nErrno = xEnd.nErrno != 0 ? xEnd.nErrno : ENOSPC;
    // Gone where the server removed it after a failed upload.
    if (unlinkat(hDir, szProbe.c_str(), 0) != 0 && errno != ENOENT) bRoom = false;
    return bRoom || FailWithErrno(nErrno);
}

}  // namespace

BOOL UploadWhole(int hDir, const std::string& szName, BOOL bExisted, const std::string& szData, BOOL* pbIncomplete) {
    *pbIncomplete = FALSE;
    struct stat xStat;
    const bool bThere = fstatat(hDir, szName.c_str(), &xStat, AT_SYMLINK_NOFOLLOW) == 0;
    if (!bThere && errno != ENOENT) return FailWithErrno();
    if (bThere && !S_ISREG(xStat.st_mode)) return FailWithFileType(xStat);
    // The user chose a name that nothing had; somebody else's file has it now.
    if (bThere && !bExisted) return FailWithErrno(EEXIST);
    if (bThere && !HasRoom(hDir, szName, szData)) return FALSE;
    const int nFlags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | (bThere ? O_TRUNC : O_CREAT | O_EXCL);
    int ahReport[2];
    if (pipe2(ahReport, O_CLOEXEC) != 0) return FailWithErrno();
    const pid_t nChild = fork();
    if (nChild == 0) Upload(hDir, szName.c_str(), nFlags, szData, ahReport[1]);
    const int nForkErrno = errno;
    close(ahReport[1]);
    CUploadEnd xEnd{-1, EINTR};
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
    if (xEnd.nStage == 2) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // Ended before it could tell (killed), failed after the open, or never arrived on the server
    // (refused after the close; what it holds now is its own): the file may have changed.
    if (xEnd.nStage != 0) *pbIncomplete = TRUE;
    return FailWithErrno(xEnd.nErrno);
}
