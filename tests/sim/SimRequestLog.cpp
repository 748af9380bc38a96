/*
 * Turns SIM_REQ_* bits into comma-separated names for logs. Names appear in table order, and bits
 * missing from the table are ignored.
 */
#include "tests/sim/SimRequestLog.h"

std::string SimFlagsToText(unsigned nFlags) {
    static const struct {
        unsigned nFlag;
        const char* szName;
    } xNames[] = {
        {SIM_REQ_LOWER_HEX, "lower-case"},
        {SIM_REQ_BAD_HEX, "bad-hex"},
        {SIM_REQ_BAD_CHECKSUM, "bad-checksum"},
        {SIM_REQ_BAD_LENGTH, "bad-length"},
        {SIM_REQ_JUNK, "bytes-before-stx"},
        {SIM_REQ_INCOMPLETE, "incomplete"},
        {SIM_REQ_ECHO, "echo"},
        {SIM_REQ_WRONG_SPEED, "wrong-speed"},
        {SIM_REQ_UNKNOWN, "unknown-command"},
        {SIM_REQ_UNSUPPORTED, "not-answered-now"},
        {SIM_REQ_BAD_DATA, "refused-data"},
        {SIM_REQ_FAULT, "fault"},
    };
    std::string szText;
    // Zero flags give an empty string. Example: 0x0880 gives "wrong-speed,fault".
    for (const auto& xName : xNames) {
        if ((nFlags & xName.nFlag) == 0) continue;
        if (!szText.empty()) szText += ',';
        szText += xName.szName;
    }
    return szText;
}
