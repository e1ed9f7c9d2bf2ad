#pragma once
// Framing of one data block as it travels on the line.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ctflash::sim {

// STX, number, complement, 1024 data bytes (the given ones, then SUB fill), CRC hi, CRC lo.
// `count` may be 0..1024.
std::vector<std::uint8_t> FrameBlock(std::uint8_t number, const std::uint8_t* data,
                                     std::size_t count);

// Number of blocks an image of `size` bytes travels in.
std::size_t BlockCount(std::size_t size);

}  // namespace ctflash::sim
