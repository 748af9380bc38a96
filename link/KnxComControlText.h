#pragma once
// The standard failure texts of one exchange, as the link stores them in m_szLastError.
// A frame appears as text through the ANSI code page (STX and CR included), never read
// beyond KNX_MSG_BUF_SIZE bytes; dwError is the platform's last error after the failure.

#include "platform/CString.h"
#include "platform/Types.h"

CString KnxMsgToText(const char* szFrame);

// "Send message failed! ..."
CString FormatKnxSendFailed(const char* szRequest, int nLength, DWORD dwError);
// "Receive message failed! ..."
CString FormatKnxReceiveFailed(const char* szReply, int nLength, DWORD dwError);
// "Structure of received message is wrong! ..."
CString FormatKnxWrongStructure(const char* szReply, int nLength);
// "Data or CRC of received message is wrong! ..."
CString FormatKnxWrongData(const char* szReply, int nLength);
// Table writes: "Receive confirmation message failed! ...", "Structure of confirmation
// message is wrong! ..." (with the request's length as the expected one) and "CRC of
// confirmation message is wrong! ...".
CString FormatKnxConfirmReceiveFailed(const char* szReply, int nLength, DWORD dwError);
CString FormatKnxConfirmWrongStructure(const char* szReply, int nLength, int nExpectedLength);
CString FormatKnxConfirmWrongCrc(const char* szReply, int nLength);
