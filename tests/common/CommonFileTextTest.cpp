/*
 * Exercises the text-file helpers in a temporary directory: opening for read or write, closing,
 * writing UTF-8 text, saving a whole file, and reading it back in blocks of at most 2047 bytes.
 * ReadBlocks calls ReadTextFromFile until it reports zero bytes. This shows the block sizes, a cut
 * line feed that is still counted, and a UTF-8 character across a block end that is carried into
 * the next block. Failures are observed through captured stderr and a CMessageBoxScript that
 * records message boxes. A file-size limit makes one save fail on purpose.
 */
#include "common/CommonFileText.h"

#include "platform/Handle.h"
#include "platform/MessageBoxScript.h"
#include "common/CommonText.h"
#include "tests/TestFileSizeLimit.h"
#include "tests/TestTempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Returns the file's raw bytes, or an empty string when it cannot be opened.
std::string ReadBytes(const CTestTempDir& xDir, const std::string& szName) {
    std::ifstream xIn(CStringA(CStringToUtf8(xDir.Path(szName))).GetString(), std::ios::binary);
    std::ostringstream xOut;
    xOut << xIn.rdbuf();
    return xOut.str();
}

// Every block of a file as ReadTextFromFile gives it, up to and including the empty one.
struct CBlock {
    CString szText;
    // Starts at -1 so that a read which never sets it shows.
    int nBytes;
};
// Returns nothing when the file cannot be opened. Reading stops at a failed read, after the
// zero-byte block, or after 100 blocks, so a reader that never reports zero cannot loop forever.
std::vector<CBlock> ReadBlocks(const CString& szPath, BOOL bCutLineFeed) {
    std::vector<CBlock> aBlocks;
    HANDLE hFile = INVALID_HANDLE_VALUE;
    if (!OpenFileForRead(szPath, &hFile)) return aBlocks;
    for (int i = 0; i < 100; i++) {
        CBlock xBlock{CString(), -1};
        if (!ReadTextFromFile(hFile, &xBlock.szText, &xBlock.nBytes, bCutLineFeed, FALSE, CString())) break;
        aBlocks.push_back(xBlock);
        if (xBlock.nBytes == 0) break;
    }
    CloseFileHandle(&hFile);
    return aBlocks;
}

TEST(CommonFileText, OpenAndClose) {
    CTestTempDir xDir;
    xDir.WriteFile("old.txt", "previous contents");
    HANDLE hFile = nullptr;
    ASSERT_TRUE(OpenFileForWrite(xDir.Path("old.txt"), &hFile));
    CloseFileHandle(&hFile);
    EXPECT_EQ(hFile, INVALID_HANDLE_VALUE);
    // Opening for write empties an existing file.
    EXPECT_EQ(ReadBytes(xDir, "old.txt"), "");
    CloseFileHandle(&hFile);  // already closed: nothing happens
    EXPECT_EQ(hFile, INVALID_HANDLE_VALUE);

    // The handle is reset to nullptr so that the failed open is seen setting INVALID_HANDLE_VALUE.
    hFile = nullptr;
    CaptureStderr();
    EXPECT_FALSE(OpenFileForWrite(xDir.Path("missing/new.txt"), &hFile));
    EXPECT_EQ(hFile, INVALID_HANDLE_VALUE);
    // A null handle pointer is accepted, and the missing file still fails. Both failures trace to
    // stderr.
    EXPECT_FALSE(OpenFileForRead(xDir.Path("nothing.txt"), nullptr));
    std::string szTrace = GetCapturedStderr();
    EXPECT_NE(szTrace.find("OpenFileForWrite() - chyba pri otevirani souboru \"" +
                           std::string(CStringToUtf8(xDir.Path("missing/new.txt"))) + "\" pro zapis!\n"),
              std::string::npos);
    EXPECT_NE(szTrace.find("OpenFileForRead() - chyba pri otevirani souboru"), std::string::npos);
}

