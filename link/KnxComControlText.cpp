/*
 * Turns a converter frame and the outcome of a failed exchange into the English failure texts.
 * Each formatter renders the frame as text through KnxMsgToText, then fills a fixed sentence with
 * the length in bytes and, where given, the error code.
 */
#include "link/KnxComControlText.h"

#include "common/CommonText.h"
#include "link/KnxComControlFrame.h"

#include <cstring>
#include <string>

CString KnxMsgToText(const char* szFrame) {
    // A null frame yields an empty text, so the message shows "" in its place.
    if (szFrame == nullptr) return CString();
    // strnlen stops at KNX_MSG_BUF_SIZE bytes, so a frame with no zero byte in its buffer is cut
    // there instead of being read past.
    std::string szBytes(szFrame, strnlen(szFrame, KNX_MSG_BUF_SIZE));
    return AnsiToCString(szBytes.c_str());
}

CString FormatKnxSendFailed(const char* szRequest, int nLength, DWORD dwError) {
    CString szOut;
    // The DWORD is cast to int for %i, so a code above INT_MAX prints as a negative number.
    szOut.Format(u"Send message failed! Sent msg: \"%s\", length: %iB, err.code: %i", KnxMsgToText(szRequest), nLength,
                 static_cast<int>(dwError));
    return szOut;
}

CString FormatKnxReceiveFailed(const char* szReply, int nLength, DWORD dwError) {
    CString szOut;
    szOut.Format(u"Receive message failed! Readed msg: \"%s\", length: %iB, err.code: %i", KnxMsgToText(szReply),
                 nLength, static_cast<int>(dwError));
    return szOut;
}

CString FormatKnxWrongStructure(const char* szReply, int nLength) {
    CString szOut;
    szOut.Format(u"Structure of received message is wrong! Readed msg: \"%s\", length: %iB", KnxMsgToText(szReply),
                 nLength);
    return szOut;
}

CString FormatKnxWrongData(const char* szReply, int nLength) {
    CString szOut;
    szOut.Format(u"Data or CRC of received message is wrong! Readed msg: \"%s\", length: %iB", KnxMsgToText(szReply),
                 nLength);
    return szOut;
}

CString FormatKnxConfirmReceiveFailed(const char* szReply, int nLength, DWORD dwError) {
    CString szOut;
    szOut.Format(u"Receive confirmation message failed! Readed msg: \"%s\", length: %iB, err.code: %i",
                 KnxMsgToText(szReply), nLength, static_cast<int>(dwError));
    return szOut;
}

CString FormatKnxConfirmWrongStructure(const char* szReply, int nLength, int nExpectedLength) {
    CString szOut;
    // nExpectedLength is printed as the caller passes it; nothing here compares it with nLength.
    szOut.Format(u"Structure of confirmation message is wrong! Readed msg: \"%s\", length: %iB, expected length: %iB",
                 KnxMsgToText(szReply), nLength, nExpectedLength);
    return szOut;
}

CString FormatKnxConfirmWrongCrc(const char* szReply, int nLength) {
    CString szOut;
    szOut.Format(u"CRC of confirmation message is wrong! Readed msg: \"%s\", length: %iB", KnxMsgToText(szReply),
                 nLength);
    return szOut;
}
