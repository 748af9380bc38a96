/*
 * Tests the Win32-style move, delete and link-resolution calls against a real temporary directory.
 * The FileOpsTest fixture makes a fresh directory for each test with mkdtemp and removes it, with
 * all its contents, afterwards. Path gives the UTF-16 path that the calls take. Exists, Put and
 * Get go straight to the native file system to set up and check results. The derived fixtures
 * reuse the same setup, so each test sees only its own files.
 */
#include "platform/FileOps.h"

#include "platform/CString.h"
#include "platform/CreateFile.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing XXXXXX in place, so the array must be writable, and
        // afterwards it holds the new directory's name.
        char szTemplate[] = "/tmp/tavelin-fileops-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_szDir = szTemplate;
    }
    void TearDown() override { std::filesystem::remove_all(m_szDir); }

    CString Path(const char* szName) const { return CString(Utf8ToUtf16(m_szDir + "/" + szName)); }
    bool Exists(const char* szName) const { return std::filesystem::exists(m_szDir + "/" + szName); }
    void Put(const char* szName, const std::string& szContent) const {
        // The temporary ofstream is flushed and closed at the end of the statement, so the file is
        // complete before the next call.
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

TEST_F(FileOpsTest, MoveNeverReplaces) {
    Put("a", "A");
    Put("b", "B");
    // An existing target is refused with ERROR_ALREADY_EXISTS, and neither file changes.
    EXPECT_FALSE(MoveFile(Path("a"), Path("b")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Get("a"), "A");
    EXPECT_EQ(Get("b"), "B");
    // The non-ASCII target checks that the UTF-16 name reaches the disk as the same UTF-8 name
    // that Get opens.
    EXPECT_TRUE(MoveFile(Path("a"), Path("Žluťoučký")));
    EXPECT_FALSE(Exists("a"));
    EXPECT_EQ(Get("Žluťoučký"), "A");
    EXPECT_FALSE(MoveFile(Path("missing"), Path("c")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileOpsTest, DeleteTakesFilesOnly) {
    Put("f", "x");
    std::filesystem::create_directory(m_szDir + "/d");
    // A directory given to DeleteFile is refused with ERROR_ACCESS_DENIED and is not removed.
    EXPECT_FALSE(DeleteFile(Path("d")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(Exists("d"));
    EXPECT_FALSE(DeleteFile(Path("missing")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(DeleteFile(Path("f")));
    EXPECT_FALSE(Exists("f"));
}

}  // namespace

namespace {

class FileOpsMoveExTest : public FileOpsTest {};

TEST_F(FileOpsMoveExTest, ReplacesFilesButNotDirectories) {
    Put("new", "NEW");
    Put("old", "OLD");
    EXPECT_FALSE(MoveFileEx(Path("new"), Path("old"), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // With MOVEFILE_REPLACE_EXISTING the target takes the source's content and the source name is
    // gone; the added write-through flag does not change that result.
    EXPECT_TRUE(MoveFileEx(Path("new"), Path("old"), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_FALSE(Exists("new"));
    EXPECT_EQ(Get("old"), "NEW");

    Put("f", "F");
    std::filesystem::create_directory(m_szDir + "/d");
    // Replacing works only on files: a directory as the target is refused with
    // ERROR_ACCESS_DENIED, and the source stays.
    EXPECT_FALSE(MoveFileEx(Path("f"), Path("d"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Get("f"), "F");
    EXPECT_FALSE(MoveFileEx(Path("missing"), Path("g"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A folder given as the file to write, replace or delete is refused as what it is, in the
// words a failure box shows, and stays.
TEST_F(FileOpsMoveExTest, AFolderGivenAsAFileIsNamedAsOne) {
    Put("f", "F");
    std::filesystem::create_directory(m_szDir + "/d");
    // Each case wraps one operation in a std::function, so the loop can run the same checks after
    // every one.
    const struct {
        const char* szWhat;
        std::function<BOOL()> fnCall;
    } axCases[] = {
        {"MoveFileEx", [this] { return MoveFileEx(Path("f"), Path("d"), MOVEFILE_REPLACE_EXISTING); }},
        {"DeleteFile", [this] { return DeleteFile(Path("d")); }},
        {"CreateFile",
         [this] {
             HANDLE h =
                 CreateFileW(Path("d"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
             // The handle is closed only if one was opened, so a case that wrongly succeeds does
             // not leak it.
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return h != INVALID_HANDLE_VALUE;
         }},
    };
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szWhat);
        EXPECT_FALSE(xCase.fnCall());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // The code is the Windows ERROR_ACCESS_DENIED, but the text must be the system's message
        // for EISDIR, so the user is told that a directory was named.
        EXPECT_EQ(Utf16ToUtf8(GetLastErrorText().Str()), strerror(EISDIR));
        EXPECT_TRUE(std::filesystem::is_directory(m_szDir + "/d"));
    }
    EXPECT_EQ(Get("f"), "F");
}

}  // namespace

namespace {

using FileOpsAccessTest = FileOpsTest;

TEST_F(FileOpsAccessTest, ResolveLinkTargetFollowsLinksToTheFileAWriteReaches) {
    namespace fs = std::filesystem;
    fs::create_directory(m_szDir + "/sub");
    Put("t", "T");
    fs::create_symlink("../t", m_szDir + "/sub/rel");            // relative to the link's folder
    fs::create_symlink(m_szDir + "/sub/rel", m_szDir + "/abs");  // a link to a link
    fs::create_symlink("not-yet", m_szDir + "/dangling");
    fs::create_symlink("loop-b", m_szDir + "/loop-a");
    fs::create_symlink("loop-a", m_szDir + "/loop-b");
    // Both sides pass through weakly_canonical, so different spellings of the same place agree. A
    // missing file and a dangling link still resolve, to the path that a write would create.
    const struct {
        const char* szPath;
        const char* szTarget;
    } axCases[] = {{"t", "t"}, {"missing", "missing"}, {"sub/rel", "t"}, {"abs", "t"}, {"dangling", "not-yet"}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szPath);
        CString szTarget;
        ASSERT_TRUE(ResolveLinkTarget(Path(xCase.szPath), &szTarget));
        EXPECT_EQ(fs::weakly_canonical(Utf16ToUtf8(szTarget.Str())),
                  fs::weakly_canonical(m_szDir + "/" + xCase.szTarget));
    }
    CString szTarget(u"kept");
    // loop-a and loop-b point at each other, so resolution can never reach a file; it must fail
    // and leave an error code.
    EXPECT_FALSE(ResolveLinkTarget(Path("loop-a"), &szTarget));
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

}  // namespace
