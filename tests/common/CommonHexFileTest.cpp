#include "common/CommonHexFile.h"

#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

typedef CList<CString, CString&> CTextList;

std::vector<std::u16string> ToVector(CTextList& xList) {
    std::vector<std::u16string> xOut;
    POSITION pos = xList.GetHeadPosition();
    while (pos != nullptr) xOut.push_back(xList.GetNext(pos).Str());
    return xOut;
}

class HexFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char szTemplate[] = "/tmp/tavelin-hex-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_szDir = szTemplate;
    }
    void TearDown() override { std::filesystem::remove_all(m_szDir); }

    std::string Write(const std::string& szName, const std::string& szContent) {
        std::string szPath = m_szDir + "/" + szName;
        std::ofstream(szPath, std::ios::binary) << szContent;
        return szPath;
    }
    static CString Wide(const std::string& sz) { return CString(Utf8ToUtf16(sz)); }
    static CString Message(LPCWSTR szFormat, const std::string& szPath, int nRow = 0) {
        CString szOut;
        szOut.Format(szFormat, Wide(szPath), nRow);
        return szOut;
    }

    std::string m_szDir;
};

const char16_t* const s_szTooShort = u"Syntax error in HEX file \"%s\" - too short data (row n.%i)!";
const char16_t* const s_szBadCrc = u"Syntax error in HEX file \"%s\" - bad crc (row n.%i)!";
const char16_t* const s_szNoLead = u"Syntax error in HEX file \"%s\" - missing lead ':' (row n.%i)!";
const char16_t* const s_szBadFinish = u"Syntax error in HEX file \"%s\" - bad finish row!";
const char16_t* const s_szBadFormat = u"Syntax error in HEX file \"%s\" - bad row format (row n.%i)!";
const char16_t* const s_szTooLong = u"Syntax error in HEX file \"%s\" - too long row (row n.%i)!";
const char16_t* const s_szCannotRead = u"Cann\u00B4t read HEX file \"%s\" (row n.%i)!";

// 16 bytes at 0x0000 and at 0x0010.
const std::string s_szRow0 = ":10000000000102030405060708090A0B0C0D0E0F78";
const std::string s_szRow1 = ":10001000101112131415161718191A1B1C1D1E1F68";
const std::string s_szEnd = ":00000001FF";

// One record of nCount bytes (0, 1, 2, ...) with its checksum.
std::string Record(int nType, int nAddress, int nCount) {
    char szBuffer[16];
    snprintf(szBuffer, sizeof(szBuffer), ":%02X%04X%02X", nCount, nAddress, nType);
    std::string szRow = szBuffer;
    int nSum = nCount + (nAddress >> 8) + (nAddress & 0xFF) + nType;
    for (int i = 0; i < nCount; i++) {
        snprintf(szBuffer, sizeof(szBuffer), "%02X", i & 0xFF);
        szRow += szBuffer;
        nSum += i & 0xFF;
    }
    snprintf(szBuffer, sizeof(szBuffer), "%02X", (256 - nSum % 256) % 256);
    return szRow + szBuffer;
}

struct HexCase {
    const char* szName;
    std::string szContent;
    BOOL bValid;
    const char16_t* szError;  // format with the path and the row number; null when valid
    int nErrorRow;
    int nRows;  // rows delivered (0 after a failure)
    int nImageSize;
};

