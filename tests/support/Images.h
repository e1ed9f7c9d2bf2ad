#pragma once
// Update images made in the test itself: pseudo-random bytes (the same for the same seed), or
// one byte over and over, with the stated length, size - 12, in bytes 9..11 when the image is
// that long.
#include <cstddef>
#include <cstdint>

#include "protocol/ImageHeader.h"
#include "tests/support/Files.h"

namespace ctflash::test {

inline Bytes MakeImage(std::size_t size, std::uint32_t seed = 7) {
    Bytes b(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(x >> 16);
    }
    if (size >= ImageHeaderSize)
        PutStatedLength(b.data(), static_cast<std::uint32_t>(size - ImageHeaderSize));
    return b;
}

// `size` bytes (>= 12) of `fill` behind the header: with 0xFF, a worst case for a telnet
// line, which must double every one of them.
inline Bytes FilledImage(std::size_t size, std::uint8_t fill) {
    Bytes image(size, fill);
    PutStatedLength(image.data(), static_cast<std::uint32_t>(size - ImageHeaderSize));
    return image;
}

}  // namespace ctflash::test
