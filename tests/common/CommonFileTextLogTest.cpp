#include "common/CommonFileTextLog.h"

#include "platform/StringTable.h"
#include "common/CommonNotification.h"
#include "common/CommonText.h"
#include "tests/TestTempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadBytes(const CTestTempDir& xDir, const std::string& szName) {
    std::ifstream xIn(CStringToUtf8(xDir.Path(szName)).GetString(), std::ios::binary);
    std::ostringstream xOut;
    xOut << xIn.rdbuf();
    return xOut.str();
}

TEST(CommonFileTextLog, FailSave) {
    CTestTempDir xDir;
    struct {
        std::string szFile;
        BOOL bOk;
        LPCWSTR szDate, szMemory;
    } aCases[] = {
        {"x\n<FailSave DateTime=  2024-05-01T10:00:00 \nFreeMemory=1234 B/>\n", TRUE, u"2024-05-01T10:00:00", u"1234"},
        {"<FailSave FreeMemory=5 DateTime=7 B/>", TRUE, u"", u"5 DateTime=7"},  // keys the wrong way round
        {"<FailSave DateTime=1 FreeMemory=2 />", FALSE, u"", u""},              // no "B/>"
        {"<FailSave FreeMemory=2 B/>", FALSE, u"", u""},
        {"plain text\nwithout a record\n", FALSE, u"", u""},
        {"", FALSE, u"", u""},
        // A record that a block boundary cuts, even inside the marker.
        {std::string(2040, '.') + "<FailSave DateTime=now FreeMemory=9 B/>", TRUE, u"now", u"9"},
        {std::string(2047 * 2 - 20, '.') + "<FailSave DateTime=x " + std::string(3000, ' ') + "FreeMemory=1 B/>", TRUE,
         u"x", u"1"},
    };
    int nCase = 0;
    for (const auto& c : aCases) {
        xDir.WriteFile("fs.txt", c.szFile);
        CString szDate = u"", szMemory = u"";
        EXPECT_EQ(ReadFailSave(xDir.Path("fs.txt"), &szDate, &szMemory), c.bOk) << nCase;
        EXPECT_EQ(szDate, CString(c.szDate)) << nCase;
        EXPECT_EQ(szMemory, CString(c.szMemory)) << nCase;
        nCase++;
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadFailSave(xDir.Path("none.txt"), nullptr, nullptr));
    testing::internal::GetCapturedStderr();
}

TEST(CommonFileTextLog, DaliLogToCsv) {
    CTestTempDir xDir;
    xDir.WriteFile("log.txt",
                   "[DALI][05.03.24 14:07:09] -i- adr=12 lvl=254 abcdefghijklmn\n"
                   "[09:00:00] [DALI] in the middle\n"
                   "\n"
                   "[DALI][05.03.24 14:07:10] -w- adr=3 lvl=0\r\n"
                   "[DALI]short\n"
                   "[DALI]123456789012345678\n"  // the line end sits at index 18: it stays a line end
                   "[DALI][05.03.24 14:07:11] -i- last");
    ASSERT_TRUE(ConvertDaliLogToCsv(xDir.Path("log.txt"), xDir.Path("all.csv"), FALSE));
    EXPECT_EQ(ReadBytes(xDir, "all.csv"),
              "[05.03.24 14:07:09; -i- ;dr=1; lvl=254;abcdefg;ijklmn\n"
              "[05.03.24 14:07:10; -w- ;dr=3;lvl=0\r\n"
              "short\n"
              "123456789012345678\n"
              "[05.03.24 14:07:11; -i- ;ast\n");
    ASSERT_TRUE(ConvertDaliLogToCsv(xDir.Path("log.txt"), xDir.Path("info.csv"), TRUE));
    EXPECT_EQ(ReadBytes(xDir, "info.csv"),
              "[05.03.24 14:07:09; -i- ;dr=1; lvl=254;abcdefg;ijklmn\n"
              "[05.03.24 14:07:11; -i- ;ast\n");

    // Lines longer than a block, and a character across a block boundary, come out whole.
    std::string szLong = "[DALI]" + std::string(3000, 'x') + "\n[DALI]" + std::string(1990, 'y') + "ěščřžýáíé\n";
    xDir.WriteFile("long.txt", szLong);
    ASSERT_TRUE(ConvertDaliLogToCsv(xDir.Path("long.txt"), xDir.Path("long.csv"), FALSE));
    std::string szCsv = ReadBytes(xDir, "long.csv");
    EXPECT_EQ(szCsv.size(), szLong.size() - 12);
    EXPECT_NE(szCsv.find(std::string(1990 - 47, 'y') + "ěščřžýáíé\n"), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(ConvertDaliLogToCsv(xDir.Path("none.txt"), xDir.Path("none.csv"), FALSE));
    EXPECT_FALSE(ConvertDaliLogToCsv(xDir.Path("log.txt"), xDir.Path("missing/x.csv"), FALSE));
    testing::internal::GetCapturedStderr();
    // The log itself as output would be emptied: refused, the log kept.
    std::string szLog = ReadBytes(xDir, "log.txt");
    EXPECT_FALSE(ConvertDaliLogToCsv(xDir.Path("log.txt"), xDir.Path("./log.txt"), FALSE));
    EXPECT_EQ(ReadBytes(xDir, "log.txt"), szLog);
}

LPCWSTR TestStrings(UINT nId) {
    switch (nId) {
        case 1:
            return u"Tavelin";
        case 2:
            return u"C:\\notif\\LINK_DOWN_x";
        case 3:
            return u"a_b\\cd";  // the underscore comes before the last backslash
        default:
            return nullptr;
    }
}

TEST(CommonNotification, TextAndName) {
    StringTableLookup pfnOld = SetStringTableLookup(TestStrings);
    EXPECT_EQ(GetNotificationText(1), CString(u"Tavelin"));
    EXPECT_EQ(GetNotificationText(77), CString(u"Notif. ID=77 not found!"));
    EXPECT_EQ(GetNotificationName(1), CString(u"Tavelin"));
    EXPECT_EQ(GetNotificationName(2), CString(u"LINK"));
    EXPECT_EQ(GetNotificationName(3), CString());
    EXPECT_EQ(GetNotificationName(77), CString());
    SetStringTableLookup(pfnOld);
    EXPECT_EQ(GetNotificationText(1), CString(u"Notif. ID=1 not found!"));
}

}  // namespace
