#pragma once
// The way of a save through a bridge that bears no renames for long but uploads a file whole at
// its close (gvfs's WebDAV share). The content is uploaded under a hidden name and read back,
// which makes sure of the room; then a child process that leaves the program's process group and
// session writes the old file over and reads it back until it holds the new content, and only
// then removes the hidden copy. A kill of the program or its group leaves the upload to end; a
// kill of the child too leaves the new content whole beside the name.

#include "platform/Types.h"
#include "platform/save/Common.h"

#include <string>

// Puts szData into szName in hDir (made where !bThere), and removes what killed saves left. The
// child keeps hTurn, the save's turn, until it ends. FALSE with the last error set;
// *pbIncomplete where the file may have changed.
BOOL UploadWhole(int hDir, const std::string& szName, bool bThere, const std::string& szData, int hTurn,
                 const CFileSystem& xFs, BOOL* pbIncomplete);
