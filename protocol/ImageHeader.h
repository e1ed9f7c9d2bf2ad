#pragma once
// The one part of an update image that anything here reads: bytes 9..11 hold the stated
// length, big-endian, and the image is the stated length + 12 bytes long.
#include <cstdint>
#include <string>

namespace ctflash {

inline constexpr std::uint32_t ImageHeaderSize = 12;
inline constexpr std::uint32_t MaxStatedLength = 0xFFFFFF;  // three bytes

// The stated length of an image. `header` holds >= 12 bytes.
std::uint32_t StatedLength(const std::uint8_t* header);

// Writes `stated` (<= MaxStatedLength) into bytes 9..11 of `header`.
void PutStatedLength(std::uint8_t* header, std::uint32_t stated);

// A stated length as the log and `info` show it: upper-case hex, at least four digits.
std::string StatedLengthHex(std::uint32_t stated);

// Bytes of a good block that belong to the image: all of its data, or what is still missing
// when the image ends inside it. received < expected.
std::uint32_t ImageChunk(std::uint32_t expected, std::uint32_t received, std::uint32_t dataLength);

}  // namespace ctflash
