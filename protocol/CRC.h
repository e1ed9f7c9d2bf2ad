#pragma once
// What travels on the line: the block form, the control bytes, the flash-progress codes
// and the CRC-16 that protects each block. Every other piece takes these from here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ctflash {

inline constexpr std::size_t BlockDataSize = 1024;
inline constexpr std::size_t BlockSize = 1029;  // STX, number, complement, data, CRC hi, CRC lo

// Data field of one block; each exchange has its own.
using BlockBuffer = std::array<std::uint8_t, BlockDataSize>;

inline constexpr std::uint16_t CrcPoly = 0x1021;

// Control bytes.
inline constexpr std::uint8_t CrcRequest = 0x43;  // "C"
inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;
inline constexpr std::uint8_t EOT = 0x04;
inline constexpr std::uint8_t SUB = 0x1A;
inline constexpr std::uint8_t FlashDone = 0xA0;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t LF = 0x0A;

// Standard XMODEM-1K senders may end with a 128-byte block that starts with SOH.
inline constexpr std::uint8_t SOH = 0x01;
inline constexpr std::size_t ShortBlockDataSize = 128;

// The receiving side's flash-progress report: seven two-byte codes, then FlashDone alone.
struct FlashStep {
    std::string_view bytes;
    std::string_view label;
};
inline constexpr std::array<FlashStep, 8> FlashProgress{{
    {std::string_view("\x80\x00", 2), "12%"},
    {std::string_view("\x81\x00", 2), "25%"},
    {std::string_view("\x82\x00", 2), "37%"},
    {std::string_view("\x83\x00", 2), "50%"},
    {std::string_view("\x84\x00", 2), "62%"},
    {std::string_view("\x85\x00", 2), "75%"},
    {std::string_view("\x86\x00", 2), "87%"},
    {std::string_view("\xA0", 1), "100%"},
}};

// CRC-16/XMODEM of the first `count` bytes of BlockBuf, bit by bit. count <= 0 gives 0.
std::uint16_t CalcCrc16(const BlockBuffer& BlockBuf, std::int32_t count);

// The same CRC over any bytes (the virtual peers and the tests frame their own blocks).
std::uint16_t Crc16(const std::uint8_t* data, std::size_t count);

}  // namespace ctflash
