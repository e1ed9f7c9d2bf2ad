#pragma once
// One block as it travels on the line: STX, number, complement, 1024 data bytes, CRC high
// byte, CRC low byte. Built and checked here for every side that speaks it: the upload, the
// capture, the virtual peers, the benchmark and the tests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ctflash {

// The three bytes before the data: the start byte, the number and its complement.
std::array<std::uint8_t, 3> BlockHead(std::uint8_t number, std::uint8_t start = 0x02);

// The CRC as it goes on the line, high byte first, and back.
std::array<std::uint8_t, 2> CrcBytes(std::uint16_t crc);
std::uint16_t CrcOf(const std::uint8_t crc[2]);

// A whole block: head, `count` bytes of `data` filled up with SUB to `dataSize` (1024 after
// STX, or 128 after SOH, the short last block of a standard XMODEM-1K sender), CRC.
std::vector<std::uint8_t> FrameBlock(std::uint8_t number, const std::uint8_t* data,
                                     std::size_t count, std::size_t dataSize = 1024);

// Blocks an image of `size` bytes travels in.
std::size_t BlockCount(std::size_t size);

// Data bytes that follow this start byte: 128 after SOH, else 1024.
std::uint32_t BlockDataLength(std::uint8_t start);

// The block came through: its complement is 255 - number, and the CRC received (high byte
// first) equals the one computed over its data.
bool BlockIntact(const std::uint8_t head[3], const std::uint8_t crc[2], std::uint16_t computed);

}  // namespace ctflash
