/*
 * Tests the platform layer's directory search, wildcard matching and file status against real
 * files in a temporary folder. FindAll runs one search from FindFirstFileW through FindNextFileW
 * to FindClose and collects each entry's name, attributes and 64-bit size. It then checks that the
 * listing ended normally and that the handle closes exactly once. Names joins the results into one
 * string, so a single comparison checks both which entries came back and in what order.
 */
#include "platform/FileFind.h"
#include "platform/FileStatus.h"
#include "platform/LastError.h"
#include "platform/Utf8.h"
#include "tests/TestTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One search result, with the name converted to UTF-8 so that tests can compare it with plain
// string literals.
struct CFound {
    std::string szName;
    DWORD dwAttributes;
    ULONGLONG nSize;
};

std::vector<CFound> FindAll(const CString& szPattern) {
    std::vector<CFound> xFound;
    WIN32_FIND_DATAW xData;
    HANDLE hFind = FindFirstFileW(szPattern, &xData);
    if (hFind == INVALID_HANDLE_VALUE) return xFound;
    do {
        // The size is built from its two 32-bit halves; a 5-byte file has high part 0 and low part
        // 5, so nSize is 5.
        xFound.push_back({Utf16ToUtf8(xData.cFileName), xData.dwFileAttributes,
                          (static_cast<ULONGLONG>(xData.nFileSizeHigh) << 32) | xData.nFileSizeLow});
    } while (FindNextFileW(hFind, &xData));
    // The loop ends when FindNextFileW fails, and this checks that the failure was the normal end
    // of the listing rather than an error.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(hFind));
    EXPECT_FALSE(FindClose(hFind));  // a closed search handle is refused, not followed
    return xFound;
}

std::string Names(const std::vector<CFound>& xFound) {
    std::string sz;
    // Each name is followed by a space, so every expected string ends in one, and an empty result
    // gives an empty string.
    for (const auto& x : xFound) sz += x.szName + " ";
    return sz;
}

// Matching is case-sensitive, so "A.LOG" fails "*.log". A "*" may match nothing, and "?" takes
// exactly one character. "*.*" accepts a name without a dot, while "*a*a*a*a" needs four a's and
// so fails on "aaa".
TEST(FileFind, WildcardMatching) {
    struct {
        const char16_t* szName;
        const char16_t* szPattern;
        BOOL bMatch;
    } const aCases[] = {
        {u"Tavelin.log", u"*.log", TRUE},
        {u"Tavelin.log.bak", u"*.log", FALSE},
        {u"a.log", u"?.log", TRUE},
        {u"ab.log", u"?.log", FALSE},
        {u"noext", u"*.*", TRUE},
        {u"x", u"", FALSE},
        {u"", u"*", TRUE},
        {u"aaa", u"*a*a*a*a", FALSE},
        {u"A.LOG", u"*.log", FALSE},
        {u"a*b", u"a*b", TRUE},
        {u"abcabd", u"*ab?", TRUE},
        {u"ab", u"a**b", TRUE},
    };
    for (const auto& c : aCases)
        EXPECT_EQ(MatchFileNamePattern(c.szName, c.szPattern), c.bMatch)
            << Utf16ToUtf8(c.szName) << " ~ " << Utf16ToUtf8(c.szPattern);
}

TEST(FileFind, SearchesADirectory) {
    CTestTempDir xDir;
    ASSERT_TRUE(xDir.IsValid());
    xDir.WriteFile("b.log", "12345");
    xDir.WriteFile("a.log", "");
    xDir.WriteFile("c.txt", "x");
    xDir.MakeDir("d.log");

    std::vector<CFound> xLogs = FindAll(xDir.Path("*.log"));
    // The matches are expected in name order, and the pattern also picks up the directory d.log.
    ASSERT_EQ(Names(xLogs), "a.log b.log d.log ");
    EXPECT_EQ(xLogs[1].nSize, 5u);
    // A plain file with no other attribute reports FILE_ATTRIBUTE_NORMAL rather than zero.
    EXPECT_EQ(xLogs[1].dwAttributes, DWORD(FILE_ATTRIBUTE_NORMAL));
    EXPECT_NE(xLogs[2].dwAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(Names(FindAll(xDir.Path("?.txt"))), "c.txt ");
    // A bare "*" also lists "." and ".." ahead of the real names.
    EXPECT_EQ(Names(FindAll(xDir.Path("*"))), ". .. a.log b.log c.txt d.log ");

    // Without wildcards the path itself is found, file or directory.
    std::vector<CFound> xOne = FindAll(xDir.Path("d.log"));
    ASSERT_EQ(Names(xOne), "d.log ");
    EXPECT_NE(xOne[0].dwAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(Names(FindAll(xDir.Path("b.log"))), "b.log ");

    WIN32_FIND_DATAW xData;
    for (const CString& sz :
         {xDir.Path("*.bak"), xDir.Path("missing"), xDir.Path("d.log/"), xDir.Path("none/*"), CString(u"")}) {
        // Each path must find nothing: no match, a missing name, a directory with a trailing
        // slash, a missing folder and an empty path. Clearing the error first proves that this
        // call set it.
        SetLastError(0);
        EXPECT_EQ(FindFirstFileW(sz, &xData), INVALID_HANDLE_VALUE) << Utf16ToUtf8(sz.Str());
        EXPECT_NE(GetLastError(), 0u) << Utf16ToUtf8(sz.Str());
    }
    EXPECT_EQ(FindFirstFileW(nullptr, &xData), INVALID_HANDLE_VALUE);
    // INVALID_HANDLE_VALUE used as a search handle is refused by FindNextFileW, with
    // ERROR_INVALID_HANDLE, and also by FindClose.
    EXPECT_FALSE(FindNextFileW(INVALID_HANDLE_VALUE, &xData));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST(FileFind, StatusOfFilesAndDirectories) {
    CTestTempDir xDir;
    ASSERT_TRUE(xDir.IsValid());
    xDir.WriteFile(".hidden", "abc");
    CFileStatus xStatus;
    ASSERT_TRUE(GetFileStatus(xDir.Path(".hidden"), xStatus));
    EXPECT_EQ(xStatus.m_size, 3u);
    // A name starting with a dot is reported as hidden, with no other attribute.
    EXPECT_EQ(xStatus.m_attribute, DWORD(FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(GetFileStatus(xDir.Path(), xStatus));
    EXPECT_EQ(xStatus.m_attribute, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    // A directory's status carries the directory attribute alone and size 0.
    EXPECT_EQ(xStatus.m_size, 0u);
    // Setting m_size first shows that a failed GetFileStatus leaves the structure as it was.
    xStatus.m_size = 77;
    EXPECT_FALSE(GetFileStatus(xDir.Path("missing"), xStatus));
    EXPECT_EQ(xStatus.m_size, 77u);
    EXPECT_EQ(GetFileAttributesW(xDir.Path("missing")), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
