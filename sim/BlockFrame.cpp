/*
 * Builds one block as it goes on the line and counts the blocks an image needs.
 */
#include "sim/BlockFrame.h"

#include <algorithm>

#include "protocol/CRC.h"

namespace ctflash::sim {

std::vector<std::uint8_t> FrameBlock(std::uint8_t number, const std::uint8_t* data,
                                     std::size_t count) {
    std::vector<std::uint8_t> block(BlockSize, SUB);
    block[0] = STX;
    block[1] = number;
    block[2] = static_cast<std::uint8_t>(255 - number);
    std::copy_n(data, std::min(count, BlockDataSize), block.begin() + 3);
    // The CRC covers the SUB fill as well, not just the bytes given.
    const std::uint16_t crc = Crc16(block.data() + 3, BlockDataSize);
    block[BlockSize - 2] = static_cast<std::uint8_t>(crc >> 8);
    block[BlockSize - 1] = static_cast<std::uint8_t>(crc & 0xFF);
    return block;
}

// Rounds up: 1025 bytes need 2 blocks, 0 bytes need none.
std::size_t BlockCount(std::size_t size) { return (size + BlockDataSize - 1) / BlockDataSize; }

}  // namespace ctflash::sim
