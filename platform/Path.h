#pragma once
// The shell's path functions on this system's paths: the separator is '/', and a backslash
// or a colon is an ordinary character of a name. Paths are zero-terminated UTF-16 texts in
// the caller's buffers of at least MAX_PATH characters, changed in place; the functions
// that lengthen a path refuse a result that would not fit MAX_PATH, as the shell does.
// The shell's own results are kept where they look odd: the file name of "/a/b/" is
// "b/", and the extension of ".profile" is the whole name.

#include "platform/CString.h"
#include "platform/Types.h"

#include <string>
#include <string_view>

// The file-name part: after the last '/' that a name follows; the whole path when there is
// none. Null gives null.
LPCWSTR PathFindFileNameW(LPCWSTR szPath);
LPWSTR PathFindFileNameW(LPWSTR szPath);

// The '.' of the extension in the last element, or the terminating zero when there is
// none; a blank after the last '.' means there is no extension. Null gives null.
LPCWSTR PathFindExtensionW(LPCWSTR szPath);
LPWSTR PathFindExtensionW(LPWSTR szPath);

// Cuts the extension off, if there is one.
void PathRemoveExtensionW(LPWSTR szPath);

// Replaces the extension, or adds it when there is none; szExt brings its '.'.
// FALSE when the result would not fit MAX_PATH (the path is then unchanged).
BOOL PathRenameExtensionW(LPWSTR szPath, LPCWSTR szExt);

// Appends szMore as a further element (its leading '/' are skipped), with one '/' between,
// then takes out "." elements and ".." with the element before it. FALSE, with the path
// unchanged, when the result would not fit MAX_PATH or an argument is null.
BOOL PathAppendW(LPWSTR szPath, LPCWSTR szMore);

// Removes the last element and the '/' before it ("/a/b" gives "/a", "/a" gives "/",
// "a" gives ""); a trailing '/' counts as an empty last element. TRUE when anything was
// removed.
BOOL PathRemoveFileSpecW(LPWSTR szPath);

// "." and ".." taken out lexically; "/.." stays "/", a relative path keeps the ".." it
// cannot resolve. Used by PathAppendW.
std::u16string PathCanonicalize(std::u16string_view szPath);

// File-system names are bytes here, normally UTF-8; the program's paths are UTF-16. A byte
// that is no UTF-8 goes through as a lone surrogate and comes back as the same byte.
std::string PathToNative(LPCWSTR szPath);
CString PathFromNative(std::string_view szNative);
