#pragma once
// Support-library helpers that take window objects: menu search, bitmaps of static picture
// controls and the window test. They need the window layer (Qt) and live in their own target.

#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "platform/qt/PopupMenu.h"
#include "platform/qt/StaticBitmap.h"

// Position (0 upward) of the first item whose text equals szText exactly (case counts); -1
// when none does or there is no menu.
int FindMenuItem(CMenu* pMenu, LPCWSTR szText);
// Puts a bitmap into a picture control: the program's bitmap resource nResourceId (stretched to
// cx by cy when both are 0 or more), or with a negative id the file szFileName. A bitmap that
// cannot be loaded is replaced by a monochrome placeholder of cx by cy (100 for a negative
// size). The caller owns the returned bitmap (FreeBitmap once the control no longer shows it);
// null without a control or when the control shows nothing, as for a size too large to make
// (IsBitmapSizeAllowed).
CBitmap* SetStaticBitmap(CStatic* pControl, int nResourceId, CString szFileName, int cx, int cy);
// TRUE for a null ppBitmap; FALSE for a null bitmap; else the bitmap is deleted and the
// pointer set to null.
BOOL FreeBitmap(CBitmap** ppBitmap);
BOOL IsValidWindow(HWND hWnd);
