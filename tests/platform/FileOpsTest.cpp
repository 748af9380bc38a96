#include "platform/FileOps.h"

#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char szTemplate[] = "/tmp/tavelin-fileops-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_szDir = szTemplate;
    }
    void TearDown() override { std::filesystem::remove_all(m_szDir); }

    CString Path(const char* szName) const { return CString(Utf8ToUtf16(m_szDir + "/" + szName)); }
    void Put(const char* szName, const std::string& szContent) const {
        std::ofstream(m_szDir + "/" + szName, std::ios::binary) << szContent;
    }
    std::string Get(const char* szName) const {
        std::ifstream xFile(m_szDir + "/" + szName, std::ios::binary);
        std::stringstream x;
        x << xFile.rdbuf();
        return x.str();
    }

    std::string m_szDir;
};

TEST_F(FileOpsTest, MoveNeverReplacesAndDeleteTakesOnlyFiles) {
    Put("a", "A");
    Put("b", "B");
    EXPECT_FALSE(MoveFile(Path("a"), Path("b")));
    EXPECT_EQ(Get("a"), "A");
    EXPECT_EQ(Get("b"), "B");
    EXPECT_TRUE(MoveFile(Path("a"), Path("c")));
    EXPECT_FALSE(GetPathStatus(Path("a")));
    EXPECT_EQ(Get("c"), "A");

    std::filesystem::create_directory(m_szDir + "/d");
    EXPECT_FALSE(DeleteFile(Path("d")));
    EXPECT_FALSE(DeleteFile(Path("missing")));
    EXPECT_TRUE(DeleteFile(Path("c")));
    EXPECT_FALSE(GetPathStatus(Path("c")));

    ULONGLONG nSize = 0;
    EXPECT_TRUE(GetPathStatus(Path("b"), &nSize));
    EXPECT_EQ(nSize, 1u);
    EXPECT_TRUE(GetPathStatus(Path("d")));

    std::vector<CString> aszNames;
    EXPECT_TRUE(ListDirectoryNames(CString(Utf8ToUtf16(m_szDir)), aszNames));
    std::sort(aszNames.begin(), aszNames.end());
    ASSERT_EQ(aszNames.size(), 2u);
    EXPECT_EQ(aszNames[0], CString(u"b"));
    EXPECT_EQ(aszNames[1], CString(u"d"));
    EXPECT_FALSE(ListDirectoryNames(Path("missing"), aszNames));
}

TEST_F(FileOpsTest, WriteHandleEmptiesOrAppends) {
    Put("f", "old\n");
    HANDLE hFile = FileCreateForWrite(Path("f"), TRUE);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    DWORD nWritten = 0;
    EXPECT_TRUE(FileWrite(hFile, "new\n", 4, &nWritten));
    EXPECT_EQ(nWritten, 4u);
    EXPECT_TRUE(FileFlush(hFile));
    EXPECT_TRUE(FileClose(hFile));
    EXPECT_EQ(Get("f"), "old\nnew\n");

    hFile = FileCreateForWrite(Path("f"), FALSE);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FileWrite(hFile, "x", 1, nullptr));
    EXPECT_TRUE(FileClose(hFile));
    EXPECT_EQ(Get("f"), "x");

    EXPECT_EQ(FileCreateForWrite(Path("no/such/dir"), FALSE), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FileWrite(INVALID_HANDLE_VALUE, "x", 1, &nWritten));
    EXPECT_EQ(nWritten, 0u);

    hFile = FileCreateForWrite(u"/dev/full", FALSE);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FileWrite(hFile, "x", 1, nullptr));
    EXPECT_TRUE(FileClose(hFile));
}

}  // namespace
