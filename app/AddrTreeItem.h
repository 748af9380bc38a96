#pragma once
// The address tree's item texts: the one format that editing, project files, Send and
// Receive all write and read. The numbers of a group address live in the text at fixed
// places, so these readers take them from there:
//
//   area    "%02i - %s"                           first '-' at 3
//   line    "%02i/%02i - %s"                      first '-' at 6
//   device  "%02i/%02i/%03i - %s [EIS%i]" [" *"]  first '-' at 10
//
// The area number is characters 0-1, the line number 3-4, the device number 6-8; the
// converter's physical address "%02i.%02i.%03i" uses the same places. Plain functions
// without windows, so that they can be checked on their own.

#include "platform/CString.h"
#include "platform/Types.h"

// Image index of each level (also its level number).
#define TREE_IMAGE_ROOT 0
#define TREE_IMAGE_AREA 1
#define TREE_IMAGE_LINE 2
#define TREE_IMAGE_DEVICE 3

// Where the first '-' of each kind of text stands.
#define ADDR_DASH_AREA 3
#define ADDR_DASH_LINE 6
#define ADDR_DASH_DEVICE 10

// The greatest numbers a converter slot holds: a group address's area, line and device, a
// physical address's area and line (its device as a group address's), and the EIS byte. A
// slot may hold any EIS byte (0 too); the types offered for new devices are EIS1 to EIS15.
#define ADDR_MAX_AREA 15
#define ADDR_MAX_LINE 7
#define ADDR_MAX_DEVICE 255
#define PHYS_MAX_AREA 15
#define PHYS_MAX_LINE 15
#define ENTRY_EIS_MAX 255
#define EIS_MAX 15

// Address parts for AddrItemGetPart.
#define ADDR_PART_AREA 0
#define ADDR_PART_LINE 1
#define ADDR_PART_DEVICE 2

// Names of items made without one (by the editing commands and by Receive).
#define DEFAULT_AREA_NAME u"area"
#define DEFAULT_LINE_NAME u"line"
#define DEFAULT_DEVICE_NAME u"device"

// A project-file line holds at most this many bytes, its CR LF included (the reader's and the
// writer's limit, so that whatever is saved loads again).
#define PROJECT_LINE_MAX_BYTES 2048

// The converter confirms group addresses from firmware 3.0 (major*256+minor) on.
#define FW_VERS_CONFIRM 768

// The number at the place of nPart. FALSE when the text is too short for it or the part is
// unknown; the number is read as _wtoi reads (0 when no digits stand there).
BOOL AddrItemGetPart(const CString& szText, int nPart, int* pnValue);
// All three parts; the outputs (each may be null) are written only when all were read.
BOOL AddrItemParseAddr(const CString& szText, int* pnArea, int* pnLine, int* pnDevice);
// The number of a part, or -1.
int AddrItemGetPartOr(const CString& szText, int nPart);
// Name, EIS number and prefix (the text before " [EIS") of an item text. FALSE when the first
// '-' stands before index 3 (or is missing), or when a device's "[EIS" has no "]" after it.
// Areas, lines and device texts without "[EIS" give the name after "- ", EIS -1 and an
// empty prefix. Outputs may be null.
BOOL AddrItemParseText(const CString& szText, CString* pszName, int* pnEis, CString* pszPrefix);
// The confirmation value of a text: -1 below firmware 3.0 or for a text that is no item;
// from 3.0 on 1 for a device marked with '*', 0 for one without and for areas and lines.
int AddrItemConfirmFlag(const CString& szText, int nFWVers);
// Where the text's first '-' stands, -1 when it has none.
int AddrItemDashPos(const CString& szText);
// Whether the text of an item of level nImage (area, line or device) has numbers that a
// converter slot holds unchanged, written as the program writes them: two digits for the
// area (0-15), two for the line (0-7), three for the device (0-255), and in a device text an
// EIS byte of 0-255 in digits (any number of them) between "[EIS" and its "]". So whatever a
// converter hands over can be saved, loaded and sent back, and nothing is masked on the way.
BOOL AddrItemInRange(const CString& szText, int nImage);
// Whether the text is a physical address that a converter holds: "%02i.%02i.%03i" in digits
// from 00.00.000 to 15.15.255.
BOOL PhysAddrInRange(const CString& szText);

CString FormatAreaText(int nArea, LPCWSTR szName);
CString FormatLineText(int nArea, int nLine, LPCWSTR szName);
// bConfirm appends the mark " *".
CString FormatDeviceText(int nArea, int nLine, int nDevice, LPCWSTR szName, int nEis, BOOL bConfirm);
CString FormatPhysAddr(int nArea, int nLine, int nDevice);

// Why a typed name cannot be taken, or an empty text when it can: a project file must give
// back the name it was given, so a name may not hold "[EIS", end with " *", break the line,
// or hold characters that the file's ANSI code page nCodePage has no byte for.
CString AddrNameRefusal(const CString& szName, UINT nCodePage);

// The progress bar's position (0-100) after slot nIndex of nSlots: nIndex * 100 / (nSlots - 1).
// With fewer than two slots there is nothing to divide by: 100 once anything was done.
int SlotProgressPos(int nIndex, int nSlots);