TEST_F(HexFileTest, OneRulePerFile) {
    const std::vector<HexCase> xCases = {
        {"crlf", s_szRow0 + "\r\n" + s_szRow1 + "\r\n" + s_szEnd + "\r\n", TRUE, nullptr, 0, 3, 32},
        {"lf", s_szRow0 + "\n" + s_szRow1 + "\n" + s_szEnd + "\n", TRUE, nullptr, 0, 3, 32},
        {"no line end at the end", s_szRow0 + "\n" + s_szEnd, TRUE, nullptr, 0, 2, 16},
        {"only the end row", s_szEnd + "\r\n", TRUE, nullptr, 0, 1, 0},
        {"comments after the end row", s_szEnd + "\r\n;done\r\n", TRUE, nullptr, 0, 1, 0},
        {"lower-case digits", ":10001000101112131415161718191a1b1c1d1e1f68\n" + s_szEnd + "\n", TRUE, nullptr, 0, 2,
         32},
        {"highest row at FFF0", ":10FFF000000102030405060708090A0B0C0D0E0F89\n" + s_szEnd + "\n", TRUE, nullptr, 0, 2,
         65536},
        {"ctrl-z after the end row", s_szEnd + "\r\n\x1A\r\n", TRUE, nullptr, 0, 1, 0},
        // Without extended addresses the size follows the highest 16-bit address alone, whatever
        // the record type, even when an earlier row reaches further.
        {"highest address decides", Record(0, 0, 32) + "\n" + Record(0, 0x10, 1) + "\n" + s_szEnd + "\n", TRUE, nullptr,
         0, 3, 0x11},
        {"start address record first", Record(3, 0, 4) + "\n" + s_szRow0 + "\n" + s_szEnd + "\n", TRUE, nullptr, 0, 3,
         4},
        // With them the size runs from the 64 KiB block of the lowest data record to the end of
        // the highest, at their real addresses.
        {"extended linear address", ":020000040001F9\n" + s_szRow0 + "\n" + s_szEnd + "\n", TRUE, nullptr, 0, 3, 16},
        {"extended segment address", ":020000021000EC\n" + s_szRow1 + "\n" + s_szEnd + "\n", TRUE, nullptr, 0, 3, 32},
        // A base-0 record first, as many tool chains write it, changes nothing.
        {"256 bytes at 0x1000", Record(0, 0x1000, 128) + "\n" + Record(0, 0x1080, 128) + "\n" + s_szEnd + "\n", TRUE,
         nullptr, 0, 3, 0x1100},
        {"256 bytes at 0x1000 after base 0",
         ":020000040000FA\n" + Record(0, 0x1000, 128) + "\n" + Record(0, 0x1080, 128) + "\n" + s_szEnd + "\n", TRUE,
         nullptr, 0, 4, 0x1100},
        {"flash at 0x08000000",
         ":020000040800F2\n" + Record(0, 0x100, 16) + "\n" + Record(0, 0, 16) + "\n" + Record(0, 0x10, 8) + "\n" +
             Record(5, 0, 4) + "\n" + s_szEnd + "\n",
         TRUE, nullptr, 0, 6, 0x110},
        {"across 64 KiB",
         ":020000040800F2\n" + Record(0, 0xFFF8, 8) + "\n:020000040801F1\n" + Record(0, 0, 24) + "\n" + s_szEnd + "\n",
         TRUE, nullptr, 0, 5, 0x10018},
        {"extended address without data", ":020000040800F2\n" + s_szEnd + "\n", TRUE, nullptr, 0, 2, 0},
        // White space after a record is no part of it.
        {"trailing white space", s_szRow0 + " \t\r\n" + s_szEnd + "\r\r\n", TRUE, nullptr, 0, 2, 16},
        {"white space only", s_szRow0 + "\n \t\n" + s_szEnd + "\n", FALSE, s_szNoLead, 2, 0, 16},
        // The longest record there is, and white space after it.
        {"255 data bytes", Record(0, 0, 255) + std::string(200, ' ') + "\n" + s_szEnd + "\n", TRUE, nullptr, 0, 2, 255},
        {"longer than any record", Record(0, 0, 255) + std::string(2000, '0') + "\n" + s_szEnd + "\n", FALSE,
         s_szTooLong, 1, 0, 0},
        {"long comment", ";" + std::string(100000, 'c') + "\n;version 1.0\n" + s_szEnd + "\n", TRUE, nullptr, 0, 1, 0},
        {"empty file", "", FALSE, s_szBadFinish, 0, 0, 0},
        {"comments only", ";version 1.0\r\n;unit X\r\n", FALSE, s_szBadFinish, 0, 0, 0},
        {"missing ':'", s_szRow0 + "\r\n00000001FF\r\n", FALSE, s_szNoLead, 2, 0, 16},
        {"empty line", s_szRow0 + "\r\n\r\n" + s_szEnd + "\r\n", FALSE, s_szNoLead, 2, 0, 16},
        {"missing end row", s_szRow0 + "\r\n", FALSE, s_szBadFinish, 0, 0, 16},
        // The end row at address 0 came first, so a row at address 0 does not change the size.
        {"row after the end row", s_szEnd + "\r\n" + s_szRow0 + "\r\n", FALSE, s_szBadFinish, 0, 0, 0},
        {"lower-case end row", s_szRow0 + "\r\n:00000001ff\r\n", FALSE, s_szBadFinish, 0, 0, 16},
        {"too short", s_szRow0 + "\r\n:000000010\r\n", FALSE, s_szTooShort, 2, 0, 16},
        // The failing row's size counts; comment lines do not count as rows.
        {"bad crc on the third row",
         ";a\r\n;b\r\n" + s_szRow0 + "\r\n" + s_szRow1 + "\r\n:100020000000000000000000000000000000000000\r\n", FALSE,
         s_szBadCrc, 3, 0, 48},
        // Refused although the checksum holds when the odd characters are read as 0, and not
        // called a checksum fault.
        {"not a digit", ":10000000000102030405060708090A0B0C0D0E0G87\n" + s_szEnd + "\n", FALSE, s_szBadFormat, 1, 0,
         0},
        {"blank in a pair", ":10000000 00102030405060708090A0B0C0D0E0F78\n" + s_szEnd + "\n", FALSE, s_szBadFormat, 1,
         0, 0},
        {"count above the data", ":0F000000000102030405060708090A0B0C0D0E0F79\n" + s_szEnd + "\n", FALSE, s_szBadFormat,
         1, 0, 0},
        {"count below the data", ":11000000000102030405060708090A0B0C0D0E0F77\n" + s_szEnd + "\n", FALSE, s_szBadFormat,
         1, 0, 0},
        {"stray character", ":00000001FF0\n", FALSE, s_szBadFormat, 1, 0, 0},
        {"NUL inside a row",
         s_szRow0 + "\n" +
             std::string(":000000\0"
                         "1FF",
                         11) +
             "\n",
         FALSE, s_szBadFormat, 2, 0, 16},
    };
    for (const HexCase& xCase : xCases) {
        SCOPED_TRACE(xCase.szName);
        std::string szPath = Write("case.hex", xCase.szContent);
        CTextList xRows, xUnits;
        CString szStale(u"stale");
        xRows.AddTail(szStale);
        int nSize = -1;
        CString szError(u"x"), szVersion(u"x");
        BOOL bValid = ReadHexFile(Wide(szPath), &nSize, &xRows, &szError, &szVersion, &xUnits);
        EXPECT_EQ(bValid, xCase.bValid);
        EXPECT_EQ(szError.Str(), xCase.szError ? Message(xCase.szError, szPath, xCase.nErrorRow).Str() : u"");
        EXPECT_EQ(xRows.GetCount(), xCase.nRows);
        EXPECT_EQ(nSize, xCase.nImageSize);
    }
}

