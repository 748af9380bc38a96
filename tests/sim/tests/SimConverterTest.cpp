/*
 * Drives CSimConverter directly through Handle, with no port or timing in between, and checks the
 * replies, the stored slots, the flags on refused requests and the firmware image. Req builds a
 * request frame from a command and its data bytes. ReplyOf renders an answer as the frame the
 * converter would send, or as an empty string when it sends none, so a missing reply compares like
 * any other. Settings are changed between requests with GetSettings and SetSettings. A converter
 * keeps its table, speed and bootloader state from one Handle to the next.
 */
#include "tests/sim/SimConverter.h"
#include "tests/sim/SimRequestLog.h"

#include <gtest/gtest.h>

namespace {

CSimFrame Req(int nCommand, std::initializer_list<int> xData = {}) {
    CSimFrame xFrame;
    xFrame.m_nCommand = nCommand;
    xFrame.m_szData = SimBytes(xData);
    return xFrame;
}

std::string ReplyOf(const CSimAnswer& xAnswer) {
    return xAnswer.m_bReply ? SimBuildFrame(xAnswer.m_nReplyCommand, xAnswer.m_szReplyData) : std::string();
}

}  // namespace

TEST(SimConverter, WritesAndReadsTableEntries) {
    CSimConverter xConv;
    // Slot 5 = 3/2/17, EIS 1, with confirmation; the echo carries the request's data.
    EXPECT_EQ(ReplyOf(xConv.Handle(Req(0x51, {0, 5, 0x1A, 0x11, 1, 1}))),
              SimBuildFrame(0xD1, SimBytes({0, 5, 0x1A, 0x11, 1, 1})));
    // The request's sixth data byte, 1, becomes the slot's confirmation mark, which is the fifth
    // argument of Group. 0x1A is 3 * 8 + 2 and 0x11 is 17.
    EXPECT_EQ(xConv.GetSlot(5), CSimSlot::Group(3, 2, 17, 1, 1));
    // Physical address 1.1.10 at 0xFFFF.
    xConv.Handle(Req(0x41, {0xFF, 0xFF, 0x11, 0x0A, 0}));
    EXPECT_EQ(xConv.GetSlot(0xFFFF), CSimSlot::Phys(1, 1, 10));

    // Auto answers in the form of the request: D0 with the confirmation byte for 0x50, and C0
    // without it for 0x40. AlwaysD0 and AlwaysC0 use one form whatever was asked. An empty slot,
    // 7, reads as 0xFF 0xFF 0.
    struct {
        ESimReadReply eReply;
        int nCommand;
        int nIndex;
        std::string szExpected;
    } xCases[] = {
        {ESimReadReply::Auto, 0x50, 5, SimBuildFrame(0xD0, SimBytes({0, 5, 0x1A, 0x11, 1, 1}))},
        {ESimReadReply::Auto, 0x40, 5, SimBuildFrame(0xC0, SimBytes({0, 5, 0x1A, 0x11, 1}))},
        {ESimReadReply::AlwaysD0, 0x40, 5, SimBuildFrame(0xD0, SimBytes({0, 5, 0x1A, 0x11, 1, 1}))},
        {ESimReadReply::AlwaysC0, 0x50, 5, SimBuildFrame(0xC0, SimBytes({0, 5, 0x1A, 0x11, 1}))},
        {ESimReadReply::Auto, 0x40, 7, SimBuildFrame(0xC0, SimBytes({0, 7, 0xFF, 0xFF, 0}))},
        {ESimReadReply::Auto, 0x40, 0xFFFF, SimBuildFrame(0xC0, SimBytes({0xFF, 0xFF, 0x11, 0x0A, 0}))},
    };
    for (const auto& xCase : xCases) {
        // Each case sets the mode before its request, so the mode left by one case does not carry
        // into the next.
        CSimSettings xSettings = xConv.GetSettings();
        xSettings.m_eReadReply = xCase.eReply;
        xConv.SetSettings(xSettings);
        // The index goes as high byte then low byte, so 0xFFFF becomes 0xFF, 0xFF.
        EXPECT_EQ(ReplyOf(xConv.Handle(Req(xCase.nCommand, {xCase.nIndex >> 8, xCase.nIndex & 0xFF}))),
                  xCase.szExpected);
    }
    // A 0x41 write clears the confirmation mark.
    xConv.Handle(Req(0x41, {0, 5, 0x1A, 0x11, 1}));
    EXPECT_EQ(xConv.GetSlot(5).m_nConfirm, 0);
}

