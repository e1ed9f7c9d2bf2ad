#pragma once
// Whether a UTF-8 text holds a Cyrillic letter: an English run must show none.
#include <cstddef>
#include <string>

namespace ctflash::test {

inline bool HasCyrillic(const std::string& s) {
    // U+0400..U+04FF are 0xD0..0xD3 followed by a continuation byte in UTF-8.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0xD0 && b <= 0xD3) return true;
    }
    return false;
}

}  // namespace ctflash::test
