/*
 * Simulates the converter's answers to decoded requests. Handle checks each request in a fixed
 * order: known command, then data length, then whether it is answered in the current mode,
 * firmware version and disabled set. It then builds a reply whose command is the request's plus
 * 0x80, passing table reads and writes to HandleTable and firmware records to HandleRecord. Shared
 * state is the settings (0x47 rewrites one of them), the table sized to the slot count, a separate
 * slot for the physical address, the bootloader flag and the image under upload. 0x70 enters the
 * bootloader, and each complete record upload re-arms the first-record flag.
 */
#include "tests/sim/SimConverter.h"

#include "tests/sim/SimRequestLog.h"

namespace {

// Data bytes of each request the converter knows; -1: variable (a firmware record, at least 4).
int RequestDataLength(int nCommand) {
    // Data length each command needs: -1 means at least 4 bytes (a record), and -2 marks a command
    // the converter does not know. Handle tests for -2 before it tests any length.
    switch (nCommand) {
        case 0x01:
        case 0x44:
        case 0x46:
        case 0x48:
        case 0x49:
        case 0x4C:
        case 0x4E:
        case 0x70:
        case 0x72:
        case 0x73:
            return 0;
        case 0x45:
        case 0x47:
            return 1;
        case 0x40:
        case 0x50:
            return 2;
        case 0x41:
            return 5;
        case 0x51:
            return 6;
        case 0x71:
            return -1;
        default:
            return -2;
    }
}

// 0x70..0x73 are the bootloader commands. In the bootloader only these are answered; in normal
// mode only 0x70 is, and only from firmware 1.0.
bool IsBootloaderCommand(int nCommand) { return nCommand >= 0x70 && nCommand <= 0x73; }

// Two bytes, high first: 0x0300 gives 03 00. Bits above 16 are dropped.
std::string Word(int nValue) { return SimBytes({(nValue >> 8) & 0xFF, nValue & 0xFF}); }

}  // namespace

CSimConverter::CSimConverter(const CSimSettings& xSettings) {
    m_xPhys = CSimSlot::Phys(15, 15, 255);
    SetSettings(xSettings);
}

void CSimConverter::SetSettings(const CSimSettings& xSettings) {
    m_xSettings = xSettings;
    // Clamping to 0..0xFFFF keeps table indices at most 0xFFFE, so no table index can collide with
    // SIM_PHYS_ADDR_INDEX. Resizing keeps the first entries and fills new ones with empty FF FF
    // slots.
    if (m_xSettings.m_nSlotCount < 0) m_xSettings.m_nSlotCount = 0;
    if (m_xSettings.m_nSlotCount > 0xFFFF) m_xSettings.m_nSlotCount = 0xFFFF;
    m_xTable.resize(static_cast<size_t>(m_xSettings.m_nSlotCount));
}

CSimSlot CSimConverter::GetSlot(int nIndex) const {
    // The physical index is tested before the range check, so it is valid whatever the slot count.
    if (nIndex == SIM_PHYS_ADDR_INDEX) return m_xPhys;
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_xTable.size()) return CSimSlot::Empty();
    return m_xTable[static_cast<size_t>(nIndex)];
}

void CSimConverter::SetSlot(int nIndex, const CSimSlot& xSlot) {
    if (nIndex == SIM_PHYS_ADDR_INDEX) {
        m_xPhys = xSlot;
    } else if (nIndex >= 0 && static_cast<size_t>(nIndex) < m_xTable.size()) {
        m_xTable[static_cast<size_t>(nIndex)] = xSlot;
    }
}

void CSimConverter::SetBootloader(bool bOn) {
    // Only the off-to-on change re-arms the first record. A repeated 0x70 inside the bootloader
    // does not restart an upload in progress.
    if (bOn && !m_bBootloader) m_bFirstRecord = true;
    m_bBootloader = bOn;
}

bool CSimConverter::Answers(int nCommand) const {
    // A disabled command is refused in every mode. In the bootloader, normal commands such as 0x01
    // are refused.
    if (m_xSettings.m_xDisabledCommands.count(nCommand) != 0) return false;
    if (m_bBootloader) return IsBootloaderCommand(nCommand);
    // Example: firmware 0x0250 makes 0x50 and 0x51 unsupported, while 0x40 and 0x41 still work.
    if (nCommand == 0x50 || nCommand == 0x51) return m_xSettings.m_nFWVersion >= 0x0300;
    if (nCommand == 0x70) return m_xSettings.m_nFWVersion >= 0x0100;
    return !IsBootloaderCommand(nCommand);
}

