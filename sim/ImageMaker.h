#pragma once
// Makes valid update images for demos and tests: 9 bytes of anything, the stated length
// (size - 12) as 3 big-endian bytes, then pseudo-random data.
#include <cstdint>
#include <string>
#include <vector>

namespace ctflash::sim {

inline constexpr std::uint64_t MinImageSize = 12;
inline constexpr std::uint64_t MaxImageSize = 0xFFFFFF + 12;  // the header holds 3 bytes

// Throws std::invalid_argument for a size outside MinImageSize..MaxImageSize.
std::vector<std::uint8_t> MakeImage(std::uint64_t size, std::uint64_t seed);

// Writes MakeImage(size, seed) to `path`; throws std::runtime_error when that fails.
void WriteImage(const std::string& path, std::uint64_t size, std::uint64_t seed);

// The length an image states in its header (bytes 9..11, big-endian); needs 12 bytes.
std::uint32_t StatedLength(const std::uint8_t* header);

}  // namespace ctflash::sim
