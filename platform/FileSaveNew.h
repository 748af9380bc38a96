#pragma once
// The part of a whole-file save that writes a new file and puts it in the old one's place.
// Internal to the save.

#include "platform/Types.h"

#include <string>

enum class ENewFileSave {
    Saved,
    // Nothing changed and nothing is left behind, and the old file must be written in place:
    // a new file could not be made in the folder, could not be given what the old one is, or
    // could not replace it.
    InPlace,
    // Nothing changed and nothing is left behind; the last error says why.
    Failed,
};

// Saves szData as szName in the folder hDir. With hOld (the old file, open) the new file gets
// its mode, owner, group and extended attributes and replaces it in one step; without it
// (hOld < 0) a file of that name that appeared meanwhile is not replaced ("File exists").
// The new file has no name while it is written where the file system allows, else a short
// random hidden one, so that a killed save leaves nothing or one such file.
ENewFileSave SaveAsNewFile(int hDir, const std::string& szName, int hOld, const std::string& szData);
