#pragma once
// What the virtual receiver prints while it "writes its flash": `lines` text lines ending in
// CR LF, with the seven flash-progress codes (0x80..0x86, each followed by 0x00) placed
// inside and between them. The end byte is not part of it.
#include <cstdint>
#include <string>

namespace ctflash::sim {

// The visible text of line i (1-based) of n, e.g. "Flash write 2/3".
std::string FlashLineText(std::uint32_t i, std::uint32_t n);

std::string FlashReport(std::uint32_t lines);

}  // namespace ctflash::sim
