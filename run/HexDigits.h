#pragma once
// Bytes as lower-case hex digits, two a byte.
#include <cstddef>
#include <string>

namespace ctflash::run {

inline std::string HexDigits(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 0x0F]);
    }
    return hex;
}

}  // namespace ctflash::run
