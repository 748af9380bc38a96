// Moving in a file and flushing it through its handle.
#include "platform/CreateFile.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "tests/TestTempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(FilePointer, MoveReadAndFlush) {
    CTestTempDir xDir;
    xDir.WriteFile("f.bin", "0123456789");
    HANDLE hFile = CreateFileW(xDir.Path("f.bin"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    char aBuf[4] = {};
    DWORD nRead = 0;
    EXPECT_EQ(SetFilePointer(hFile, -3, nullptr, FILE_END), 7u);
    ASSERT_TRUE(ReadFile(hFile, aBuf, 2, &nRead, nullptr));
    EXPECT_EQ(std::string(aBuf, nRead), "78");
    EXPECT_EQ(SetFilePointer(hFile, -6, nullptr, FILE_CURRENT), 3u);
    LONG nHigh = 0;
    EXPECT_EQ(SetFilePointer(hFile, 1, &nHigh, FILE_BEGIN), 1u);
    EXPECT_EQ(nHigh, 0);
    ASSERT_TRUE(ReadFile(hFile, aBuf, 1, &nRead, nullptr));
    EXPECT_EQ(aBuf[0], '1');

    EXPECT_EQ(SetFilePointer(hFile, -5, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SetFilePointer(hFile, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(FlushFileBuffers(hFile));
    ASSERT_TRUE(CloseHandle(hFile));

    EXPECT_EQ(SetFilePointer(hFile, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FlushFileBuffers(hFile));
}

}  // namespace
