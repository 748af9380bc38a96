#pragma once
// Text files through file handles, stored as UTF-8 without byte-order mark or terminator,
// line ends as the text has them. A failed open writes a trace line; a failed read, write
// or close shows an error box (the program's name as caption) where bShowError asks for
// it. fileName only names the file in those boxes and may be empty.

#include "platform/CString.h"
#include "platform/Types.h"

// One read takes at most this many bytes.
#define FILE_TEXT_BLOCK 2047

// Creates the file or empties it. *phFile receives the handle, INVALID_HANDLE_VALUE on failure.
// Only a regular file is opened: a folder, a device, a FIFO or a socket fails at once and is
// left as it is.
BOOL OpenFileForWrite(CString szPath, HANDLE* phFile);
// Opens an existing regular file for reading; *phFile and the refusals as above.
BOOL OpenFileForRead(CString szPath, HANDLE* phFile);
// Closes a handle that is open and leaves INVALID_HANDLE_VALUE in its place.
void CloseFileHandle(HANDLE* phFile);

// Writes the text's UTF-8 bytes at the handle's position in one write; bFlush then puts
// them on storage.
BOOL WriteTextToFile(HANDLE hFile, CString szText, BOOL bFlush, BOOL bShowError, CString szFileName);
// Reads the next block of up to FILE_TEXT_BLOCK bytes and decodes it up to its first zero
// byte. A character that the block's end would cut is left for the next read, where the
// file can be positioned back. bCutLineFeed drops a line feed that ends the block (*pnBytes
// still counts it). At the end of the file: TRUE with 0 bytes and an empty text. On
// failure the outputs are untouched.
BOOL ReadTextFromFile(HANDLE hFile, CString* pszText, int* pnBytes, BOOL bCutLineFeed, BOOL bShowError,
                      CString szFileName);
// Creates or replaces the file with the text, whole or not at all: a failed save leaves the
// old file as it was. *pnBytes receives the bytes written. FALSE without a box for an empty
// path.
BOOL SaveTextFile(CString szPath, CString szText, BOOL bShowError, int* pnBytes);