TEST(SimConverter, AnswersByFirmwareSlotsAndMode) {
    CSimSettings xSettings;
    xSettings.m_nFWVersion = 0x0205;
    xSettings.m_nSlotCount = 250;
    xSettings.m_xDisabledCommands = {0x4C};
    CSimConverter xConv(xSettings);
    // Firmware 0x0205 is answered as the two bytes 2 and 5.
    EXPECT_EQ(ReplyOf(xConv.Handle(Req(0x01))), SimBuildFrame(0x81, SimBytes({2, 5})));
    // 0x50 is answered at the default firmware but refused as unsupported at this one. 0x4C is
    // refused because it is listed in m_xDisabledCommands. 0x2A is unknown outright, and 0x01 with
    // a data byte has the wrong length.
    EXPECT_EQ(xConv.Handle(Req(0x50, {0, 1})).m_nFlags, static_cast<unsigned>(SIM_REQ_UNSUPPORTED));
    EXPECT_EQ(xConv.Handle(Req(0x4C)).m_nFlags, static_cast<unsigned>(SIM_REQ_UNSUPPORTED));
    EXPECT_EQ(xConv.Handle(Req(0x2A)).m_nFlags, static_cast<unsigned>(SIM_REQ_UNKNOWN));
    EXPECT_EQ(xConv.Handle(Req(0x01, {0})).m_nFlags, static_cast<unsigned>(SIM_REQ_BAD_LENGTH));

    // Index 250 lies beyond the table: no reply, or an echo that stores nothing.
    CSimAnswer xAnswer = xConv.Handle(Req(0x41, {0, 250, 0x08, 1, 1}));
    EXPECT_FALSE(xAnswer.m_bReply);
    EXPECT_EQ(xAnswer.m_nFlags, static_cast<unsigned>(SIM_REQ_BAD_DATA));
    xSettings.m_bAnswerOutOfRange = true;
    xConv.SetSettings(xSettings);
    // m_bAnswerOutOfRange makes the converter reply, yet slot 250 stays empty.
    EXPECT_TRUE(xConv.Handle(Req(0x41, {0, 250, 0x08, 1, 1})).m_bReply);
    EXPECT_TRUE(xConv.GetSlot(250).IsEmpty());

    // Speed: echoed, taken after the reply; bad codes are refused.
    xAnswer = xConv.Handle(Req(0x45, {2}));
    EXPECT_EQ(ReplyOf(xAnswer), SimBuildFrame(0xC5, SimBytes({2})));
    // Code 2 maps to 38400. Code 3 maps to nothing and gets no reply.
    EXPECT_EQ(xAnswer.m_nNewSpeed, 38400);
    EXPECT_FALSE(xConv.Handle(Req(0x45, {3})).m_bReply);
    // The value written with 0x47 is the one that 0x46 reads back.
    EXPECT_EQ(ReplyOf(xConv.Handle(Req(0x47, {1}))), SimBuildFrame(0xC7, SimBytes({1})));
    EXPECT_EQ(ReplyOf(xConv.Handle(Req(0x46))), SimBuildFrame(0xC6, SimBytes({1})));

    // In the bootloader only its own commands are answered.
    EXPECT_EQ(ReplyOf(xConv.Handle(Req(0x70))), SimBuildFrame(0xF0, ""));
    EXPECT_TRUE(xConv.IsBootloader());
    EXPECT_EQ(xConv.Handle(Req(0x01)).m_nFlags, static_cast<unsigned>(SIM_REQ_UNSUPPORTED));
    EXPECT_EQ(ReplyOf(xConv.Handle(Req(0x73))), SimBuildFrame(0xF3, SimBytes({0x01, 0x80})));
}

