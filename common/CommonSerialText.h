#pragma once
// Serial-line settings as text ("19200,8-E-1"), dollar escapes resolved into bytes, and int
// arrays to and from comma-separated number texts. Texts come by value; optional
// out-parameters may be null.

#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/Types.h"

// Parity and stop-bit codes as the device control block has them.
struct SerialLineSettings {
    CString szPortName;  // which port the settings belong to; the texts below leave it alone
    int nBaudRate = 19200;
    int nDataBits = 8;
    int nParity = 2;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int nStopBits = 0;  // 0 one, 1 one and a half, 2 two
};

// "%i,%i-%s-%s": baud rate, data bits, parity letter (N O E M S, "?" for another code) and
// stop bits ("1", "1.5", "2", "?"); empty for a null record.
CString SerialSettingsToText(const SerialLineSettings* pSettings);
// Reads that form back (case does not matter); a data-bits character that is no digit, or
// 0, means 8, and "?" parity or stop bits mean the first code. FALSE for a text that does
// not fit, with what was read before the misfit already stored.
BOOL TextToSerialSettings(CString szText, SerialLineSettings* pSettings);

// The text's UTF-8 bytes with "$$" as '$' and "$hh" as the byte of the two hexadecimal
// digits (non-digits count as 0); a '$' without two characters after it stays as it is.
// *ppOut receives a zero-terminated buffer from new[] (release with delete[]), *pnLength the
// number of bytes before the terminator. FALSE only for a null ppOut.
BOOL DecodeDollarEscapes(CString szText, char** ppOut, int* pnLength);

// Ranges of an array of nCount values: a start below 0 is 0, an end below 0 is the array's
// end, and the range runs from the start while below both nCount and the end.
//
// The comma-separated items in order into the range; an empty item, and every index after
// the last item, gets nDefault.
void TextToIntArray(CString szText, int* pnValues, int nCount, int nDefault, int nStart, int nEnd);
// The range's values as "%i" joined by ",".
void IntArrayToText(const int* pnValues, int nCount, CString* pszText, int nStart, int nEnd);

// The first run of values of 0 or more at or after nStart (below 0 counts as 0) and before
// nEnd, ended by the next negative value: its first index (-1 when none) and length (0).
// bCut255 leaves a trailing stretch of 255s out of the length; a run of nothing but 255s
// is then no run (FALSE, with its first index and length 0).
BOOL FindValidRun(const int* pnValues, int nEnd, int nStart, int* pnFirst, int* pnCount, BOOL bCut255);

// Rows nFirst to nFirst + nCount - 1 of a text whose rows end with line feeds (a carriage
// return before one is not part of the row), added to *pRows; rows beyond the text are
// not there to add. Always TRUE.
BOOL GetTextRows(CString szText, int nFirst, int nCount, CStringList* pRows);
