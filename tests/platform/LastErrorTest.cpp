// The words of a failure: the system's for the errno behind it, else our own for the code,
// each naming the code's own cause.
#include "platform/LastError.h"

#include "platform/Clock.h"
#include "platform/CreateFile.h"
#include "platform/FileFind.h"
#include "platform/FileOps.h"
#include "platform/FileSave.h"
#include "platform/Registry.h"
#include "platform/Socket.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Reads the last error's words as UTF-8, so they can be compared with strerror and plain literals.
std::string Text() { return Utf16ToUtf8(GetLastErrorText().Str()); }

TEST(LastError, AnErrnoGivesTheSystemsWords) {
    // A delete under a missing folder fails with ENOENT behind its code, and the words are
    // strerror's for that errno.
    EXPECT_FALSE(DeleteFileW(u"/nonexistent-tavelin-dir/missing"));
    EXPECT_EQ(Text(), strerror(ENOENT));
    // The code is coarser than the errno behind it.
    FailWithErrno(EROFS);
    // EROFS is reported as ERROR_ACCESS_DENIED, yet the text is still strerror(EROFS): the words
    // come from the errno kept with the failure, not from the coarser code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Text(), strerror(EROFS));
    // Success has no words at all, not those of the previous failure.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Text(), "");
}

TEST(LastError, EveryCodeWithoutAnErrnoNamesItsOwnCause) {
    // Codes a user meets in a failure box.
    const struct {
        DWORD nCode;
        const char* szText;
    } axShown[] = {
        {ERROR_FILE_NOT_FOUND, "No such file or directory"},
        {ERROR_PATH_NOT_FOUND, "No such file or directory"},
        {ERROR_ACCESS_DENIED, "Permission denied"},
        {ERROR_DISK_FULL, "No space left on device"},
        {ERROR_FILE_EXISTS, "File exists"},
        {ERROR_ALREADY_EXISTS, "File exists"},
        {ERROR_BAD_FILE_TYPE, "Not a regular file"},
        {ERROR_INVALID_HANDLE, "Invalid handle"},
    };
    // These codes are set with SetLastError alone and carry no errno, so their words come from the
    // program's own table. Several codes share one phrase, for example both not-found codes read
    // "No such file or directory".
    for (const auto& xCase : axShown) {
        SetLastError(xCase.nCode);
        EXPECT_EQ(Text(), xCase.szText) << xCase.nCode;
    }
    // An empty path is a missing one, not "Not a directory".
    EXPECT_EQ(CreateFileW(u"", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    // An empty path fails as ERROR_PATH_NOT_FOUND, which keeps the message about a missing file.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Text(), "No such file or directory");

    // Every code the platform reports has words of its own.
    const DWORD anCodes[] = {
        ERROR_FILE_NOT_FOUND,
        ERROR_PATH_NOT_FOUND,
        ERROR_ACCESS_DENIED,
        ERROR_INVALID_HANDLE,
        ERROR_NOT_ENOUGH_MEMORY,
        ERROR_NO_MORE_FILES,
        ERROR_GEN_FAILURE,
        ERROR_SHARING_VIOLATION,
        ERROR_LOCK_VIOLATION,
        ERROR_BUSY,
        ERROR_FILE_INVALID,
        ERROR_WRITE_FAULT,
        ERROR_NET_WRITE_FAULT,
        ERROR_NOT_SUPPORTED,
        ERROR_FILE_EXISTS,
        ERROR_INVALID_PARAMETER,
        ERROR_DISK_FULL,
        ERROR_INSUFFICIENT_BUFFER,
        ERROR_ALREADY_EXISTS,
        ERROR_BAD_FILE_TYPE,
        ERROR_MORE_DATA,
        ERROR_NO_MORE_ITEMS,
        ERROR_OPERATION_ABORTED,
        ERROR_INVALID_FLAGS,
        ERROR_BADKEY,
        ERROR_CANTOPEN,
        ERROR_CANTREAD,
        ERROR_CANTWRITE,
        ERROR_REGISTRY_CORRUPT,
        ERROR_KEY_DELETED,
        ERROR_PRIVILEGE_NOT_HELD,
        ERROR_TIMEOUT,
        WSAEINTR,
        WSAEBADF,
        WSAEACCES,
        WSAEFAULT,
        WSAEINVAL,
        WSAEMFILE,
        WSAEWOULDBLOCK,
        WSAEINPROGRESS,
        WSAEALREADY,
        WSAENOTSOCK,
        WSAEMSGSIZE,
        WSAENOPROTOOPT,
        WSAEAFNOSUPPORT,
        WSAEADDRINUSE,
        WSAEADDRNOTAVAIL,
        WSAENETDOWN,
        WSAENETUNREACH,
        WSAECONNABORTED,
        WSAECONNRESET,
        WSAENOBUFS,
        WSAEISCONN,
        WSAENOTCONN,
        WSAETIMEDOUT,
        WSAECONNREFUSED,
        WSAEHOSTDOWN,
        WSAEHOSTUNREACH,
        WSAVERNOTSUPPORTED,
        WSANOTINITIALISED,
        WSASYSCALLFAILURE,
        WSAHOST_NOT_FOUND,
        WSATRY_AGAIN,
        WSANO_RECOVERY,
        WSANO_DATA,
    };
    // Each code must give text that is neither empty nor the fallback "Error <number>"; that shows
    // the table holds an entry for the code.
    for (DWORD nCode : anCodes) {
        SetLastError(nCode);
        const std::string szText = Text();
        EXPECT_FALSE(szText.empty()) << nCode;
        EXPECT_NE(szText, "Error " + std::to_string(nCode));
    }
    // A code nobody sets says only its number.
    SetLastError(4242);
    // 4242 has no entry, so it falls back to "Error " followed by its decimal number.
    EXPECT_EQ(Text(), "Error 4242");
}

}  // namespace
