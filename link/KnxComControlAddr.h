#pragma once
// Entries of the converter's address table: the kinds the link is asked to write or read
// and how an entry is carried in the table frames (index high byte first, then the
// address bytes and the EIS byte; 0x51 and 0xD0 add the confirmation byte).

#include "platform/Types.h"

// The kind of an entry, as the caller passes it.
enum KnxAddrType : int {
    KNX_ADDR_GROUP = 3,  // main group (area) 0-15, middle group (line) 0-7, subgroup (device) 0-255
    KNX_ADDR_PHYS = 4,   // area 0-15, line 0-15, device 0-255; lives at KNX_PHYS_ADDR_INDEX
    KNX_ADDR_EMPTY = 5,  // an empty slot: address bytes FF FF
};

// The index of the converter's own physical address instead of a slot.
#define KNX_PHYS_ADDR_INDEX 0xFFFF

// The two address bytes of an entry. Group: ((area & 15) << 3 | (line & 7)) with bit 7
// clear; physical: (area & 15) << 4 | (line & 15); empty: FF FF. FALSE for another kind.
BOOL EncodeKnxAddrEntry(KnxAddrType eKind, int nArea, int nLine, int nDevice, BYTE* pnAddrH, BYTE* pnAddrL);

// The other way, by the kind the caller expects. Device is addrL for every kind; area,
// line and valid are written for the group and physical kinds only (a group entry is valid
// while bit 7 of addrH is clear, so an empty slot reads as not valid; a physical one always
// is). Null pointers are skipped.
void DecodeKnxAddrEntry(KnxAddrType eKind, int nAddrH, int nAddrL, int* pnArea, int* pnLine, int* pnDevice,
                        int* pnValid);
