// Decimal numbers in the program's texts use '.', whatever the desktop's language says: the window
// system takes the C library's locale from the environment when it starts, so inside a
// QApplication LC_NUMERIC may well be a comma-decimal one.
#include "platform/CString.h"
#include "platform/Format.h"
#include "platform/TextRead.h"
#include "platform/Utf8.h"
#include "common/CommonDali.h"
#include "common/CommonFormat.h"
#include "common/CommonStream.h"
#include "common/SysOut.h"
#include "tests/TestTempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

const char* const kCommaLocale = "cs_CZ.UTF-8";

// Runs a program with its arguments and waits for it; TRUE when it ended with 0.
bool RunQuietly(std::vector<std::string> xArgs) {
    std::vector<char*> xArgv;
    for (std::string& sz : xArgs) xArgv.push_back(sz.data());
    xArgv.push_back(nullptr);
    posix_spawn_file_actions_t xActions;
    posix_spawn_file_actions_init(&xActions);
    posix_spawn_file_actions_addopen(&xActions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&xActions, 2, "/dev/null", O_WRONLY, 0);
    pid_t nPid = 0;
    int nError = posix_spawnp(&nPid, xArgv[0], &xActions, nullptr, xArgv.data(), environ);
    posix_spawn_file_actions_destroy(&xActions);
    if (nError != 0) return false;
    int nStatus = 0;
    while (waitpid(nPid, &nStatus, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

class CommaDecimalLocale : public testing::Test {
protected:
    // The locale is made once for the suite: the system's own when it has one, else one
    // compiled into a temporary directory that LOCPATH points at.
    static void SetUpTestSuite() {
        if (setlocale(LC_NUMERIC, kCommaLocale) != nullptr) {
            setlocale(LC_NUMERIC, "C");
            return;
        }
        s_pDir = std::make_unique<CTestTempDir>();
        if (!s_pDir->IsValid()) return;
        std::string szDir = PathToNative(s_pDir->Path());
        RunQuietly({"localedef", "-i", "cs_CZ", "-f", "UTF-8", szDir + "/" + kCommaLocale});
        if (const char* sz = getenv("LOCPATH")) s_szOldLocPath = sz;
        setenv("LOCPATH", szDir.c_str(), 1);
    }
    static void TearDownTestSuite() {
        setlocale(LC_NUMERIC, "C");
        if (s_szOldLocPath)
            setenv("LOCPATH", s_szOldLocPath->c_str(), 1);
        else
            unsetenv("LOCPATH");
        s_pDir.reset();
    }

    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr);
        if (setlocale(LC_NUMERIC, kCommaLocale) == nullptr || localeconv()->decimal_point[0] != ',') {
            setlocale(LC_NUMERIC, "C");
            GTEST_SKIP() << "no comma-decimal locale could be made (localedef and the cs_CZ sources of the "
                            "Debian package locales are needed)";
        }
    }
    void TearDown() override { setlocale(LC_NUMERIC, "C"); }

    static std::string U8(const CString& sz) { return Utf16ToUtf8(sz.Str()); }

    static inline std::unique_ptr<CTestTempDir> s_pDir;
    static inline std::optional<std::string> s_szOldLocPath;
};

TEST_F(CommaDecimalLocale, TextsAndReadersUseThePoint) {
    CString szFormatted;
    szFormatted.Format(u"%0.2f|%e|%g|%+8.3f|%.1E", 1.5, 1.5, 0.25, -2.0, 31415.0);
    EXPECT_EQ(U8(szFormatted), "1.50|1.500000e+00|0.25|  -2.000|3.1E+04");
    std::string szNarrow;
    FormatAppendA(szNarrow, "%0.1f", 2.5);
    EXPECT_EQ(szNarrow, "2.5");

    EXPECT_EQ(U8(FloatToText(2.5f, 3, FALSE)), "2.500");
    EXPECT_EQ(U8(FloatToText(2.5f, 3, TRUE)), "2.5");
    EXPECT_EQ(U8(SecondsToText(12, 500, TRUE)), "12.5");
    EXPECT_EQ(U8(PercentToTextF(12.34f, nullptr, TRUE)), "12.3%");

    EXPECT_EQ(_wtof(u"2.75"), 2.75);
    EXPECT_EQ(ParsePercentTextF(u"12.5%", nullptr), 12.5f);
    EXPECT_EQ(PercentTextToDaliLevelF(u"12.5"), 178);
    EXPECT_EQ(TextToFloat("2.5"), 2.5f);
    // A comma is no decimal point to the readers either.
    EXPECT_EQ(_wtof(u"2,75"), 2.0);

    testing::internal::CaptureStderr();
    WriteLnToLog(u"delka: %0.2f min", 45.0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("delka: 45.00 min"), std::string::npos);
}

}  // namespace
