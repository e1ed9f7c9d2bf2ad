/*
 * Computes the block CRC from a zero start, highest bit first; CalcCrc16 bounds the count and
 * leaves the work to Crc16.
 */
#include "protocol/CRC.h"

namespace ctflash {

std::uint16_t Crc16(const std::uint8_t* data, std::size_t count) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The byte enters at the top because bits leave through bit 15.
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ CrcPoly)
                                 : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

std::uint16_t CalcCrc16(const BlockBuffer& BlockBuf, std::int32_t count) {
    if (count <= 0) return 0;
    // Keeps the read inside the buffer.
    if (count > static_cast<std::int32_t>(BlockDataSize)) count = BlockDataSize;
    return Crc16(BlockBuf.data(), static_cast<std::size_t>(count));
}

}  // namespace ctflash
