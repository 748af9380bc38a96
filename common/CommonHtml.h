#pragma once
// Values picked out of HTML text (a network module's setup page), by plain case-sensitive
// searches.

#include "platform/CString.h"
#include "platform/Types.h"

// After the first "<input": the first "name" in double quotes, then the first value="..."
// after it, wherever they are. Without a value attribute the result is allowNoValue (the
// value then empty). pValue may be null.
BOOL GetHtmlInputValue(const CString& szHtml, CString szName, CString* pValue, BOOL bAllowNoValue);
// The text between "<title>" and "</title>", trimmed. pTitle may be null.
BOOL GetHtmlTitle(const CString& szHtml, CString* pTitle);
