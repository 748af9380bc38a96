/*
 * Builds the uploaded firmware as a sparse map of absolute address to byte from Intel-HEX records.
 * Extended address records set a base that is added to the 16-bit address of later data records.
 * Clear starts a new upload.
 */
#include "tests/sim/SimImage.h"

void CSimImage::Clear() {
    m_xBytes.clear();
    m_nBase = 0;
    m_bComplete = false;
    m_nRecords = 0;
}

int CSimImage::ApplyRecord(const std::string& szRecord, uint32_t nLimit) {
    if (szRecord.size() < 4) return SIM_RECORD_BAD_COUNT;
    const unsigned nCount = static_cast<unsigned char>(szRecord[0]);
    // Example: byte count 0x10 needs 4 + 16 = 20 bytes.
    if (szRecord.size() != nCount + 4) return SIM_RECORD_BAD_COUNT;
    const uint32_t nAddr = static_cast<unsigned char>(szRecord[1]) * 256u + static_cast<unsigned char>(szRecord[2]);
    const int nType = static_cast<unsigned char>(szRecord[3]);
    const std::string szData = szRecord.substr(4);
    const uint32_t nWord =
        nCount >= 2 ? static_cast<unsigned char>(szData[0]) * 256u + static_cast<unsigned char>(szData[1]) : 0;

    switch (nType) {
        case 0x00: {
            // The sum is taken in 64 bits so that base plus address plus count cannot wrap.
            const uint64_t nStart = static_cast<uint64_t>(m_nBase) + nAddr;
            // The whole record is checked before any byte is written. Example: a limit of 49152, a
            // start of 0xBFF8 and 16 bytes ends at 49160, so it is refused.
            if (nStart + nCount > nLimit) return SIM_RECORD_NO_ROOM;
            for (unsigned nIdx = 0; nIdx < nCount; ++nIdx)
                m_xBytes[static_cast<uint32_t>(nStart + nIdx)] = static_cast<unsigned char>(szData[nIdx]);
            break;
        }
        case 0x01:
            if (nCount != 0) return SIM_RECORD_BAD_TYPE;
            m_bComplete = true;
            break;
        case 0x02:
            if (nCount != 2) return SIM_RECORD_BAD_TYPE;
            // Segment base is word × 16: 0x1000 gives 0x10000. Type 04 shifts the word by 16 bits
            // instead.
            m_nBase = nWord << 4;
            break;
        case 0x04:
            if (nCount != 2) return SIM_RECORD_BAD_TYPE;
            m_nBase = nWord << 16;
            break;
        case 0x03:
        case 0x05:
            if (nCount != 4) return SIM_RECORD_BAD_TYPE;
            break;
        default:
            return SIM_RECORD_BAD_TYPE;
    }
    // Only accepted records are counted.
    ++m_nRecords;
    return SIM_RECORD_OK;
}

std::string CSimImage::GetRange(uint32_t nFrom, uint32_t nCount, unsigned char cFill) const {
    std::string szOut(nCount, static_cast<char>(cFill));
    // Starts at the first written address at or above nFrom. The unsigned offset stops the loop at
    // the end of the range.
    for (auto it = m_xBytes.lower_bound(nFrom); it != m_xBytes.end() && it->first - nFrom < nCount; ++it)
        szOut[it->first - nFrom] = static_cast<char>(it->second);
    return szOut;
}

// The map is ordered, so its last key is the highest written address.
uint32_t CSimImage::GetEnd() const { return m_xBytes.empty() ? 0 : m_xBytes.rbegin()->first + 1; }