CSimAnswer CSimConverter::Handle(const CSimFrame& xRequest, int nRecordRefusal) {
    CSimAnswer xAnswer;
    const int nCommand = xRequest.m_nCommand;
    const int nLength = RequestDataLength(nCommand);
    // Each rejection returns with m_bReply false and only a flag set, so no state changes.
    if (nLength == -2) {
        xAnswer.m_nFlags |= SIM_REQ_UNKNOWN;
        return xAnswer;
    }
    const int nSize = static_cast<int>(xRequest.m_szData.size());
    // Example: 0x40 with 3 bytes, or 0x71 with 3 bytes, is a bad length. Once this check passes,
    // HandleTable and HandleRecord can index the data without further bounds checks.
    if ((nLength >= 0 && nSize != nLength) || (nLength == -1 && nSize < 4)) {
        xAnswer.m_nFlags |= SIM_REQ_BAD_LENGTH;
        return xAnswer;
    }
    if (!Answers(nCommand)) {
        xAnswer.m_nFlags |= SIM_REQ_UNSUPPORTED;
        return xAnswer;
    }

    const CSimSettings& xSet = m_xSettings;
    // The first data byte as 0..255, or 0 when there is no data. Used by the speed and switch
    // commands.
    const int nValue = nSize > 0 ? static_cast<unsigned char>(xRequest.m_szData[0]) : 0;
    xAnswer.m_bReply = true;
    // Example: 0x01 is answered with 0x81. HandleTable overrides this for reads.
    xAnswer.m_nReplyCommand = nCommand + 0x80;
    switch (nCommand) {
        case 0x01:
            xAnswer.m_szReplyData = Word(xSet.m_nFWVersion);
            break;
        case 0x44:
            // Code 2 means 38400; any other configured speed reports 1.
            xAnswer.m_szReplyData = SimBytes({xSet.m_nPortSpeed == 38400 ? 2 : 1});
            break;
        case 0x45:
            // Only speed codes 1 and 2 are accepted; anything else gets no reply.
            if (nValue != 1 && nValue != 2) {
                xAnswer.m_bReply = false;
                xAnswer.m_nFlags |= SIM_REQ_BAD_DATA;
                break;
            }
            xAnswer.m_szReplyData = xRequest.m_szData;
            // The new speed is handed to the caller to take after the reply goes out.
            // m_xSettings.m_nPortSpeed is not changed here.
            xAnswer.m_nNewSpeed = nValue == 2 ? 38400 : 19200;
            break;
        case 0x46:
            xAnswer.m_szReplyData = SimBytes({xSet.m_bSpontaneous ? 1 : 0});
            break;
        case 0x47:
            if (nValue > 1) {
                xAnswer.m_bReply = false;
                xAnswer.m_nFlags |= SIM_REQ_BAD_DATA;
                break;
            }
            // xSet refers to m_xSettings, so a later 0x46 reports this value.
            m_xSettings.m_bSpontaneous = nValue == 1;
            xAnswer.m_szReplyData = xRequest.m_szData;
            break;
        case 0x48:
            xAnswer.m_szReplyData = Word(xSet.m_nSerialNumber);
            break;
        case 0x49:
            xAnswer.m_szReplyData = Word(xSet.m_nHWVersion);
            break;
        case 0x4C:
            xAnswer.m_szReplyData = Word(xSet.m_nSlotCount);
            break;
        case 0x4E:
            xAnswer.m_szReplyData = SimBytes({xSet.m_bSorted ? 1 : 0});
            break;
        case 0x40:
        case 0x41:
        case 0x50:
        case 0x51:
            HandleTable(xRequest, xAnswer);
            break;
        case 0x70:
            // The reply carries no data. From now on Answers accepts only bootloader commands.
            SetBootloader(true);
            break;
        case 0x71:
            HandleRecord(xRequest, nRecordRefusal, xAnswer);
            break;
        case 0x72:
            xAnswer.m_szReplyData = Word(xSet.m_nBootVersion);
            break;
        case 0x73:
            // Negative free memory reports 0. Example: 49152 / 128 = 384, sent as 01 80.
            xAnswer.m_szReplyData = Word((xSet.m_nFreeMemory < 0 ? 0 : xSet.m_nFreeMemory) / 128);
            break;
        default:
            break;
    }
    return xAnswer;
}

