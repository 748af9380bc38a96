#include "platform/CString.h"
#include "platform/Path.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string U8(LPCWSTR sz) { return Utf16ToUtf8(sz); }

// A MAX_PATH buffer holding sz.
struct CPathBuf {
    WCHAR sz[MAX_PATH] = {};
    explicit CPathBuf(std::u16string_view szText) { szText.copy(sz, szText.size()); }
};

TEST(Path, FileNameAndExtensionOfSlashPaths) {
    struct {
        const char16_t* szPath;
        const char16_t* szName;
        const char16_t* szExt;
    } const aCases[] = {
        {u"/home/u/dir.old/project.tvc", u"project.tvc", u".tvc"},
        {u"/home/u/", u"u/", u""},  // the shell's result: the last element with its '/'
        {u"/", u"/", u""},
        {u"", u"", u""},
        {u"project", u"project", u""},
        {u"/a/f.tar.gz", u"f.tar.gz", u".gz"},
        {u"/a/.profile", u".profile", u".profile"},
        {u"/a/b.c/d", u"d", u""},
        {u"/a/f.a b", u"f.a b", u""},  // a blank after the point: no extension
        {u"/a/f.", u"f.", u"."},
        {u"C:\\dir\\x.txt", u"C:\\dir\\x.txt", u".txt"},  // a backslash is part of the name
        {u"//x", u"x", u""},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(U8(PathFindFileNameW(c.szPath)), U8(c.szName)) << U8(c.szPath);
        EXPECT_EQ(U8(PathFindExtensionW(c.szPath)), U8(c.szExt)) << U8(c.szPath);
        CPathBuf xBuf(c.szPath);
        PathRemoveExtensionW(xBuf.sz);
        std::u16string szPath(c.szPath);
        EXPECT_EQ(U8(xBuf.sz), U8(szPath.substr(0, szPath.size() - std::u16string_view(c.szExt).size()).c_str()));
    }
    EXPECT_EQ(PathFindFileNameW(static_cast<LPCWSTR>(nullptr)), nullptr);
    PathRemoveExtensionW(nullptr);
}

TEST(Path, AppendJoinsAndCanonicalises) {
    struct {
        const char16_t* szPath;
        const char16_t* szMore;
        const char16_t* szResult;
    } const aCases[] = {
        {u"/a", u"b", u"/a/b"},      {u"/a/", u"b", u"/a/b"},
        {u"/a", u"/b", u"/a/b"},  // leading separators of the element are skipped
        {u"/a", u"", u"/a"},         {u"", u"b", u"b"},
        {u"/", u"b.log", u"/b.log"}, {u"/a/b", u"../c", u"/a/c"},
        {u"/a", u"./c/.", u"/a/c"},  {u"/a/./b/../c/", u"", u"/a/c/"},
        {u"/", u"../..", u"/"},      {u"x", u"../../y", u"../y"},
        {u"/a//b", u"c", u"/a/b/c"}, {u"/a", u"*.log", u"/a/*.log"},
    };
    for (const auto& c : aCases) {
        CPathBuf xBuf(c.szPath);
        EXPECT_TRUE(PathAppendW(xBuf.sz, c.szMore)) << U8(c.szPath) << " + " << U8(c.szMore);
        EXPECT_EQ(U8(xBuf.sz), U8(c.szResult)) << U8(c.szPath) << " + " << U8(c.szMore);
    }
    // A result of MAX_PATH characters does not fit the buffer: refused, path unchanged.
    std::u16string szLong = u"/" + std::u16string(MAX_PATH - 4, u'd');
    CPathBuf xLong(szLong);
    EXPECT_TRUE(PathAppendW(xLong.sz, u"x"));  // 259 characters fit
    EXPECT_EQ(WideLength(xLong.sz), size_t(MAX_PATH - 1));
    EXPECT_FALSE(PathAppendW(xLong.sz, u"y"));
    EXPECT_EQ(WideLength(xLong.sz), size_t(MAX_PATH - 1));
    EXPECT_FALSE(PathAppendW(xLong.sz, nullptr));
}

TEST(Path, RenameExtension) {
    CPathBuf xLog(u"/var/a/Tavelin.log");
    EXPECT_TRUE(PathRenameExtensionW(xLog.sz, u".bak"));
    EXPECT_EQ(U8(xLog.sz), "/var/a/Tavelin.bak");
    CPathBuf xBare(u"/var/a.d/Tavelin");
    EXPECT_TRUE(PathRenameExtensionW(xBare.sz, u".log"));
    EXPECT_EQ(U8(xBare.sz), "/var/a.d/Tavelin.log");
    CPathBuf xLong(std::u16string(MAX_PATH - 3, u'f') + u".x");
    EXPECT_FALSE(PathRenameExtensionW(xLong.sz, u".xy"));
    EXPECT_EQ(WideLength(xLong.sz), size_t(MAX_PATH - 1));
}

TEST(Path, RemoveFileSpec) {
    struct {
        const char16_t* szPath;
        const char16_t* szResult;
        BOOL bRemoved;
    } const aCases[] = {
        {u"/usr/bin/tavelin", u"/usr/bin", TRUE},
        {u"/tavelin", u"/", TRUE},
        {u"/", u"/", FALSE},
        {u"tavelin", u"", TRUE},
        {u"", u"", FALSE},
        {u"/usr/bin/", u"/usr/bin", TRUE},
    };
    for (const auto& c : aCases) {
        CPathBuf xBuf(c.szPath);
        EXPECT_EQ(PathRemoveFileSpecW(xBuf.sz), c.bRemoved) << U8(c.szPath);
        EXPECT_EQ(U8(xBuf.sz), U8(c.szResult)) << U8(c.szPath);
    }
}

TEST(Path, NativeNamesAreUtf8) {
    EXPECT_EQ(PathToNative(u"/tmp/příliš"), "/tmp/p\xC5\x99\xC3\xAD\x6Ci\xC5\xA1");
    EXPECT_EQ(PathFromNative("/tmp/p\xC5\x99\xC3\xAD\x6Ci\xC5\xA1"), CString(u"/tmp/příliš"));
}

// A name that is no UTF-8 comes back from the program's path byte for byte, so that it names
// the same file: a Latin-1 name, a cut sequence, an overlong one, a surrogate written out, a
// byte UTF-8 never uses, among well-formed letters.
TEST(Path, NamesThatAreNoUtf8GoThroughUnchanged) {
    for (const char* szName :
         {"r\xE9.tvc", "a\xC5", "\xE2\x82.x", "\xC0\xAF", "\xED\xA0\x80", "\xFF\xFE\x80\xC5\x99"}) {
        SCOPED_TRACE(szName);
        EXPECT_EQ(PathToNative(PathFromNative(szName)), szName);
        EXPECT_EQ(PathFromNative(szName).Find(u'\xFFFD'), -1);
    }
    // Well-formed text is unchanged by the way: a path typed in with a lone surrogate of
    // another kind still becomes U+FFFD.
    EXPECT_EQ(PathFromNative("r\xE9").GetLength(), 2);
    EXPECT_EQ(PathToNative(u"a\xD800"
                           u"b"),
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
