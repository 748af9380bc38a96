#pragma once
// The way of a save through a bridge that bears no renames for long but uploads a file whole
// at its close (gvfs's WebDAV share). The content is first uploaded under a hidden name and
// read back, which makes sure of the room (a server may remove a file whose upload fails
// midway); then the old file is written over with O_TRUNC and read back until it holds the new
// content, by a child process that leaves the program's process group and session, so that a
// kill of the program, or of its group, leaves the upload to end. Only then does the hidden
// copy go: a kill of the child too (a cgroup's) leaves the new content whole beside the name.

#include "platform/Types.h"

#include <string>

struct stat;

// Puts szData into szName in hDir (made where there was none and bExisted is FALSE). The child
// keeps hTurn, the save's turn, until it ends. *pxMade: the hidden file's status, where the save
// made one (*pbMade). FALSE with the last error set; *pbIncomplete where the file may have changed.
BOOL UploadWhole(int hDir, const std::string& szName, BOOL bExisted, const std::string& szData, int hTurn,
                 struct stat* pxMade, bool* pbMade, BOOL* pbIncomplete);
