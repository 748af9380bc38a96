#pragma once
// The way of a save through a bridge that bears no renames for long but uploads a file whole at
// its close (gvfs's WebDAV share): a hidden copy first, which makes sure of the room, then the
// old file written over by a child that a kill of the program or its group does not reach, and
// read back before the copy goes.

#include "platform/Types.h"
#include "platform/save/Common.h"

#include <string>

// Puts szData into szName in hDir (made where !bThere), and removes what killed saves left. The
// child keeps hTurn, the save's turn, until it ends. FALSE with the last error set;
// *pbIncomplete where the file may have changed.
BOOL UploadWhole(int hDir, const std::string& szName, bool bThere, const std::string& szData, int hTurn,
                 const CFileSystem& xFs, BOOL* pbIncomplete);
