/*
 * Checks CommandLineToArgvW against the Windows splitting rules, checks QuoteCommandLineArgument
 * as its inverse, and checks the process's own command line. Split wraps the call, copies each
 * argument into a std::u16string and frees the returned array with LocalFree.
 */
#include "platform/CommandLine.h"
#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> Split(LPCWSTR szLine) {
    int nCount = -1;
    LPWSTR* pArgv = CommandLineToArgvW(szLine, &nCount);
    std::vector<std::u16string> xArgs;
    // A null result gives an empty vector, so callers compare it like any other split.
    if (pArgv == nullptr) return xArgs;
    for (int i = 0; i < nCount; i++) xArgs.emplace_back(pArgv[i]);
    LocalFree(pArgv);
    return xArgs;
}

TEST(CommandLine, SplitsByTheWindowsRules) {
    struct {
        LPCWSTR szLine;
        std::vector<std::u16string> xArgs;
    } xCases[] = {
        {u"prog a b", {u"prog", u"a", u"b"}},
        {u"\"C:\\my dir\\prog\" x", {u"C:\\my dir\\prog", u"x"}},
        {u"prog \"a b\" c\t d", {u"prog", u"a b", u"c", u"d"}},
        {u"prog a\\\\b \\\"q\\\" \"x\\\\\"", {u"prog", u"a\\\\b", u"\"q\"", u"x\\"}},
        {u"prog \"say \"\"hi\"\"\"", {u"prog", u"say \"hi\""}},
        {u"prog \"\"", {u"prog", u""}},
        {u"prog   ", {u"prog"}},
    };
    // Backslashes are literal unless they come before a quote. "a\\b" keeps both backslashes, \"
    // gives a quote, and "x\\" ends with one backslash before the closing quote.
    for (const auto& xCase : xCases) {
        EXPECT_EQ(Split(xCase.szLine), xCase.xArgs) << std::string(xCase.szLine, xCase.szLine + 10).c_str();
    }
    int nCount = 0;
    // A null line is refused with a null result.
    EXPECT_EQ(CommandLineToArgvW(nullptr, &nCount), nullptr);
}

// The arguments chosen are the hard cases for quoting: embedded space, embedded quote, trailing
// backslash, backslash before quote, empty string and tab. Each must split back exactly.
TEST(CommandLine, QuotingReadsBackUnchanged) {
    std::vector<std::u16string> xArgs = {u"plain", u"two words", u"q\"uote", u"end\\", u"a\\\"b", u"", u"tab\there"};
    std::u16string szLine = u"prog";
    for (const auto& sz : xArgs) szLine += u" " + QuoteCommandLineArgument(sz);
    std::vector<std::u16string> xExpected = {u"prog"};
    xExpected.insert(xExpected.end(), xArgs.begin(), xArgs.end());
    EXPECT_EQ(Split(szLine.c_str()), xExpected);
}

TEST(CommandLine, OwnCommandLineStartsWithTheProgram) {
    std::vector<std::u16string> xArgs = Split(GetCommandLineW());
    ASSERT_FALSE(xArgs.empty());
    EXPECT_NE(xArgs[0].find(u"test_platform"), std::u16string::npos);
    // An empty line still yields exactly one argument.
    EXPECT_EQ(Split(u"").size(), 1u);
}

}  // namespace
