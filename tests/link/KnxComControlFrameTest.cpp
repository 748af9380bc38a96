/*
 * Tests the frame layer of the converter link: building request frames, buffer and argument
 * limits, checksum checking, reply checks for each family of command, decoding of reply bytes and
 * the standard failure texts. Every frame is STX, a body of hex byte pairs and CR. Expected
 * request bodies are written out literally, and `Reply` computes reply checksums separately, so a
 * wrong checksum routine cannot pass its own test. The table-driven tests wrap each case in a
 * `std::function` so that one loop checks them all and streams the case name into any failure.
 */
#include "link/KnxComControlFrame.h"
#include "link/KnxComControlReply.h"
#include "link/KnxComControlText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// STX + body + CR, as on the wire.
std::string Frame(const std::string& szBody) { return "\x02" + szBody + "\r"; }

// A reply body completed with its checksum, summed here independently of the program.
std::string Reply(const std::string& szBody) {
    // The check byte is 0xFF minus the byte sum modulo 256. For example, "C502" sums to 0xC5 +
    // 0x02 = 0xC7, so the check is 0x38 and the frame body is "C50238".
    int nSum = 0;
    // The loop stops at the last whole pair, so an odd trailing character is not summed.
    for (size_t i = 0; i + 1 < szBody.size(); i += 2) nSum += std::stoi(szBody.substr(i, 2), nullptr, 16);
    char szCheck[4];
    // The value is always 0..255, so it prints as exactly two digits; the four-byte buffer holds
    // those two digits and the terminator.
    std::snprintf(szCheck, sizeof(szCheck), "%02X", (0xFF - nSum % 256) & 0xFF);
    return Frame(szBody + szCheck);
}

