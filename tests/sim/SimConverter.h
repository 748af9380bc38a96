#pragma once

#include "tests/sim/SimFrame.h"
#include "tests/sim/SimImage.h"
#include "tests/sim/SimSettings.h"

#include <string>
#include <vector>

// What the converter does with one request it heard.
struct CSimAnswer {
    bool m_bReply = false;      // a reply goes out
    int m_nReplyCommand = 0;    // request command + 0x80
    std::string m_szReplyData;  // reply data bytes
    unsigned m_nFlags = 0;      // SIM_REQ_* bits about the request
    int m_nExtraDelayMs = 0;    // e.g. the flash erase before the first record's reply
    int m_nNewSpeed = 0;        // speed the converter takes once the reply is out (0: unchanged)
};

// The converter's state and command handling, without any I/O or locking.
class CSimConverter {
public:
    explicit CSimConverter(const CSimSettings& xSettings = CSimSettings());

    const CSimSettings& GetSettings() const { return m_xSettings; }
    // Takes new settings; the table grows with empty slots or loses its tail to fit the slot count.
    void SetSettings(const CSimSettings& xSettings);

    // Slot nIndex (0 .. count-1, or SIM_PHYS_ADDR_INDEX); an index out of range reads as empty and
    // is not written.
    CSimSlot GetSlot(int nIndex) const;
    void SetSlot(int nIndex, const CSimSlot& xSlot);
    const std::vector<CSimSlot>& GetTable() const { return m_xTable; }

    bool IsBootloader() const { return m_bBootloader; }
    // Entering the bootloader makes the next record the first of an upload (erase delay, new image).
    void SetBootloader(bool bOn);
    const CSimImage& GetImage() const { return m_xImage; }

    // Handles one well-formed request. nRecordRefusal > 0 refuses a firmware record with that status.
    CSimAnswer Handle(const CSimFrame& xRequest, int nRecordRefusal = 0);

private:
    bool Answers(int nCommand) const;
    void HandleTable(const CSimFrame& xRequest, CSimAnswer& xAnswer);
    void HandleRecord(const CSimFrame& xRequest, int nRecordRefusal, CSimAnswer& xAnswer);

    CSimSettings m_xSettings;
    std::vector<CSimSlot> m_xTable;
    CSimSlot m_xPhys;
    bool m_bBootloader = false;
    bool m_bFirstRecord = true;
    CSimImage m_xImage;
};
