// Saving a whole file: nothing reaches the disk before the commit; the commit replaces the
// file with a complete new one that has the old one's mode, or leaves it as it was.
#include "platform/FileSave.h"

#include "platform/CString.h"
#include "platform/Handle.h"
#include "platform/LastError.h"
#include "platform/Utf8.h"
#include "tests/TestTempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

class FileSaveTest : public ::testing::Test {
protected:
    std::string Native(const std::string& szName) const { return PathToNative(m_xDir.Path(szName)); }
    std::string Get(const std::string& szName) const {
        std::ifstream xFile(Native(szName), std::ios::binary);
        std::stringstream x;
        x << xFile.rdbuf();
        return x.str();
    }
    struct stat Stat(const std::string& szName) const {
        struct stat xStat = {};
        EXPECT_EQ(lstat(Native(szName).c_str(), &xStat), 0) << szName;
        return xStat;
    }
    // Saves szContent to szName; the commit's result.
    BOOL Save(const std::string& szName, const std::string& szContent, BOOL* pbIncomplete = nullptr) {
        HANDLE hSave = BeginFileSave(m_xDir.Path(szName));
        if (hSave == INVALID_HANDLE_VALUE) return FALSE;
        DWORD nWritten = 0;
        EXPECT_TRUE(WriteFile(hSave, szContent.data(), static_cast<DWORD>(szContent.size()), &nWritten, nullptr));
        EXPECT_EQ(nWritten, szContent.size());
        return CommitFileSave(hSave, pbIncomplete);
    }
    std::string Reason() const { return Utf16ToUtf8(GetLastErrorText().Str()); }

    CTestTempDir m_xDir;
};

TEST_F(FileSaveTest, TheCommitReplacesTheFileWholeWithItsMode) {
    const mode_t nOldMask = umask(022);
    m_xDir.WriteFile("p", std::string(5000, 'o'));
    for (mode_t nMode : {0600, 0640, 0755, 0604}) {
        SCOPED_TRACE(nMode);
        ASSERT_EQ(chmod(Native("p").c_str(), nMode), 0);
        const ino_t nInode = Stat("p").st_ino;
        BOOL bIncomplete = TRUE;
        ASSERT_TRUE(Save("p", "new " + std::to_string(nMode), &bIncomplete));
        EXPECT_FALSE(bIncomplete);
        EXPECT_EQ(Get("p"), "new " + std::to_string(nMode));
        EXPECT_EQ(Stat("p").st_mode & 07777, nMode);
        // A new file took the old one's place.
        EXPECT_NE(Stat("p").st_ino, nInode);
    }
    // A new file has the mode any new file gets; an empty save makes an empty file.
    ASSERT_TRUE(Save("new", ""));
    EXPECT_EQ(Stat("new").st_mode & 07777, 0644u);
    EXPECT_EQ(Get("new"), "");
    umask(nOldMask);
    for (const auto& xEntry : std::filesystem::directory_iterator(Native(""))) {
        EXPECT_EQ(xEntry.path().filename().string().find(".tmp"), std::string::npos) << xEntry.path();
    }
}