// Each expected body ends in a check byte that makes all of its bytes sum to 0xFF modulo 256. For
// example, "4502B8" gives 0x45 + 0x02 + 0xB8 = 0xFF.
TEST(KnxFrame, RequestsForEveryCommand) {
    using Build = std::function<BOOL(char*, int*)>;
    // `nCmd` is captured by value, so every query case keeps its own command code after this
    // lambda returns.
    auto Query = [](BYTE nCmd) {
        return Build([=](char* sz, int* pn) { return BuildKnxQueryMsg(nCmd, sz, KNX_MSG_BUF_SIZE, pn); });
    };
    struct {
        const char* szWhat;
        Build fnBuild;
        std::string szBody;
    } aCases[] = {
        {"firmware version", Query(KNXCMD_FW_VERSION), "01FE"},
        {"port speed", Query(KNXCMD_GET_PORT_SPEED), "44BB"},
        {"spontaneous transfer", Query(KNXCMD_GET_SPONT_TRANSFER), "46B9"},
        {"serial number", Query(KNXCMD_SERIAL_NUMBER), "48B7"},
        {"hardware version", Query(KNXCMD_HW_VERSION), "49B6"},
        {"slot count", Query(KNXCMD_ADDR_COUNT), "4CB3"},
        {"addresses sorted", Query(KNXCMD_ADDR_SORTED), "4EB1"},
        {"switch to bootloader", Query(KNXCMD_SWITCH_BOOTLOADER), "708F"},
        {"bootloader version", Query(KNXCMD_BOOTLOADER_VERSION), "728D"},
        {"free memory", Query(KNXCMD_FREE_MEMORY), "738C"},
        {"set port speed 38400",
         [](char* sz, int* pn) {
             // The body "4502B8" shows the value argument 2 sent as the single data byte "02".
             return BuildKnxParamWriteMsg(KNXCMD_SET_PORT_SPEED, 1, 2, -1, sz, KNX_MSG_BUF_SIZE, pn);
         },
         "4502B8"},
        {"spontaneous transfer on",
         [](char* sz, int* pn) {
             return BuildKnxParamWriteMsg(KNXCMD_SET_SPONT_TRANSFER, 1, 1, -1, sz, KNX_MSG_BUF_SIZE, pn);
         },
         "4701B7"},
        {"read slot 5", [](char* sz, int* pn) { return BuildKnxAddrReadMsg(5, FALSE, sz, KNX_MSG_BUF_SIZE, pn); },
         "400005BA"},
        {"read slot 5 with confirmation",
         [](char* sz, int* pn) { return BuildKnxAddrReadMsg(5, TRUE, sz, KNX_MSG_BUF_SIZE, pn); }, "500005AA"},
        {"write 3/2/17 EIS 1 to slot 5",
         [](char* sz, int* pn) { return BuildKnxAddrWriteMsg(5, 0x1A, 0x11, 1, -1, sz, KNX_MSG_BUF_SIZE, pn); },
         "4100051A11018D"},
        {"write physical address 1.1.10",
         [](char* sz, int* pn) { return BuildKnxAddrWriteMsg(0xFFFF, 0x11, 0x0A, 0, -1, sz, KNX_MSG_BUF_SIZE, pn); },
         "41FFFF110A00A5"},
        {"empty slot 7",
         [](char* sz, int* pn) { return BuildKnxAddrWriteMsg(7, 0xFF, 0xFF, 0, -1, sz, KNX_MSG_BUF_SIZE, pn); },
         "410007FFFF00B9"},
        {"write with confirmation byte",
         [](char* sz, int* pn) { return BuildKnxAddrWriteMsg(10, 0x09, 0x64, 3, 3, sz, KNX_MSG_BUF_SIZE, pn); },
         "51000A0964030133"},
        {"Intel-HEX end row",
         [](char* sz, int* pn) { return BuildKnxFWRecordMsg(CString(u"00000001"), sz, KNX_MSG_BUF_SIZE, pn); },
         "71000000018D"},
        {"odd row loses its last character",
         [](char* sz, int* pn) { return BuildKnxFWRecordMsg(CString(u"000000017"), sz, KNX_MSG_BUF_SIZE, pn); },
         "71000000018D"},
    };
    // `nLength` starts at -1 so that a builder which returns TRUE without setting the length fails
    // the length check.
    for (const auto& c : aCases) {
        char szFrame[KNX_MSG_BUF_SIZE];
        int nLength = -1;
        ASSERT_TRUE(c.fnBuild(szFrame, &nLength)) << c.szWhat;
        // Converting `szFrame` to `std::string` reads up to the first zero, so this also checks
        // that the builder terminates the frame.
        EXPECT_EQ(std::string(szFrame), Frame(c.szBody)) << c.szWhat;
        // The reported length counts STX and CR but not the terminating zero, hence body size plus
        // 2.
        EXPECT_EQ(nLength, static_cast<int>(c.szBody.size()) + 2) << c.szWhat;
    }
    // The firmware-version request is exactly these six bytes.
    char szFrame[KNX_MSG_BUF_SIZE];
    int nLength = 0;
    BuildKnxQueryMsg(KNXCMD_FW_VERSION, szFrame, sizeof(szFrame), &nLength);
    // The literal is split so that "01FE" is not read as part of the `\x02` escape. The length 7
    // takes in the literal's own terminator, so the zero after CR is compared too.
    EXPECT_EQ(std::string(szFrame, 7), std::string("\x02"
                                                   "01FE\x0D",
                                                   7));
}

TEST(KnxFrame, BufferLimitsAndBadArguments) {
    char szFrame[KNX_MSG_BUF_SIZE];
    BYTE aData[1021] = {};
    int nLength = 0;
    // 1020 data bytes give STX + 2 command digits + 2040 data digits + 2 check digits + CR = 2046
    // characters.
    EXPECT_TRUE(BuildKnxMsg(0x71, aData, 1020, szFrame, sizeof(szFrame), &nLength));
    EXPECT_EQ(nLength, KNX_MSG_MAX_LEN - 1);
    nLength = -1;
    // One more data byte makes 2048 characters, plus the zero. The builder refuses it and leaves
    // `nLength` at its -1.
    EXPECT_FALSE(BuildKnxMsg(0x71, aData, 1021, szFrame, sizeof(szFrame), &nLength));  // 2048 + zero
    EXPECT_EQ(nLength, -1);
    // The six-character frame needs a seventh byte for the zero, and this buffer has only six.
    EXPECT_FALSE(BuildKnxQueryMsg(0x01, szFrame, 6, &nLength));  // no room for the zero
    // A slot index of 0x10000 needs more than the four hex digits of the index field.
    EXPECT_FALSE(BuildKnxAddrReadMsg(0x10000, FALSE, szFrame, sizeof(szFrame), &nLength));
    // A parameter value of 256 does not fit in one byte.
    EXPECT_FALSE(BuildKnxParamWriteMsg(0x45, 1, 256, -1, szFrame, sizeof(szFrame), &nLength));
    // The longest command of the set: a record of 255 data bytes.
    EXPECT_TRUE(BuildKnxFWRecordMsg(CString(std::u16string(2 * 259, u'0')), szFrame, sizeof(szFrame), &nLength));
    // 518 hex characters plus "71", 2 check digits, STX and CR: 1 + 2 + 518 + 2 + 1 = 524.
    EXPECT_EQ(nLength, 524);
}

