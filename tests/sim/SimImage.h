#pragma once

#include <cstdint>
#include <map>
#include <string>

// Status bytes of the 0xF1 reply to a firmware record.
enum : int {
    SIM_RECORD_OK = 0,
    SIM_RECORD_REFUSED = 1,    // refused on purpose (fault injection)
    SIM_RECORD_BAD_COUNT = 2,  // the byte count does not match the record's length
    SIM_RECORD_BAD_TYPE = 3,   // unknown record type, or a type with the wrong length
    SIM_RECORD_NO_ROOM = 4,    // data beyond the free memory
};

// The firmware image that the bootloader writes from Intel-HEX records (data, end of file,
// extended segment and extended linear address; start-address records are accepted and ignored).
class CSimImage {
public:
    // Forgets the image and the address base.
    void Clear();

    // Applies one record: byte count, address high, address low, type, data (the row without its
    // ':' and its checksum). Nothing is written unless the whole record is accepted. nLimit is the
    // free memory in bytes: data whose absolute address reaches it is refused. Returns SIM_RECORD_*.
    int ApplyRecord(const std::string& szRecord, uint32_t nLimit);

    // Written bytes by absolute address.
    const std::map<uint32_t, unsigned char>& GetBytes() const { return m_xBytes; }
    // nCount bytes from nFrom, unwritten ones as cFill.
    std::string GetRange(uint32_t nFrom, uint32_t nCount, unsigned char cFill = 0xFF) const;
    // One past the highest written address, 0 when nothing was written.
    uint32_t GetEnd() const;
    // The end-of-file record was accepted.
    bool IsComplete() const { return m_bComplete; }
    // Records accepted since the last Clear.
    int GetRecordCount() const { return m_nRecords; }

private:
    std::map<uint32_t, unsigned char> m_xBytes;
    uint32_t m_nBase = 0;
    bool m_bComplete = false;
    int m_nRecords = 0;
};