// A file with an access list of its own (here: one more user may write it) is written in
// place, so that the list stays.
TEST_F(FileSaveTest, AnAccessListStaysWithTheFile) {
    m_xDir.WriteFile("p", "old");
    // The system's form of the list: version 2, then tag, rights and id of each entry.
    std::string szList("\x02\0\0\0", 4);
    auto fnEntry = [&szList](uint16_t nTag, uint16_t nRights, uint32_t nId) {
        for (int i = 0; i < 2; ++i) szList += static_cast<char>((nTag >> (8 * i)) & 0xFF);
        for (int i = 0; i < 2; ++i) szList += static_cast<char>((nRights >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i) szList += static_cast<char>((nId >> (8 * i)) & 0xFF);
    };
    const uint32_t nNoId = 0xFFFFFFFFu;
    fnEntry(0x01, 6, nNoId);  // owner rw
    fnEntry(0x02, 6, 4321);   // user 4321 rw
    fnEntry(0x04, 4, nNoId);  // group r
    fnEntry(0x10, 6, nNoId);  // mask rw
    fnEntry(0x20, 4, nNoId);  // others r
    const char* szName = "system.posix_acl_access";
    if (setxattr(Native("p").c_str(), szName, szList.data(), szList.size(), 0) != 0) {
        GTEST_SKIP() << "no access lists on this file system: " << strerror(errno);
    }
    const ino_t nInode = Stat("p").st_ino;
    ASSERT_TRUE(Save("p", "new"));
    EXPECT_EQ(Get("p"), "new");
    EXPECT_EQ(Stat("p").st_ino, nInode);
    std::string szKept(szList.size(), '\0');
    EXPECT_EQ(getxattr(Native("p").c_str(), szName, szKept.data(), szKept.size()), static_cast<ssize_t>(szList.size()));
    EXPECT_EQ(szKept, szList);
}

TEST_F(FileSaveTest, NothingReachesTheDiskBeforeTheCommit) {
    m_xDir.WriteFile("p", "old");
    HANDLE hSave = BeginFileSave(m_xDir.Path("p"));
    ASSERT_NE(hSave, INVALID_HANDLE_VALUE);
    DWORD nWritten = 0;
    ASSERT_TRUE(WriteFile(hSave, "new", 3, &nWritten, nullptr));
    EXPECT_EQ(Get("p"), "old");
    // Closed without a commit: dropped.
    EXPECT_TRUE(CloseHandle(hSave));
    EXPECT_EQ(Get("p"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Native("")), {}), 1);
    // The handle is gone after a commit.
    hSave = BeginFileSave(m_xDir.Path("p"));
    ASSERT_TRUE(CommitFileSave(hSave, nullptr));
    EXPECT_EQ(Get("p"), "");
    EXPECT_FALSE(CommitFileSave(hSave, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// What is no regular file is refused before anything is opened for writing, and stays.
TEST_F(FileSaveTest, WhatIsNoRegularFileIsRefused) {
    m_xDir.MakeDir("dir");
    ASSERT_EQ(mkfifo(Native("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("fifo", Native("link"));
    const struct {
        const char* szName;
        const char* szReal;
        std::string szReason;
    } axCases[] = {{"dir", "dir", strerror(EISDIR)},
                   {"fifo", "fifo", "Not a regular file"},
                   {"link", "fifo", "Not a regular file"}};
    for (const auto& xCase : axCases) {
        SCOPED_TRACE(xCase.szName);
        const mode_t nType = Stat(xCase.szReal).st_mode & S_IFMT;
        EXPECT_EQ(BeginFileSave(m_xDir.Path(xCase.szName)), INVALID_HANDLE_VALUE);
        EXPECT_EQ(Reason(), xCase.szReason);
        EXPECT_EQ(Stat(xCase.szReal).st_mode & S_IFMT, nType);
    }
}

// Where no temporary file can be made beside the file for another reason than the folder's
// rights (temporary names left over from earlier saves, a name too long), the save is refused
// and the old file stays.
TEST_F(FileSaveTest, NoTemporaryFileRefusesTheSave) {
    m_xDir.WriteFile("p", "old");
    m_xDir.WriteFile("p.tmp", "left");
    for (int i = 1; i < 100; ++i) m_xDir.WriteFile("p.tmp" + std::to_string(i), "left");
    BOOL bIncomplete = TRUE;
    EXPECT_FALSE(Save("p", "new", &bIncomplete));
    EXPECT_FALSE(bIncomplete);
    EXPECT_EQ(Reason(), strerror(EEXIST));
    EXPECT_EQ(Get("p"), "old");
    EXPECT_EQ(Get("p.tmp"), "left");
    EXPECT_EQ(Get("p.tmp99"), "left");
    // One name free again: the save works.
    std::filesystem::remove(Native("p.tmp42"));
    EXPECT_TRUE(Save("p", "new"));
    EXPECT_EQ(Get("p"), "new");
    EXPECT_FALSE(std::filesystem::exists(Native("p.tmp42")));

    // A name too long for the temporary name beside it: refused, never written in place.
    const std::string szLong(253, 'n');
    m_xDir.WriteFile(szLong, "old");
    EXPECT_FALSE(Save(szLong, "new", &bIncomplete));
    EXPECT_FALSE(bIncomplete);
    EXPECT_EQ(Reason(), strerror(ENAMETOOLONG));
    EXPECT_EQ(Get(szLong), "old");
}

}  // namespace