TEST(KnxFrame, ChecksumTest) {
    // 0x81 + 0x01 + 0x02 + 0x7B = 0xFF.
    EXPECT_TRUE(CheckMsgCRC(Frame("8101027B").c_str(), 10));
    // Lower-case hex digits are accepted in the checksum.
    EXPECT_TRUE(CheckMsgCRC(Frame("8101027b").c_str(), 10));
    // Only the sum modulo 256 is compared, so 0x1FF passes as 0xFF.
    EXPECT_TRUE(CheckMsgCRC(Frame("FFFF01").c_str(), 8));  // pairs sum to 0x1FF
    EXPECT_FALSE(CheckMsgCRC(Frame("810102ZZ").c_str(), 10));
    EXPECT_FALSE(CheckMsgCRC(Frame("81011G7C").c_str(), 10));  // "1G" is not a byte
    // A checksum one above the correct value fails.
    EXPECT_FALSE(CheckMsgCRC(Frame("8101027C").c_str(), 10));
    // A lone STX has no body to check. Like the null pointer on the next line, it is rejected.
    EXPECT_FALSE(CheckMsgCRC("\x02", 1));
    EXPECT_FALSE(CheckMsgCRC(nullptr, 10));
    EXPECT_EQ(ToUpperChar('c'), 'C');
    EXPECT_EQ(ToUpperChar('C'), 'C');
    // '{' comes right after 'z' and is returned unchanged; only lower-case letters are raised.
    EXPECT_EQ(ToUpperChar('{'), '{');
}

