#pragma once
// Firmware files: Intel-HEX text with our own comment lines (";version x.y", ";unit name").
// The reader hands back the records exactly as written, because the bootloader takes them
// one by one as text, together with the facts the firmware dialog shows before an upload.

#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/Types.h"

// Checks the file and, for the outputs given, returns its data rows (':' and checksum
// included, white space after the record and the line end not, the end row last), the image
// size in bytes, the first non-empty version and the target units in file order. The image
// size runs from address 0 to the end of the row with the highest 16-bit address, or, in a
// file with extended-address records, from the start of the 64 KiB block of its lowest data
// record to the end of its highest, at the real addresses. Only a regular file is read; a
// line longer than any record is refused unread. Every pointer may be null. TRUE for a valid
// file; otherwise the error text says why. A file that does not exist or cannot be opened
// leaves every other output untouched; any later failure leaves the row and unit lists empty.
BOOL ReadHexFile(CString szPath, int* pnImageSize, CList<CString, CString&>* pRows, CString* pszErrorText,
                 CString* pszVersion, CList<CString, CString&>* pUnits);

// The elements joined by ", " (empty ones at the front are passed over); with bFirstOnly
// only the first element. Empty for a null or empty list.
CString JoinStringList(CList<CString, CString&>* pList, BOOL bFirstOnly);

// TRUE when an element equals szText without regard to case.
BOOL StringListContains(CList<CString, CString&>* pList, CString szText);
