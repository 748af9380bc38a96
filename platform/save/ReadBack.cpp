/*
 * Reads the file back from its start in chunks of 64 KiB and compares each chunk with the same
 * part of szData, stopping at the first difference or at the file's end.
 */
#include "platform/save/ReadBack.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int CompareContent(int hFile, const std::string& szData, bool bFresh) {
    if (bFresh) {
        struct statx xFresh;
        statx(hFile, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &xFresh);
        posix_fadvise(hFile, 0, 0, POSIX_FADV_DONTNEED);
    }
    char achChunk[65536];
    size_t nDone = 0;
    for (;;) {
        const ssize_t nRead = pread(hFile, achChunk, sizeof(achChunk), static_cast<off_t>(nDone));
        if (nRead < 0 && errno == EINTR) continue;
        if (nRead < 0) return errno;
        // At the end of the file it matches only where all of szData was met, so a file of 8 bytes
        // for 10 saved gives -1.
        if (nRead == 0) return nDone == szData.size() ? 0 : -1;
        const size_t nGot = static_cast<size_t>(nRead);
        // The size check comes first, so memcmp never reads past szData: a file of 12 bytes for 10
        // saved gives -1 here.
        if (nDone + nGot > szData.size() || memcmp(achChunk, szData.data() + nDone, nGot) != 0) return -1;
        nDone += nGot;
    }
}