TEST(SimConverter, WritesFirmwareRecordsIntoTheImage) {
    CSimSettings xSettings;
    xSettings.m_nFreeMemory = 0x20000;
    xSettings.m_nEraseDelayMs = 1500;
    CSimConverter xConv(xSettings);
    // Records are taken only in the bootloader.
    xConv.Handle(Req(0x70));

    // Each record is count, address high, address low, type, then data, as in Intel HEX. An
    // extended linear base of 0x0001 gives 0x0001 << 16 = 0x10000, and an extended segment base of
    // 0x1000 gives 0x1000 * 16 = 0x10000. A base of 0x20000 puts the next byte at m_nFreeMemory of
    // 0x20000, hence NO_ROOM.
    struct {
        std::initializer_list<int> xRecord;
        int nStatus;
    } xCases[] = {
        {{0x02, 0x00, 0x10, 0x00, 0xAA, 0xBB}, SIM_RECORD_OK},   // data at 0x0010
        {{0x02, 0x00, 0x00, 0x04, 0x00, 0x01}, SIM_RECORD_OK},   // extended linear: base 0x10000
        {{0x01, 0x00, 0x20, 0x00, 0xCC}, SIM_RECORD_OK},         // data at 0x10020
        {{0x02, 0x00, 0x00, 0x02, 0x10, 0x00}, SIM_RECORD_OK},   // extended segment: base 0x10000
        {{0x01, 0x00, 0x21, 0x00, 0xDD}, SIM_RECORD_OK},         // data at 0x10021
        {{0x03, 0x00, 0x00, 0x00, 0x01}, SIM_RECORD_BAD_COUNT},  // count 3, one byte
        {{0x01, 0x00, 0x00, 0x07, 0x00}, SIM_RECORD_BAD_TYPE},
        {{0x02, 0x00, 0x00, 0x04, 0x00, 0x02}, SIM_RECORD_OK},  // base 0x20000: beyond free memory
        {{0x01, 0x00, 0x00, 0x00, 0xEE}, SIM_RECORD_NO_ROOM},
        {{0x00, 0x00, 0x00, 0x01}, SIM_RECORD_OK},  // end of file
    };
    bool bFirst = true;
    for (const auto& xCase : xCases) {
        CSimFrame xFrame;
        xFrame.m_nCommand = 0x71;
        for (int nByte : xCase.xRecord) xFrame.m_szData += static_cast<char>(nByte);
        const CSimAnswer xAnswer = xConv.Handle(xFrame);
        EXPECT_EQ(ReplyOf(xAnswer), SimBuildFrame(0xF1, SimBytes({xCase.nStatus}))) << SimBytesToText(xFrame.m_szData);
        // Only the first record of an upload waits for the erase delay.
        EXPECT_EQ(xAnswer.m_nExtraDelayMs, bFirst ? 1500 : 0);
        bFirst = false;
    }
    const CSimImage& xImage = xConv.GetImage();
    EXPECT_TRUE(xImage.IsComplete());
    // Four bytes are held: 0xAA, 0xBB, 0xCC and 0xDD. Unwritten addresses read as 0xFF, and GetEnd
    // is one past the highest written address, 0x10021.
    EXPECT_EQ(xImage.GetBytes().size(), 4u);
    EXPECT_EQ(xImage.GetRange(0x10, 2), SimBytes({0xAA, 0xBB}));
    EXPECT_EQ(xImage.GetRange(0x1001F, 4), SimBytes({0xFF, 0xCC, 0xDD, 0xFF}));
    EXPECT_EQ(xImage.GetEnd(), 0x10022u);

    // The next record starts a new upload: erase again, fresh image; a refusal writes nothing.
    CSimFrame xFrame;
    xFrame.m_nCommand = 0x71;
    xFrame.m_szData = SimBytes({0x01, 0x00, 0x00, 0x00, 0x55});
    // The second argument, 7, comes back as the record's status in place of SIM_RECORD_OK.
    CSimAnswer xAnswer = xConv.Handle(xFrame, 7);
    EXPECT_EQ(ReplyOf(xAnswer), SimBuildFrame(0xF1, SimBytes({7})));
    EXPECT_EQ(xAnswer.m_nExtraDelayMs, 1500);
    EXPECT_TRUE(xConv.GetImage().GetBytes().empty());
}
