#pragma once
// Makes valid update images for demos and tests: 9 bytes of anything, the stated length
// (size - 12) as 3 big-endian bytes, then pseudo-random data.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/ImageHeader.h"

namespace ctflash::sim {

inline constexpr std::uint64_t MinImageSize = ImageHeaderSize;
inline constexpr std::uint64_t MaxImageSize = MaxStatedLength + ImageHeaderSize;

// Throws std::invalid_argument for a size outside MinImageSize..MaxImageSize.
std::vector<std::uint8_t> MakeImage(std::uint64_t size, std::uint64_t seed);

// Writes MakeImage(size, seed) to `path`; throws std::runtime_error when that fails.
void WriteImage(const std::string& path, std::uint64_t size, std::uint64_t seed);

}  // namespace ctflash::sim
