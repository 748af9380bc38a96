#pragma once
// Notification texts from the program's string table by identifier.

#include "platform/CString.h"
#include "platform/Types.h"

// The text, or "Notif. ID=<id> not found!" when the table has none.
CString GetNotificationText(UINT nId);
// The part of the text after its last backslash and before the text's first underscore;
// empty when there is no text or the underscore comes before that part.
CString GetNotificationName(int nId);