TEST_F(HexFileTest, RowsAreKeptAsWrittenWithoutLineEnds) {
    std::string szRows = ":020000040000FA\n" + s_szRow0 + "\n:10001000101112131415161718191a1b1c1d1e1f68\n" + s_szEnd;
    CTextList xCrLf, xLf, xBlanks;
    std::string szPath =
        Write("crlf.hex", ";c\r\n:020000040000FA\r\n" + s_szRow0 +
                              "\r\n:10001000101112131415161718191a1b1c1d1e1f68\r\n" + s_szEnd + "\r\n");
    ASSERT_TRUE(ReadHexFile(Wide(szPath), nullptr, &xCrLf, nullptr, nullptr, nullptr));
    szPath = Write("lf.hex", ";c\n" + szRows + "\n");
    ASSERT_TRUE(ReadHexFile(Wide(szPath), nullptr, &xLf, nullptr, nullptr, nullptr));
    std::vector<std::u16string> xExpected = {u":020000040000FA", Utf8ToUtf16(s_szRow0),
                                             u":10001000101112131415161718191a1b1c1d1e1f68", u":00000001FF"};
    EXPECT_EQ(ToVector(xCrLf), xExpected);
    EXPECT_EQ(ToVector(xLf), xExpected);

    // Blanks, tabs and a CR left by a mixed line end are dropped from the records.
    szPath = Write("blanks.hex", ";c \r\n:020000040000FA \r\n" + s_szRow0 +
                                     "\t\n:10001000101112131415161718191a1b1c1d1e1f68\r\r\n" + s_szEnd + " \t ");
    ASSERT_TRUE(ReadHexFile(Wide(szPath), nullptr, &xBlanks, nullptr, nullptr, nullptr));
    EXPECT_EQ(ToVector(xBlanks), xExpected);
}

