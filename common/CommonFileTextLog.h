#pragma once
// Records read from text files: the fail-save record, and the DALI entries of a log file
// copied into a semicolon-separated file. Both report every failure by FALSE only (the
// opens still write their trace lines) and close what they opened.

#include "platform/CString.h"
#include "platform/Types.h"

// Finds "<FailSave ... DateTime=<value> FreeMemory=<value> B/>" in the file; the two values
// come back trimmed of white space (empty when their keys stand the wrong way round). FALSE
// when the file cannot be read or holds no complete record.
BOOL ReadFailSave(CString szPath, CString* pszDateTime, CString* pszFreeMemory);

// Copies every line that begins with "[DALI]" (with bInfoOnly only those holding "-i-")
// without those six characters, with ';' at indices 18, 24, 29, 38 and 46 of the rest
// where the line's text reaches them, and with its own line end (a last line without one
// gets a line feed). FALSE when a file cannot be opened, read or written, or when both
// paths name the same file.
BOOL ConvertDaliLogToCsv(CString szLogPath, CString szCsvPath, BOOL bInfoOnly);
