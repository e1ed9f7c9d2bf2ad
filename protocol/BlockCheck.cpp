/*
 * Stateless checks and arithmetic on the bytes of a received block; the caller computes the CRC
 * and keeps the running count.
 */
#include "protocol/BlockCheck.h"

#include "protocol/CRC.h"

namespace ctflash {

std::uint32_t BlockDataLength(std::uint8_t start) {
    return start == SOH ? ShortBlockDataSize : BlockDataSize;
}

bool BlockIntact(const std::uint8_t head[3], const std::uint8_t crc[2], std::uint16_t computed) {
    const std::uint16_t received = static_cast<std::uint16_t>((crc[0] << 8) | crc[1]);
    const bool complementRight = static_cast<std::uint8_t>(255 - head[1]) == head[2];
    return complementRight && received == computed;
}

std::uint32_t StatedLength(const std::uint8_t* header) {
    return (std::uint32_t{header[9]} << 16) | (std::uint32_t{header[10]} << 8) | header[11];
}

std::uint32_t ImageChunk(std::uint32_t expected, std::uint32_t received, std::uint32_t dataLength) {
    // With 2500 expected, 2048 received and 1024 in the block, 452 bytes count. The subtraction is
    // unsigned: received above expected would wrap and give the full dataLength.
    return expected - received < dataLength ? expected - received : dataLength;
}

}  // namespace ctflash
