/*
 * Positional reads and writes through pread and pwrite, which leave the descriptor's file offset
 * where it was; each loops over short transfers and retries EINTR.
 */
#include "platform/FileBytes.h"

#include <cerrno>
#include <unistd.h>

int WriteBytesAt(int hFd, const char* pData, size_t nBytes, off_t nOffset, size_t* pnDone) {
    *pnDone = 0;
    while (*pnDone < nBytes) {
        ssize_t n = pwrite(hFd, pData + *pnDone, nBytes - *pnDone, nOffset + static_cast<off_t>(*pnDone));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes would repeat forever, so it ends as ENOSPC; *pnDone still counts the
        // bytes written before.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        *pnDone += static_cast<size_t>(n);
    }
    return 0;
}

int ReadBytesAt(int hFd, size_t nBytes, off_t nOffset, std::string* pszOut) {
    pszOut->assign(nBytes, '\0');
    size_t nRead = 0;
    while (nRead < nBytes) {
        ssize_t n = pread(hFd, pszOut->data() + nRead, nBytes - nRead, nOffset + static_cast<off_t>(nRead));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        nRead += static_cast<size_t>(n);
    }
    // Trims the zero-filled string to what was read; for example, asking for 100 bytes at 50 bytes
    // before the end leaves 50.
    pszOut->resize(nRead);
    return 0;
}
