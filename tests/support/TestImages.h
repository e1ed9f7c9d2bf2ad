#pragma once
// Update images written by the tests themselves: any byte pattern behind a header whose
// stated length makes the image whole (size = stated length + 12).
#include <cstdint>
#include <vector>

#include "protocol/ImageHeader.h"

namespace ctflash::test {

// `size` bytes (>= 12) of `fill`, with the stated length size - 12 in the header: with 0xFF,
// a worst case for a telnet line, which must double every one of them.
inline std::vector<std::uint8_t> FilledImage(std::size_t size, std::uint8_t fill) {
    std::vector<std::uint8_t> image(size, fill);
    PutStatedLength(image.data(), static_cast<std::uint32_t>(size - ImageHeaderSize));
    return image;
}

}  // namespace ctflash::test
