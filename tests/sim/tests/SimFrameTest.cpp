/*
 * Checks the frame codec. SimBuildFrame must produce the given bodies byte for byte. SimParseFrame
 * must return 0 for a good frame and fill in command and data, and otherwise return the OR of the
 * SIM_REQ flags for each defect it finds.
 */
#include "tests/sim/SimFrame.h"
#include "tests/sim/SimRequestLog.h"
#include "tests/sim/tests/SimTestClient.h"

#include <gtest/gtest.h>

// In each body the last byte brings the sum of all bytes to 0xFF: 0x01 + 0xFE, or 0x40 + 0x00 +
// 0x05 + 0xBA.
TEST(SimFrame, BuildsTheConvertersFrames) {
    struct {
        int nCommand;
        std::string szData;
        std::string szBody;
    } xCases[] = {
        {0x01, "", "01FE"},
        {0x81, SimBytes({1, 2}), "8101027B"},
        {0x41, SimBytes({0x00, 0x05, 0x1A, 0x11, 0x01}), "4100051A11018D"},
        {0x40, SimBytes({0x00, 0x05}), "400005BA"},
        {0x41, SimBytes({0xFF, 0xFF, 0x11, 0x0A, 0x00}), "41FFFF110A00A5"},
        {0x70, "", "708F"},
        {0x71, SimBytes({0, 0, 0, 1}), "71000000018D"},
    };
    for (const auto& xCase : xCases) EXPECT_EQ(SimBuildFrame(xCase.nCommand, xCase.szData), SimF(xCase.szBody));
}

// Several defects can be flagged at once: "41ZZ" is both bad hex and a bad checksum. A raw
// "01FE\r" without the leading 0x02 counts as a bad length.
TEST(SimFrame, ParseFlagsWhatALinkMustNotSend) {
    struct {
        std::string szFrame;
        unsigned nFlags;
    } xCases[] = {
        {SimF("4100051A11018D"), 0},
        {SimF("4100051a11018d"), SIM_REQ_LOWER_HEX},
        {SimF("4100051A11018C"), SIM_REQ_BAD_CHECKSUM},
        {SimF("41ZZ"), SIM_REQ_BAD_HEX | SIM_REQ_BAD_CHECKSUM},
        {SimF("01FE0"), SIM_REQ_BAD_HEX},
        {SimF("01"), SIM_REQ_BAD_LENGTH},
        {std::string("01FE\r"), SIM_REQ_BAD_LENGTH},
    };
    for (const auto& xCase : xCases) {
        CSimFrame xFrame;
        EXPECT_EQ(SimParseFrame(xCase.szFrame, xFrame), xCase.nFlags) << SimBytesToText(xCase.szFrame);
    }
    CSimFrame xFrame;
    ASSERT_EQ(SimParseFrame(SimF("4100051A11018D"), xFrame), 0u);
    EXPECT_EQ(xFrame.m_nCommand, 0x41);
    EXPECT_EQ(xFrame.m_szData, SimBytes({0x00, 0x05, 0x1A, 0x11, 0x01}));
}
