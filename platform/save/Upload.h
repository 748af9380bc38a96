#pragma once
// The part of a whole-file save for a bridge that bears no renames for long but uploads a file
// whole (gvfs's WebDAV share, FileSystemKind.h). Internal to the save.

#include "platform/Types.h"

#include <string>

// Puts szData into szName in the folder hDir as the bridge takes it: the file opened with
// O_TRUNC (made where none has the name and bExisted is FALSE: a file that appeared meanwhile
// is not replaced, "File exists"), written and closed, at which the bridge uploads it in one
// piece. The bridge uploads at the release, after the close has returned, and tells nobody how
// that went, and a server may remove a file whose upload fails midway (rclone's WebDAV server
// writes an upload straight over the old file, and removes it where the disk is full): so the
// content is first uploaded under a hidden name and read back, which makes sure of the room,
// then that file is removed and the old one written over, and the save says it is saved only
// once the old file reads back as the new content (for some seconds). A child process of the
// save writes the old file from the open to the close and reads it back, so that a kill of the
// saving program meanwhile leaves the upload to end rather than the file empty or in part on
// the server; the child holds the save's turn until then (it shares the descriptor of the
// folder's lock), so that the next save waits for it. The child ignores the terminal's and the
// session's signals, but a kill of it too (its process group, the session's end) leaves what
// the bridge uploads then: the file empty or with the new content's start. A kill before
// leaves at most the hidden file, with the new content or its start, which a later save
// removes as anywhere else. Where the room is taken in the instant between the two uploads,
// the server's answer stands: rclone's then leaves nothing under the name, and the save fails
// ("Input/output error") and says the file is incomplete. FALSE with the last error set on
// failure; *pbIncomplete is TRUE where the file may have changed. What the old file carries
// beyond its content is as the server keeps it for a file written over.
BOOL UploadWhole(int hDir, const std::string& szName, BOOL bExisted, const std::string& szData, BOOL* pbIncomplete);