TEST(CommonFileText, WriteAndSave) {
    CTestTempDir xDir;
    HANDLE hFile = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(OpenFileForWrite(xDir.Path("out.txt"), &hFile));
    // An empty text writes nothing and still succeeds.
    EXPECT_TRUE(WriteTextToFile(hFile, CString(), TRUE, TRUE, CString()));
    EXPECT_TRUE(WriteTextToFile(hFile, u"Žádný\r\n", TRUE, TRUE, CString()));
    EXPECT_TRUE(WriteTextToFile(hFile, u"€\n", FALSE, TRUE, CString()));
    CloseFileHandle(&hFile);
    // Both texts come out as UTF-8 whichever third argument is given, and "\r\n" and "\n" are
    // written as they are.
    EXPECT_EQ(ReadBytes(xDir, "out.txt"), "\xC5\xBD\xC3\xA1\x64n\xC3\xBD\r\n\xE2\x82\xAC\n");

    int nBytes = -1;
    EXPECT_TRUE(SaveTextFile(xDir.Path("saved.txt"), u"ahoj č", TRUE, &nBytes));
    // The count is in UTF-8 bytes: 5 for "ahoj " plus 2 for č.
    EXPECT_EQ(nBytes, 7);
    EXPECT_EQ(ReadBytes(xDir, "saved.txt"), "ahoj \xC4\x8D");
}

// A save that fails (here at the file-size limit) leaves the old file as it was.
TEST(CommonFileText, AFailedSaveKeepsTheOldFile) {
    CTestTempDir xDir;
    CMessageBoxScript xBoxes;
    xDir.WriteFile("keep.txt", "old text");
    int nBytes = -1;
    {
        // The limit holds only inside this block. Four bytes are too few for the new text, so the
        // save fails and nBytes stays at -1.
        CFileSizeLimit xLimit(4);
        ASSERT_TRUE(xLimit.IsSet());
        EXPECT_FALSE(SaveTextFile(xDir.Path("keep.txt"), u"a new and longer text", TRUE, &nBytes));
    }
    EXPECT_EQ(nBytes, -1);
    EXPECT_EQ(ReadBytes(xDir, "keep.txt"), "old text");
    ASSERT_EQ(xBoxes.GetCount(), 1);
    CString szExpected;
    szExpected.Format(u"Error writting to file \"%s\"!", xDir.Path("keep.txt"));
    EXPECT_EQ(xBoxes.GetAt(0).szText, szExpected);
}

TEST(CommonFileText, ErrorBoxes) {
    CTestTempDir xDir;
    CMessageBoxScript xBoxes;
    HANDLE hClosed = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(OpenFileForWrite(xDir.Path("gone.txt"), &hClosed));
    // hStale keeps the closed handle's value while hClosed is reset, so the calls get a handle
    // that is no longer open.
    HANDLE hStale = hClosed;
    CloseFileHandle(&hClosed);

    // A name given puts it in the box, and an empty name gives the shorter text. With FALSE as the
    // fourth argument no box is shown.
    EXPECT_FALSE(WriteTextToFile(hStale, u"x", FALSE, TRUE, u"a.txt"));
    EXPECT_FALSE(WriteTextToFile(hStale, u"x", TRUE, TRUE, CString()));
    EXPECT_FALSE(WriteTextToFile(hStale, u"x", TRUE, FALSE, u"quiet.txt"));
    CString szText = u"kept";
    int nBytes = 42;
    // A failed read leaves both the text and the count as they were.
    EXPECT_FALSE(ReadTextFromFile(hStale, &szText, &nBytes, FALSE, TRUE, u"b.txt"));
    EXPECT_FALSE(ReadTextFromFile(hStale, &szText, &nBytes, FALSE, TRUE, CString()));
    EXPECT_EQ(szText, CString(u"kept"));
    EXPECT_EQ(nBytes, 42);
    CaptureStderr();
    // With the box turned off, the read error goes to stderr instead.
    EXPECT_FALSE(ReadTextFromFile(hStale, &szText, &nBytes, FALSE, FALSE, CString()));
    EXPECT_NE(GetCapturedStderr().find("Error reading from file (n.6)!"), std::string::npos);

    // An empty path fails without a box. A missing folder gives a box only when the third argument
    // is TRUE.
    EXPECT_FALSE(SaveTextFile(CString(), u"x", TRUE, nullptr));
    CString szMissing = xDir.Path("missing/x.txt");
    EXPECT_FALSE(SaveTextFile(szMissing, u"x", TRUE, nullptr));
    EXPECT_FALSE(SaveTextFile(szMissing, u"x", FALSE, nullptr));

    CString szOpenError;
    szOpenError.Format(u"Error opening file \"%s\" for write!", szMissing);
    std::vector<CString> aExpected = {u"Error writting to file \"a.txt\"!", u"Error writting to file!",
                                      u"Error reading from file \"b.txt\" (n.6)!", u"Error reading from file (n.6)!",
                                      szOpenError};
    // Exactly five boxes in this order, each with the error icon.
    ASSERT_EQ(xBoxes.GetCount(), static_cast<int>(aExpected.size()));
    for (int i = 0; i < xBoxes.GetCount(); i++) {
        EXPECT_EQ(xBoxes.GetAt(i).szText, aExpected[static_cast<size_t>(i)]);
        EXPECT_EQ(xBoxes.GetAt(i).nType & MB_ICONMASK, MB_ICONERROR);
    }
}

