/*
 * Makes update images from a size and a seed, in memory or as a file. MakeImage() fills the whole
 * image with generator output and then puts the stated length over part of the header, so the same
 * size and seed give the same bytes.
 */
#include "sim/ImageMaker.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "protocol/ImageHeader.h"

namespace ctflash::sim {

namespace {
// splitmix64: small, and the same bytes for the same seed on every machine.
std::uint64_t Next(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
}  // namespace

std::vector<std::uint8_t> MakeImage(std::uint64_t size, std::uint64_t seed) {
    if (size < MinImageSize || size > MaxImageSize)
        throw std::invalid_argument("image size must be " + std::to_string(MinImageSize) +
                                    ".." + std::to_string(MaxImageSize) + " bytes");
    std::vector<std::uint8_t> image(size);
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < image.size(); i += 8) {
        std::uint64_t r = Next(state);
        // Lowest byte first, whatever the machine's byte order; the second bound cuts the last
        // word, so a 13-byte image takes 5 bytes of it.
        for (std::size_t k = 0; k < 8 && i + k < image.size(); ++k)
            image[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    PutStatedLength(image.data(), static_cast<std::uint32_t>(size - ImageHeaderSize));
    return image;
}

void WriteImage(const std::string& path, std::uint64_t size, std::uint64_t seed) {
    const auto image = MakeImage(size, seed);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(image.data()), image.size());
    // Closing flushes the stream's buffer, so a write that fails only then still reaches the check
    // below.
    if (out) out.close();
    if (!out) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace ctflash::sim