TEST_F(HexFileTest, VersionAndUnitComments) {
    std::string szPath = Write("v.hex",
                               ";version \r\n"
                               ";version:9.9\r\n"
                               "; \tVERSION  1.5 \r\n"
                               ";version 1.6\r\n"
                               ";unit  Temrin \r\n"
                               ";Unit Temrix\r\n"
                               ";unit \r\n"
                               ";units X\r\n" +
                                   s_szEnd + "\r\n");
    CTextList xUnits;
    CString szVersion, szError(u"x");
    int nSize = -1;
    ASSERT_TRUE(ReadHexFile(Wide(szPath), &nSize, nullptr, &szError, &szVersion, &xUnits));
    EXPECT_EQ(szError.Str(), u"");
    EXPECT_EQ(szVersion.Str(), u" 1.5 ");  // everything after "version " as written
    EXPECT_EQ(ToVector(xUnits), (std::vector<std::u16string>{u"Temrin", u"Temrix", u""}));
    EXPECT_EQ(JoinStringList(&xUnits, TRUE).Str(), u"Temrin");
    EXPECT_EQ(JoinStringList(&xUnits, FALSE).Str(), u"Temrin, Temrix, ");
    EXPECT_TRUE(StringListContains(&xUnits, u"TEMRIX"));
    EXPECT_FALSE(StringListContains(&xUnits, u"Temri"));

    // A failing file leaves no units behind but still reports the version it found.
    szPath = Write("vbad.hex", ";version 2.0\n;unit A\n");
    EXPECT_FALSE(ReadHexFile(Wide(szPath), nullptr, nullptr, nullptr, &szVersion, &xUnits));
    EXPECT_EQ(szVersion.Str(), u"2.0");
    EXPECT_EQ(xUnits.GetCount(), 0);
}

TEST_F(HexFileTest, JoinStringListEdges) {
    CTextList xList;
    EXPECT_EQ(JoinStringList(nullptr, FALSE).Str(), u"");
    EXPECT_EQ(JoinStringList(&xList, FALSE).Str(), u"");
    EXPECT_FALSE(StringListContains(nullptr, u"a"));
    CString szEmpty, szA(u"a"), szB(u"b");
    xList.AddTail(szEmpty);
    xList.AddTail(szA);
    xList.AddTail(szB);
    EXPECT_EQ(JoinStringList(&xList, FALSE).Str(), u"a, b");  // a leading empty element is passed over
    EXPECT_EQ(JoinStringList(&xList, TRUE).Str(), u"");
}

