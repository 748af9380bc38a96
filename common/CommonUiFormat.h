#pragma once
// Text widths in pixels and a mark at the end of a window's text. These take window and
// font objects (Qt widgets and fonts), so they build into the window-side support target;
// the text rules without a window are in common/CommonFormat*.h.

#include "platform/CString.h"
#include "platform/Types.h"

class QFont;
class QWidget;

// The text (first filled to nChars characters when nChars is above 0) followed by blanks
// until it is at least nPixels wide in the font. An empty text comes back empty; a text
// whose width cannot be measured (no window or font) comes back as "@" and the text.
CString PadTextToPixels(CString szText, int nChars, int nPixels, QWidget* pWnd, const QFont* pFont);
// The width of the text in the font on the window's screen; *pnCx and *pnCy receive width
// and height. 0 without window, font or text, the outputs then untouched.
int GetTextExtentInFont(QWidget* pWnd, CString szText, const QFont* pFont, int* pnCx, int* pnCy);
// The width of the text in the window's own font; 0 without window.
int GetTextWidth(QWidget* pWnd, CString szText);
// The font's character height; *pnOut receives its external leading plus its widest
// character's width. 0 without window or font, *pnOut then untouched.
int GetFontHeight(QWidget* pWnd, const QFont* pFont, int* pnOut);

// MarkText (common/CommonFormatWords.h) applied to the window's text; nothing without window.
void MarkWindowText(BOOL bSet, QWidget* pWnd, WCHAR chMark);
