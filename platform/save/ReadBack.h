#pragma once
// Reading a saved file back, to know that the name holds what was saved.

#include <string>

// Compares what the file open as hFile (for reading) holds with szData, read from the file
// system itself: the kernel's pages and size of it are asked anew first, so a client's cache
// of a FUSE or network file system does not answer. 0 where it holds szData whole, -1 where it
// holds something else, else the errno of a failed read. Allocates nothing: a forked child
// asks too.
int CompareContent(int hFile, const std::string& szData);