TEST_F(HexFileTest, FilesThatCannotBeOpened) {
    CTextList xRows;
    CString szKeep(u"keep");
    xRows.AddTail(szKeep);
    int nSize = 77;
    CString szError, szVersion(u"old");
    std::string szMissing = m_szDir + "/missing.hex";
    EXPECT_FALSE(ReadHexFile(Wide(szMissing), &nSize, &xRows, &szError, &szVersion, nullptr));
    EXPECT_EQ(szError.Str(), Message(u"Cann\u00B4t open HEX file \"%s\" because not exist!", szMissing).Str());
    EXPECT_EQ(xRows.GetCount(), 1);  // nothing else touched
    EXPECT_EQ(nSize, 77);
    EXPECT_EQ(szVersion.Str(), u"old");

    EXPECT_FALSE(ReadHexFile(Wide(szMissing), nullptr, nullptr, nullptr, nullptr, nullptr));

    // A file that cannot be read at all: open with no read permission (the root user reads it).
    std::string szLocked = Write("locked.hex", s_szEnd + "\n");
    std::filesystem::permissions(szLocked, std::filesystem::perms::none);
    if (geteuid() != 0) {
        EXPECT_FALSE(ReadHexFile(Wide(szLocked), &nSize, &xRows, &szError, &szVersion, nullptr));
        EXPECT_EQ(szError.Str(),
                  Message(u"Cann\u00B4t open HEX file \"%s\" for read (error num. %i)!", szLocked, 5).Str());
        EXPECT_EQ(xRows.GetCount(), 1);
    }
}

// Only a regular file is read: a directory, a device that never ends and a FIFO that nobody
// writes are refused at once, before a byte is read.
TEST_F(HexFileTest, OnlyRegularFilesAreRead) {
    std::string szFifo = m_szDir + "/pipe.hex";
    ASSERT_EQ(mkfifo(szFifo.c_str(), 0600), 0);
    // Should the reader open the FIFO after all, it finds a writer with a valid file and an
    // end, so that the test fails rather than hangs.
    int hWriter = open(szFifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(hWriter, 0);
    std::string szValid = s_szEnd + "\n";
    ASSERT_EQ(write(hWriter, szValid.data(), szValid.size()), static_cast<ssize_t>(szValid.size()));
    std::thread xCloser([hWriter] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(hWriter);
    });
    for (const std::string& szPath : {m_szDir, std::string("/dev/zero"), szFifo}) {
        SCOPED_TRACE(szPath);
        CTextList xRows;
        CString szKeep(u"keep");
        xRows.AddTail(szKeep);
        int nSize = 77;
        CString szError, szVersion(u"old");
        EXPECT_FALSE(ReadHexFile(Wide(szPath), &nSize, &xRows, &szError, &szVersion, nullptr));
        EXPECT_EQ(szError.Str(), Message(s_szCannotRead, szPath, 1).Str());
        EXPECT_EQ(xRows.GetCount(), 0);
        EXPECT_EQ(nSize, 0);
        EXPECT_EQ(szVersion.Str(), u"");
    }
    xCloser.join();
}

// A line without an end is refused after its first bytes, however long the file: a 100 MB
// data row, and a file that starts with a NUL byte instead of ':'. A comment line that long
// is passed over without being kept.
TEST_F(HexFileTest, LinesWithoutEndAreNotCollected) {
    const long nMiB = 1024L * 1024;
    const struct {
        const char* szStart;
        long nLength;
        const char* szTail;
        const char16_t* szError;
    } xCases[] = {
        {":", 100 * nMiB, "", s_szTooLong},
        {"", 100 * nMiB, "", s_szNoLead},
        {";version ", 8 * nMiB, "\n:00000001FF\n", nullptr},
    };
    for (const auto& xCase : xCases) {
        SCOPED_TRACE(xCase.szStart);
        // Sparse: the file is mostly a hole of NUL bytes that costs no disk.
        std::string szPath = Write("long.hex", xCase.szStart);
        std::filesystem::resize_file(szPath, static_cast<std::uintmax_t>(xCase.nLength));
        std::ofstream(szPath, std::ios::binary | std::ios::app) << xCase.szTail;
        CString szError, szVersion;
        BOOL bValid = ReadHexFile(Wide(szPath), nullptr, nullptr, &szError, &szVersion, nullptr);
        EXPECT_EQ(bValid, xCase.szError == nullptr);
        EXPECT_EQ(szError.Str(), xCase.szError ? Message(xCase.szError, szPath, 1).Str() : u"");
        EXPECT_TRUE(szVersion.IsEmpty()) << szVersion.GetLength() << " characters";
    }
}

