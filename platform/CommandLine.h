#pragma once
// The process's command line as Windows gives it: GetCommandLineW is the arguments of this
// process (from /proc/self/cmdline, UTF-8) quoted into one text the Windows way, and
// CommandLineToArgvW splits such a text back by the Windows rules (quotes group, backslashes
// escape a quote only). The split array is one block released with LocalFree.

#include "platform/Types.h"

#include <string>
#include <vector>

LPCWSTR GetCommandLineW();
LPWSTR* CommandLineToArgvW(LPCWSTR szCmdLine, int* pNumArgs);

// Arguments of a parameter text by the same rules, without the program-name rule for the first.
std::vector<std::u16string> SplitCommandLineArguments(LPCWSTR szParameters);
// One argument quoted so that the rules above read it back unchanged.
std::u16string QuoteCommandLineArgument(const std::u16string& szArgument);
