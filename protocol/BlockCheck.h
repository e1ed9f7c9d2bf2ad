#pragma once
// The receiving side's checks on one block as it comes off the line, and the image header it
// reads from the first good one. The capture runs every block it receives through these.
#include <cstdint>

namespace ctflash {

// Data bytes that follow this start byte: 128 after SOH (the short last block of a standard
// XMODEM-1K sender), else 1024.
std::uint32_t BlockDataLength(std::uint8_t start);

// The block came through: its complement is 255 - number, and the CRC received (high byte
// first) equals the one computed over its data.
bool BlockIntact(const std::uint8_t head[3], const std::uint8_t crc[2], std::uint16_t computed);

// The stated length of an image: header bytes 9..11, big-endian. `header` holds >= 12 bytes.
std::uint32_t StatedLength(const std::uint8_t* header);

// Bytes of a good block that belong to the image: all of its data, or what is still missing
// when the image ends inside it. received < expected.
std::uint32_t ImageChunk(std::uint32_t expected, std::uint32_t received, std::uint32_t dataLength);

}  // namespace ctflash
