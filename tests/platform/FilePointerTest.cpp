// Moving in a file and flushing it through its handle.
#include "platform/CreateFile.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "tests/TestTempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

TEST(FilePointer, MoveReadAndFlush) {
    CTestTempDir xDir;
    xDir.WriteFile("f.bin", "0123456789");
    HANDLE hFile = CreateFileW(xDir.Path("f.bin"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    char aBuf[4] = {};
    DWORD nRead = 0;
    // On the 10-byte file "0123456789", FILE_END with -3 gives 10 - 3 = 7, and the call returns
    // the new position.
    EXPECT_EQ(SetFilePointer(hFile, -3, nullptr, FILE_END), 7u);
    ASSERT_TRUE(ReadFile(hFile, aBuf, 2, &nRead, nullptr));
    EXPECT_EQ(std::string(aBuf, nRead), "78");
    // After two bytes are read the pointer is at 9, so moving back 6 from the current position
    // gives 3.
    EXPECT_EQ(SetFilePointer(hFile, -6, nullptr, FILE_CURRENT), 3u);
    LONG nHigh = 0;
    // When a high part is passed, it is filled with the top 32 bits of the result, here 0.
    EXPECT_EQ(SetFilePointer(hFile, 1, &nHigh, FILE_BEGIN), 1u);
    EXPECT_EQ(nHigh, 0);
    ASSERT_TRUE(ReadFile(hFile, aBuf, 1, &nRead, nullptr));
    EXPECT_EQ(aBuf[0], '1');

    // A position before the start fails with ERROR_INVALID_PARAMETER, and a move method other than
    // the three known ones fails the same way.
    EXPECT_EQ(SetFilePointer(hFile, -5, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SetFilePointer(hFile, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(FlushFileBuffers(hFile));
    ASSERT_TRUE(CloseHandle(hFile));

    // After CloseHandle the value names no file, so SetFilePointer reports ERROR_INVALID_HANDLE
    // and FlushFileBuffers fails.
    EXPECT_EQ(SetFilePointer(hFile, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FlushFileBuffers(hFile));
}

TEST(FilePointer, PositionsBeyondThirtyTwoBits) {
    // Without the high part a position that does not fit 32 bits fails and nothing moves.
    CTestTempDir xDir;
    const std::string szPath = PathToNative(xDir.Path("sparse.bin"));
    // ftruncate makes the file 2^32 + 10 bytes long without writing data, so its end lies just
    // past the 32-bit range.
    const off_t nSize = (off_t{1} << 32) + 10;
    int nFd = open(szPath.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(nFd, 0);
    bool bMade = ftruncate(nFd, nSize) == 0;
    close(nFd);
    // Where the file system cannot hold such a file, the test is skipped rather than failed.
    if (!bMade) GTEST_SKIP() << "the temporary directory takes no sparse file over 4 GiB";
    HANDLE hFile = CreateFileW(xDir.Path("sparse.bin"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);

    // A zero move from the current position with a high part reads the full 64-bit position
    // without changing it.
    auto position = [&]() {
        LONG nHigh = 0;
        DWORD nLow = SetFilePointer(hFile, 0, &nHigh, FILE_CURRENT);
        return (static_cast<long long>(nHigh) << 32) | nLow;
    };
    struct {
        long long nFrom;
        LONG nDistance;
        DWORD nMethod;
    } aCases[] = {
        {0, 0, FILE_END},                     // the end lies beyond
        {0xFFFFFF00LL, 0x100, FILE_CURRENT},  // just past the last 32-bit position
        {(1LL << 32) + 5, -1, FILE_CURRENT},  // a step back that stays beyond
        {(1LL << 32) + 5, 0, FILE_CURRENT},
    };
    for (const auto& c : aCases) {
        // Each case first moves to nFrom with a 64-bit FILE_BEGIN move, then tries its own move
        // without a high part. That move must fail with ERROR_INVALID_PARAMETER and leave the
        // pointer at nFrom. For example, 0xFFFFFF00 + 0x100 = 2^32.
        LONG nHigh = static_cast<LONG>(c.nFrom >> 32);
        ASSERT_NE(SetFilePointer(hFile, static_cast<LONG>(c.nFrom & 0xFFFFFFFF), &nHigh, FILE_BEGIN),
                  INVALID_SET_FILE_POINTER);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SetFilePointer(hFile, c.nDistance, nullptr, c.nMethod), INVALID_SET_FILE_POINTER) << c.nFrom;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(position(), c.nFrom);
    }
    // With the high part the same moves succeed.
    LONG nHigh = -1;
    // A high part of -1 sign-extends the distance -1 to 64 bits. From 2^32 + 5 the pointer lands
    // at 2^32 + 4: low part 4, high part 1.
    EXPECT_EQ(SetFilePointer(hFile, -1, &nHigh, FILE_CURRENT), 4u);
    EXPECT_EQ(nHigh, 1);
    nHigh = 0;
    // The end is at 2^32 + 10: low part 10, high part 1.
    EXPECT_EQ(SetFilePointer(hFile, 0, &nHigh, FILE_END), 10u);
    EXPECT_EQ(nHigh, 1);
    // A step back into the 32-bit range is a plain success.
    EXPECT_EQ(SetFilePointer(hFile, -20, nullptr, FILE_CURRENT), 0xFFFFFFF6u);
    EXPECT_EQ(position(), 0xFFFFFFF6LL);
    ASSERT_TRUE(CloseHandle(hFile));
}

}  // namespace
