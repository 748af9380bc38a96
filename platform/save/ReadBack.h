#pragma once
// Reading a saved file back, to know that the name holds what was saved.

#include <string>

// Compares what the file open as hFile (for reading) holds with szData. Where bFresh (a FUSE
// or network file system, whose client may cache), the kernel's pages and size of the file
// are let go and asked anew first, so that the file system itself answers. 0 where it holds
// szData whole, -1 where it holds something else, else the errno of a failed read. Allocates
// nothing: a forked child asks too.
int CompareContent(int hFile, const std::string& szData, bool bFresh);
