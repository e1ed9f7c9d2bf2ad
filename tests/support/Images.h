#pragma once
// Update images made in the test itself: pseudo-random bytes (the same for the same seed)
// with the stated length, size - 12, in bytes 9..11 when the image is that long.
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

}  // namespace ctflash::test
