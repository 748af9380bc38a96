#pragma once
// One networked converter found by the discovery: its address, remark, type, lines and ports.

#include "platform/CString.h"
#include "platform/Types.h"

struct OrvNetInfo {
    CString m_szIP;
    CString m_szText2;  // never filled
    CString m_szInfo;   // "-" or "duplicit IP!"
    int m_nType = -1;   // -1 unknown, 0 Rumbel, 1 Tovana (Kestrin when second generation), 2 Ombral
    BOOL m_bLine1 = FALSE;
    BOOL m_bLine2 = FALSE;
    BOOL m_bSecondGen = FALSE;
    int m_nPort1 = -1;  // TCP port of the first line (usually 23)
    int m_nPort2 = -1;  // TCP port of the second line (usually 24)
};
