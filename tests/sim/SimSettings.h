#pragma once

#include <set>

// Index of the converter's own physical address in its table.
constexpr int SIM_PHYS_ADDR_INDEX = 0xFFFF;

// One entry of the converter's table as the frames carry it.
struct CSimSlot {
    unsigned char m_nAddrH = 0xFF;  // group: main group << 3 | middle group (bit 7 clear); physical: area << 4 | line
    unsigned char m_nAddrL = 0xFF;  // subgroup or device
    unsigned char m_nEis = 0;       // EIS type byte, stored and echoed as written
    unsigned char m_nConfirm = 0;   // confirmation byte (written by 0x51, 0 after a 0x41 write)

    static CSimSlot Empty() { return CSimSlot(); }
    static CSimSlot Group(int nMain, int nMiddle, int nSub, int nEis, int nConfirm = 0) {
        CSimSlot xSlot;
        xSlot.m_nAddrH = static_cast<unsigned char>(((nMain & 0x0F) << 3) | (nMiddle & 7));
        xSlot.m_nAddrL = static_cast<unsigned char>(nSub & 0xFF);
        xSlot.m_nEis = static_cast<unsigned char>(nEis & 0xFF);
        xSlot.m_nConfirm = static_cast<unsigned char>(nConfirm & 0xFF);
        return xSlot;
    }
    static CSimSlot Phys(int nArea, int nLine, int nDevice) {
        CSimSlot xSlot;
        xSlot.m_nAddrH = static_cast<unsigned char>(((nArea & 0x0F) << 4) | (nLine & 0x0F));
        xSlot.m_nAddrL = static_cast<unsigned char>(nDevice & 0xFF);
        xSlot.m_nEis = 0;
        return xSlot;
    }
    // A group entry has bit 7 of addrH clear; the empty entry is FF FF.
    bool IsEmpty() const { return (m_nAddrH & 0x80) != 0; }
    bool operator==(const CSimSlot&) const = default;
};

// Which reply a table read (0x40 or 0x50) gets.
enum class ESimReadReply {
    Auto,      // 0xD0 with the confirmation byte for a 0x50 request, 0xC0 for a 0x40 request
    AlwaysC0,  // always 0xC0 (16 characters)
    AlwaysD0,  // always 0xD0 (18 characters), also for 0x40
};

// The converter's identity, options and the simulator's timing. The converter changes m_nPortSpeed
// (0x45), m_bSpontaneous (0x47) itself; everything else stays as configured.
struct CSimSettings {
    int m_nFWVersion = 0x0300;    // major*256+minor; 0x50/0x51 are answered from 3.0 on, 0x70 from 1.0 on
    int m_nHWVersion = 0x0101;    // major*256+minor
    int m_nSerialNumber = 258;    // 0-65535
    int m_nSlotCount = 1000;      // table slots 0 .. count-1 (0-65535); changing it keeps the first entries
    int m_nPortSpeed = 19200;     // 19200 or 38400: on the pty the converter answers only at this speed
    bool m_bSpontaneous = false;  // 0x46/0x47
    bool m_bSorted = false;       // 0x4E
    ESimReadReply m_eReadReply = ESimReadReply::Auto;
    bool m_bAnswerOutOfRange = false;   // index >= slot count: false = no reply; true = echo a write without
                                        // storing it, read as an empty entry
    std::set<int> m_xDisabledCommands;  // request commands the converter does not answer (e.g. 0x4C)

    int m_nBootVersion = 0x0100;           // 0x72, major*256+minor
    int m_nFreeMemory = 49152;             // 0x73: bytes free for the firmware, reported in 128-byte units
    int m_nEraseDelayMs = 0;               // extra wait before the reply to the first record of an upload
    bool m_bLeaveBootloaderOnEnd = false;  // an accepted end-of-file record returns to normal mode

    bool m_bLineRate = false;   // pace at the line rate: the request takes its line time (11 bits per
                                // byte at m_nPortSpeed) before it counts as heard, the reply bytes go
                                // out one by one at that rate
    int m_nReplyLatencyUs = 0;  // wait between the heard request and the first reply byte
    int m_nFrameIdleMs = 200;   // an unfinished frame (or stray bytes) is given up after this idle time
    int m_nTcpPieceBytes = 0;   // TCP only. 0: Nagle's algorithm off, each write goes out at once. N > 0: as
                                // a serial-to-network converter with an embedded TCP stack, Nagle's
                                // algorithm on and every reply written in pieces of N bytes, each as soon
                                // as its last byte is due (so a piece waits for the ACK of the one before)
};
