/*
 * Builds a block for the line and checks one that arrived: FrameBlock joins the head, padded data
 * and CRC, and BlockIntact tests the same complement and byte order on the way back.
 */
#include "protocol/BlockFrame.h"

#include <algorithm>

#include "protocol/CRC.h"

namespace ctflash {

std::array<std::uint8_t, 3> BlockHead(std::uint8_t number, std::uint8_t start) {
    return {start, number, static_cast<std::uint8_t>(255 - number)};
}

std::array<std::uint8_t, 2> CrcBytes(std::uint16_t crc) {
    return {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)};
}

std::uint16_t CrcOf(const std::uint8_t crc[2]) {
    return static_cast<std::uint16_t>((crc[0] << 8) | crc[1]);
}

std::vector<std::uint8_t> FrameBlock(std::uint8_t number, const std::uint8_t* data,
                                     std::size_t count, std::size_t dataSize) {
    // Any size but 128 gets STX, which BlockDataLength reads as 1024, so other sizes would put the
    // receiver out of step.
    const auto head = BlockHead(number, dataSize == ShortBlockDataSize ? SOH : STX);
    // Prefilled with SUB, so whatever the data leaves free is already padding.
    std::vector<std::uint8_t> block(head.size() + dataSize + 2, SUB);
    std::copy(head.begin(), head.end(), block.begin());
    std::copy_n(data, std::min(count, dataSize), block.begin() + 3);
    // The CRC covers the padding too, but not the head, which has only its complement.
    const auto crc = CrcBytes(Crc16(block.data() + 3, dataSize));
    std::copy(crc.begin(), crc.end(), block.end() - 2);
    return block;
}

// Rounds up: 1024 bytes give 1 block, 1025 give 2, 0 give 0.
std::size_t BlockCount(std::size_t size) { return (size + BlockDataSize - 1) / BlockDataSize; }

std::uint32_t BlockDataLength(std::uint8_t start) {
    return start == SOH ? ShortBlockDataSize : BlockDataSize;
}

bool BlockIntact(const std::uint8_t head[3], const std::uint8_t crc[2], std::uint16_t computed) {
    const bool complementRight = static_cast<std::uint8_t>(255 - head[1]) == head[2];
    return complementRight && CrcOf(crc) == computed;
}

}  // namespace ctflash
