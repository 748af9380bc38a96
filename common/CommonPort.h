#pragma once
// Port names: COMn and USBn in any case, n from 1 written plainly.

#include "platform/CString.h"
#include "platform/Types.h"

// The port number of a name such as "COM3" or "usb12"; -1 for anything else ("COM07",
// "COM 7", "COM7:", "LPT1", "COM0").
int GetPortNumber(CString szName);
// TRUE for a port name; the number (-1 when it is none) goes through pNumber when given.
BOOL IsPortName(CString szName, int* pNumber);
