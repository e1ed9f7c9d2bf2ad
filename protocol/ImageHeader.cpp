/*
 * Converts the three-byte length between header bytes, number and text, and clips a block to the
 * image's end.
 */
#include "protocol/ImageHeader.h"

#include <cstdio>

namespace ctflash {

std::uint32_t StatedLength(const std::uint8_t* header) {
    return (std::uint32_t{header[9]} << 16) | (std::uint32_t{header[10]} << 8) | header[11];
}

void PutStatedLength(std::uint8_t* header, std::uint32_t stated) {
    header[9] = static_cast<std::uint8_t>(stated >> 16);
    header[10] = static_cast<std::uint8_t>(stated >> 8);
    header[11] = static_cast<std::uint8_t>(stated);
}

std::string StatedLengthHex(std::uint32_t stated) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(stated));
    return hex;
}

std::uint32_t ImageChunk(std::uint32_t expected, std::uint32_t received, std::uint32_t dataLength) {
    // Subtracting avoids the overflow that received + dataLength could give. With 1036 expected,
    // 1024 received and a 1024-byte block, 12 bytes belong to the image.
    return expected - received < dataLength ? expected - received : dataLength;
}

}  // namespace ctflash