// Runs a tool with an argument vector; -1 when it cannot be started (not installed).
int RunTool(const std::vector<std::string>& xArgs) {
    std::vector<char*> xArgv;
    for (const std::string& sz : xArgs) xArgv.push_back(const_cast<char*>(sz.c_str()));
    xArgv.push_back(nullptr);
    pid_t nPid = 0;
    if (posix_spawnp(&nPid, xArgv[0], nullptr, nullptr, xArgv.data(), environ) != 0) return -1;
    int nStatus = 0;
    if (waitpid(nPid, &nStatus, 0) != nPid) return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

BOOL ToolExists(const char* szTool) {
    const char* szPath = std::getenv("PATH");
    std::stringstream xDirs(szPath != nullptr ? szPath : "");
    std::string szDir;
    while (std::getline(xDirs, szDir, ':')) {
        if (access((szDir + "/" + szTool).c_str(), X_OK) == 0) return TRUE;
    }
    return FALSE;
}

int CountRecords(const std::string& szPath) {
    std::ifstream xIn(szPath, std::ios::binary);
    std::string szLine;
    int nCount = 0;
    while (std::getline(xIn, szLine)) nCount += !szLine.empty() && szLine[0] == ':';
    return nCount;
}

struct ToolCase {
    const char* szTool;
    std::vector<std::string> xArgs;  // "IN" and "OUT" stand for the files
    int nImageSize;
};

// Files written by real tools: objcopy writes CR LF, extended segment records from 64 KiB and
// extended linear records from 1 MiB, srec_cat LF, 32-byte rows and extended linear records.
// With extended addresses the image runs from the 64 KiB block of its lowest data, wherever
// the flash starts.
TEST_F(HexFileTest, FilesFromRealTools) {
    std::string szBin = m_szDir + "/image.bin";
    std::string szData;
    for (int i = 0; i < 1000; i++) szData.push_back(static_cast<char>(i * 37 + 11));
    Write("image.bin", szData);
    const std::vector<ToolCase> xCases = {
        {"objcopy", {"objcopy", "-I", "binary", "-O", "ihex", "IN", "OUT"}, 1000},
        {"objcopy",
         {"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", "0x1fff0", "IN", "OUT"},
         0xFFF0 + 1000},
        {"objcopy", {"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000", "IN", "OUT"}, 1000},
        {"srec_cat", {"srec_cat", "IN", "-binary", "-o", "OUT", "-intel"}, 1000},
        // Type 04 records where the data crosses a 64 KiB boundary.
        {"srec_cat", {"srec_cat", "IN", "-binary", "-offset", "0x0800FF00", "-o", "OUT", "-intel"}, 0xFF00 + 1000},
        // Two pieces with a gap between them: the size holds the gap too.
        {"srec_cat",
         {"srec_cat", "IN", "-binary", "-offset", "0x0800FFF0", "IN", "-binary", "-offset", "0x08010400", "-o", "OUT",
          "-intel"},
         0x10400 + 1000},
    };
    int nRun = 0;
    for (size_t i = 0; i < xCases.size(); i++) {
        const ToolCase& xCase = xCases[i];
        SCOPED_TRACE(xCase.szTool + std::string(" case ") + std::to_string(i));
        if (!ToolExists(xCase.szTool)) {
            std::cout << "[  SKIPPED ] " << xCase.szTool << " is not installed (binutils / srecord)\n";
            continue;
        }
        std::string szHex = m_szDir + "/out" + std::to_string(i) + ".hex";
        std::vector<std::string> xArgs = xCase.xArgs;
        for (std::string& sz : xArgs) sz = sz == "IN" ? szBin : sz == "OUT" ? szHex : sz;
        ASSERT_EQ(RunTool(xArgs), 0);
        CTextList xRows;
        CString szError;
        int nSize = -1;
        EXPECT_TRUE(ReadHexFile(Wide(szHex), &nSize, &xRows, &szError, nullptr, nullptr));
        EXPECT_EQ(szError.Str(), u"");
        EXPECT_EQ(xRows.GetCount(), CountRecords(szHex));
        EXPECT_EQ(nSize, xCase.nImageSize);
        nRun++;
    }
    if (nRun == 0) GTEST_SKIP() << "neither objcopy nor srec_cat is installed";
}

}  // namespace