void CSimConverter::HandleTable(const CSimFrame& xRequest, CSimAnswer& xAnswer) {
    const std::string& szData = xRequest.m_szData;
    // The index is big-endian: 03 E7 is 999, which is in range with 1000 slots.
    const int nIndex = static_cast<unsigned char>(szData[0]) * 256 + static_cast<unsigned char>(szData[1]);
    const bool bInRange = nIndex == SIM_PHYS_ADDR_INDEX || static_cast<size_t>(nIndex) < m_xTable.size();
    if (!bInRange) {
        xAnswer.m_nFlags |= SIM_REQ_BAD_DATA;
        // Out of range is flagged BAD_DATA either way. With m_bAnswerOutOfRange it is still
        // answered: a write is echoed but not stored, and a read gives an empty slot.
        if (!m_xSettings.m_bAnswerOutOfRange) {
            xAnswer.m_bReply = false;
            return;
        }
    }

    // 0x41 carries index, AddrH, AddrL and EIS, and stores confirm as 0. 0x51 adds the confirm
    // byte. The reply echoes the request data unchanged.
    if (xRequest.m_nCommand == 0x41 || xRequest.m_nCommand == 0x51) {
        CSimSlot xSlot;
        xSlot.m_nAddrH = static_cast<unsigned char>(szData[2]);
        xSlot.m_nAddrL = static_cast<unsigned char>(szData[3]);
        xSlot.m_nEis = static_cast<unsigned char>(szData[4]);
        xSlot.m_nConfirm = xRequest.m_nCommand == 0x51 ? static_cast<unsigned char>(szData[5]) : 0;
        if (bInRange) SetSlot(nIndex, xSlot);
        xAnswer.m_szReplyData = szData;
        return;
    }

    bool bWithConfirm = false;
    // The reply command comes from the setting, not the request. Auto gives 0xD0 only for 0x50.
    switch (m_xSettings.m_eReadReply) {
        case ESimReadReply::Auto:
            bWithConfirm = xRequest.m_nCommand == 0x50;
            break;
        case ESimReadReply::AlwaysC0:
            break;
        case ESimReadReply::AlwaysD0:
            bWithConfirm = true;
            break;
    }
    // For an out-of-range index, GetSlot returns the empty slot (FF FF, EIS 0, confirm 0).
    const CSimSlot xSlot = GetSlot(nIndex);
    xAnswer.m_nReplyCommand = bWithConfirm ? 0xD0 : 0xC0;
    // Reply data is the echoed index plus AddrH, AddrL and EIS, which is 5 bytes for 0xC0. 0xD0
    // appends confirm to make 6.
    xAnswer.m_szReplyData = szData.substr(0, 2) + SimBytes({xSlot.m_nAddrH, xSlot.m_nAddrL, xSlot.m_nEis});
    if (bWithConfirm) xAnswer.m_szReplyData += static_cast<char>(xSlot.m_nConfirm);
}

void CSimConverter::HandleRecord(const CSimFrame& xRequest, int nRecordRefusal, CSimAnswer& xAnswer) {
    // The flag is cleared before the refusal check, so a refused first record still clears the
    // image and still gets the erase delay.
    if (m_bFirstRecord) {
        // A new upload: the bootloader erases the flash before it answers the first record.
        m_bFirstRecord = false;
        m_xImage.Clear();
        xAnswer.m_nExtraDelayMs = m_xSettings.m_nEraseDelayMs;
    }
    // A positive refusal becomes the status as it is. The image is untouched and BAD_DATA is not
    // set.
    int nStatus = nRecordRefusal;
    if (nStatus <= 0) {
        // Negative free memory makes the limit 0, so every data record gets NO_ROOM.
        const int nLimit = m_xSettings.m_nFreeMemory < 0 ? 0 : m_xSettings.m_nFreeMemory;
        nStatus = m_xImage.ApplyRecord(xRequest.m_szData, static_cast<uint32_t>(nLimit));
        if (nStatus != SIM_RECORD_OK) xAnswer.m_nFlags |= SIM_REQ_BAD_DATA;
    }
    xAnswer.m_szReplyData = SimBytes({nStatus});
    // Only an accepted record that leaves the image complete (the end-of-file record) ends the
    // upload. The next 0x71 then starts a new upload and clears the image.
    if (nStatus == SIM_RECORD_OK && m_xImage.IsComplete()) {
        m_bFirstRecord = true;
        if (m_xSettings.m_bLeaveBootloaderOnEnd) m_bBootloader = false;
    }
}