TEST(CommonFileText, ReadBlocks) {
    CTestTempDir xDir;
    // 2046 + 1 + 2953 = 5000 bytes, which is read as 2047 + 2047 + 906 and then an empty block.
    xDir.WriteFile("big.txt", std::string(2046, 'a') + "\n" + std::string(2953, 'b'));
    std::vector<CBlock> aBlocks = ReadBlocks(xDir.Path("big.txt"), TRUE);
    ASSERT_EQ(aBlocks.size(), 4u);
    EXPECT_EQ(aBlocks[0].nBytes, 2047);
    EXPECT_EQ(aBlocks[0].szText, CString(std::u16string(2046, u'a')));  // line feed cut, still counted
    EXPECT_EQ(aBlocks[1].nBytes, 2047);
    EXPECT_EQ(aBlocks[2].nBytes, 906);
    EXPECT_EQ(aBlocks[3].nBytes, 0);
    EXPECT_TRUE(aBlocks[3].szText.IsEmpty());

    // A character cut by the block's end is read whole with the next block.
    xDir.WriteFile("split.txt", std::string(2046, 'a') + "\xC4\x8D" + "z\n");
    aBlocks = ReadBlocks(xDir.Path("split.txt"), FALSE);
    ASSERT_EQ(aBlocks.size(), 3u);
    EXPECT_EQ(aBlocks[0].nBytes, 2046);
    EXPECT_EQ(aBlocks[1].szText, CString(u"čz\n"));
    EXPECT_EQ(aBlocks[1].nBytes, 4);

    // The decoded text ends at a zero byte.
    xDir.WriteFile("zero.txt", std::string("ab\0cd", 5));
    aBlocks = ReadBlocks(xDir.Path("zero.txt"), FALSE);
    ASSERT_EQ(aBlocks.size(), 2u);
    EXPECT_EQ(aBlocks[0].szText, CString(u"ab"));
    // The count covers all five bytes read, though the text stops at the zero byte.
    EXPECT_EQ(aBlocks[0].nBytes, 5);
}

TEST(CommonFileText, ReadPastFourGiB) {
    // A sparse file a little over 4 GiB whose text starts beyond the 32-bit positions, with a
    // character cut by the first block's end: stepping back over it must work there too.
    CTestTempDir xDir;
    const std::string szPath = PathToNative(xDir.Path("huge.txt"));
    // 2^32 + 100, which needs more than 32 bits of file position.
    const off_t nStart = (off_t{1} << 32) + 100;
    const std::string szText = std::string(2046, 'a') + "\xC4\x8D" + "z\n";
    int nFd = open(szPath.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(nFd, 0);
    // ftruncate makes a hole up to nStart + 8192, and pwrite puts the text at nStart. Either
    // failing skips the test.
    bool bMade = ftruncate(nFd, nStart + 8192) == 0 &&
                 pwrite(nFd, szText.data(), szText.size(), nStart) == static_cast<ssize_t>(szText.size());
    close(nFd);
    if (!bMade) GTEST_SKIP() << "the temporary directory takes no sparse file over 4 GiB";

    HANDLE hFile = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(OpenFileForRead(xDir.Path("huge.txt"), &hFile));
    LONG nHigh = 1;
    // With high part 1, the position is 1 * 2^32 + 100. The return value is the low 32 bits.
    ASSERT_EQ(SetFilePointer(hFile, 100, &nHigh, FILE_BEGIN), 100u);
    CString szBlock;
    int nBytes = 0;
    ASSERT_TRUE(ReadTextFromFile(hFile, &szBlock, &nBytes, FALSE, FALSE, CString()));
    EXPECT_EQ(nBytes, 2046);
    EXPECT_EQ(szBlock, CString(std::u16string(2046, u'a')));
    // The second block takes a full 2047 bytes because the hole continues after "z\n".
    ASSERT_TRUE(ReadTextFromFile(hFile, &szBlock, &nBytes, FALSE, FALSE, CString()));
    EXPECT_EQ(nBytes, 2047);
    EXPECT_EQ(szBlock, CString(u"\u010Dz\n"));  // the rest of the block is zero bytes
    CloseFileHandle(&hFile);
}

}  // namespace