// A reply command is the request command with 0x80 set (0x01 to 0x81, 0x41 to 0xC1). The cases
// below show how the families differ. Parameter replies accept a lower-case command, but exact
// replies do not. With `bCrc` FALSE the checksum is ignored. A bad checksum gives
// `KNX_REPLY_BAD_CRC` for address writes but `KNX_REPLY_BAD_DATA` for parameter and read replies.
TEST(KnxFrame, ReplyRulesOfTheThreeFamilies) {
    using Check = std::function<KnxReplyResult(const std::string&)>;
    // Lengths are passed separately from the strings, so a case can add bytes after the CR.
    auto Len = [](const std::string& sz) { return static_cast<int>(sz.size()); };
    auto Param = [&](BYTE nCmd, int nBytes) {
        return Check(
            [=](const std::string& sz) { return CheckKnxParamReply(nCmd, nBytes, sz.c_str(), Len(sz), nullptr); });
    };
    auto Exact = [&](BYTE nCmd, int nBytes, BOOL bCrc) {
        return Check([=](const std::string& sz) {
            return CheckKnxExactReply(nCmd, nBytes, bCrc, sz.c_str(), Len(sz), nullptr);
        });
    };
    auto Write = [&](const std::string& szRequest) {
        return Check([=](const std::string& sz) {
            return CheckKnxAddrWriteReply(szRequest.c_str(), Len(szRequest), sz.c_str(), Len(sz));
        });
    };
    auto Read = [&](const std::string& szRequest) {
        return Check([=](const std::string& sz) {
            return CheckKnxAddrReadReply(szRequest.c_str(), sz.c_str(), Len(sz), nullptr);
        });
    };
    auto ParamWrite = [&](BYTE nCmd, int nValue) {
        return Check(
            [=](const std::string& sz) { return CheckKnxParamWriteReply(nCmd, 1, nValue, -1, sz.c_str(), Len(sz)); });
    };
    // The record check takes no request; only its status byte matters, where 00 is accepted and 01
    // refused.
    Check Record = [&](const std::string& sz) { return CheckKnxFWRecordReply(sz.c_str(), Len(sz)); };
    // These requests match the bodies built in the first test; the write and read checks compare
    // each reply against them.
    const std::string szWrite41 = Frame("4100051A11018D");
    const std::string szWrite51 = Frame("51000A0964030133");
    // A read reply may be C0 with 16 characters or D0 with 18 (one extra confirmation byte). The
    // command and the length must agree, so C0 of 18 and D0 of 16 are wrong structures.
    const std::string szRead40 = Frame("400005BA");

    struct {
        const char* szWhat;
        Check fnCheck;
        std::string szReply;
        KnxReplyResult nExpected;
    } aCases[] = {
        {"firmware version 1.2", Param(0x01, 2), Frame("8101027B"), KNX_REPLY_OK},
        {"parameter: lower-case c9", Param(0x49, 2), Reply("c90102"), KNX_REPLY_OK},
        {"parameter: other reply command", Param(0x44, 1), Reply("C501"), KNX_REPLY_BAD_STRUCTURE},
        {"parameter: one byte too many", Param(0x44, 1), Reply("C40102"), KNX_REPLY_BAD_STRUCTURE},
        {"parameter: byte after the CR", Param(0x01, 2), Frame("8101027B") + "x", KNX_REPLY_BAD_STRUCTURE},
        {"parameter: no STX", Param(0x01, 2), "x8101027B\r", KNX_REPLY_BAD_STRUCTURE},
        {"parameter: checksum ZZ", Param(0x01, 2), Frame("810102ZZ"), KNX_REPLY_BAD_DATA},
        {"parameter: pair 1G", Param(0x01, 2), Frame("81011G7C"), KNX_REPLY_BAD_DATA},
        {"parameter write echoed", ParamWrite(0x45, 2), Reply("C502"), KNX_REPLY_OK},
        {"parameter write echoed differently", ParamWrite(0x45, 2), Reply("C501"), KNX_REPLY_BAD_DATA},
        {"older query: C9", Exact(0x49, 2, TRUE), Reply("C90102"), KNX_REPLY_OK},
        {"older query: lower-case c9", Exact(0x49, 2, TRUE), Reply("c90102"), KNX_REPLY_BAD_STRUCTURE},
        {"bootloader: F0", Exact(0x70, 0, FALSE), Frame("F00F"), KNX_REPLY_OK},
        {"bootloader: F0 with a wrong checksum", Exact(0x70, 0, FALSE), Frame("F000"), KNX_REPLY_OK},
        {"bootloader: lower-case f0", Exact(0x70, 0, FALSE), Frame("f00F"), KNX_REPLY_BAD_STRUCTURE},
        {"free memory", Exact(0x73, 2, TRUE), Reply("F30180"), KNX_REPLY_OK},
        {"record accepted", Record, Reply("F100"), KNX_REPLY_OK},
        {"record refused", Record, Frame("F1010D"), KNX_REPLY_REFUSED},
        {"record status 0, wrong checksum", Record, Frame("F1000F"), KNX_REPLY_BAD_DATA},
        {"write: echo", Write(szWrite41), Frame("C100051A11010D"), KNX_REPLY_OK},
        {"write: lower-case c1", Write(szWrite41), Reply("c100051A1101"), KNX_REPLY_OK},
        {"write: D1 for a 0x41 request", Write(szWrite41), Reply("D100051A1101"), KNX_REPLY_BAD_STRUCTURE},
        {"write: other index", Write(szWrite41), Reply("C100061A1101"), KNX_REPLY_BAD_STRUCTURE},
        {"write: high digit of the last byte", Write(szWrite41), Reply("C100051A1111"), KNX_REPLY_BAD_STRUCTURE},
        {"write: checksum wrong", Write(szWrite41), Frame("C100051A11010E"), KNX_REPLY_BAD_CRC},
        {"write: confirmation 00 for 01", Write(szWrite51), Reply("D1000A09640300"), KNX_REPLY_OK},
        {"write: C1 for a 0x51 request", Write(szWrite51), Reply("C1000A09640301"), KNX_REPLY_BAD_STRUCTURE},
        {"read: C0 of 16", Read(szRead40), Reply("C00005123415"), KNX_REPLY_OK},
        {"read: D0 of 18 to a 0x40 request", Read(szRead40), Reply("d0000512341501"), KNX_REPLY_OK},
        {"read: C0 of 18", Read(szRead40), Reply("C0000512341501"), KNX_REPLY_BAD_STRUCTURE},
        {"read: D0 of 16", Read(szRead40), Reply("D00005123415"), KNX_REPLY_BAD_STRUCTURE},
        {"read: other index", Read(szRead40), Reply("C00006123415"), KNX_REPLY_BAD_STRUCTURE},
        {"read: checksum wrong", Read(szRead40), Frame("C00005123415E0"), KNX_REPLY_BAD_DATA},
    };
    for (const auto& c : aCases) EXPECT_EQ(c.fnCheck(c.szReply), c.nExpected) << c.szWhat;
}

