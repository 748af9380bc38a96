#pragma once
// The program's name and the message boxes that carry it or a given caption.

#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/Window.h"

// The program's name, "Tavelin" unless a non-empty szNewName replaced it first.
CString GetProgramName(const CString& szNewName);

// Message boxes; the result is the id of the button pressed. nType is the message-box
// style (buttons, icon), passed on unchanged.
int ProgramMessageBox(HWND hOwner, LPCWSTR szText, UINT nType);
int ProgramMessageBox(LPCWSTR szText, UINT nType);
// Note the order: caption first, text second.
int CaptionMessageBox(HWND hOwner, LPCWSTR szCaption, LPCWSTR szText, UINT nType);
int CaptionMessageBox(LPCWSTR szCaption, LPCWSTR szText, UINT nType);