TEST(KnxFrame, DecodedReplyData) {
    int anData[2] = {-1, -1};
    std::string sz = Frame("8101027B");
    // The two data bytes 01 and 02 come out as separate ints.
    ASSERT_EQ(CheckKnxParamReply(0x01, 2, sz.c_str(), 10, anData), KNX_REPLY_OK);
    EXPECT_EQ(anData[0], 1);
    EXPECT_EQ(anData[1], 2);
    sz = Reply("F30180");
    ASSERT_EQ(CheckKnxExactReply(0x73, 2, TRUE, sz.c_str(), 10, anData), KNX_REPLY_OK);
    // Bytes 0x01 and 0x80 give (1 * 256 + 128) * 128 = 49152.
    EXPECT_EQ((anData[0] * 256 + anData[1]) * 128, 49152);

    const std::string szRequest = Frame("400005BA");
    // The -9 sentinels show that every field gets written.
    KnxAddrReplyBytes xEntry = {-9, -9, -9, -9};
    sz = Reply("D00005FFFF0001");
    // The D0 form carries a confirmation byte, here 01, after the EIS byte.
    ASSERT_EQ(CheckKnxAddrReadReply(szRequest.c_str(), sz.c_str(), 18, &xEntry), KNX_REPLY_OK);
    EXPECT_EQ(xEntry.nAddrH, 0xFF);
    EXPECT_EQ(xEntry.nAddrL, 0xFF);
    EXPECT_EQ(xEntry.nEis, 0);
    EXPECT_EQ(xEntry.nConfirm, 1);
    sz = Reply("C00005123415");
    ASSERT_EQ(CheckKnxAddrReadReply(szRequest.c_str(), sz.c_str(), 16, &xEntry), KNX_REPLY_OK);
    EXPECT_EQ(xEntry.nAddrH, 0x12);
    EXPECT_EQ(xEntry.nEis, 0x15);
    // The C0 form has no confirmation byte, so `nConfirm` is overwritten from the earlier 1 to -1.
    EXPECT_EQ(xEntry.nConfirm, -1);
}

// The texts quote the frame raw, including STX and CR, and give its length with a "B" suffix. A
// null pointer and an empty string both quote as "".
TEST(KnxFrame, StandardFailureTexts) {
    const std::string sz = Frame("C1");
    EXPECT_EQ(FormatKnxSendFailed(sz.c_str(), 4, 5), CString(u"Send message failed! Sent msg: \"\x02"
                                                             u"C1\r\", length: 4B, err.code: 5"));
    EXPECT_EQ(FormatKnxConfirmWrongStructure(sz.c_str(), 4, 16),
              CString(u"Structure of confirmation message is wrong! Readed msg: \"\x02"
                      u"C1\r\", length: 4B, expected length: 16B"));
    EXPECT_EQ(FormatKnxReceiveFailed("", 0, 1460),
              CString(u"Receive message failed! Readed msg: \"\", length: 0B, err.code: 1460"));
    EXPECT_EQ(FormatKnxWrongData(nullptr, 0),
              CString(u"Data or CRC of received message is wrong! Readed msg: \"\", length: 0B"));
}

}  // namespace
