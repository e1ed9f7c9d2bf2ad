#include "sim/FlashReport.h"

#include "protocol/CRC.h"

namespace ctflash::sim {

std::string FlashLineText(std::uint32_t i, std::uint32_t n) {
    return "Flash write " + std::to_string(i) + "/" + std::to_string(n);
}

std::string FlashReport(std::uint32_t lines) {
    constexpr std::size_t codes = FlashProgress.size() - 1;  // the end byte goes separately
    std::string out;
    std::size_t next = 0;
    for (std::uint32_t i = 0; i < lines; ++i) {
        // Codes due before this line's share; the first of them goes into the middle of the
        // line, as a receiver's progress output interrupts its text.
        const std::size_t due = (static_cast<std::size_t>(i) + 1) * codes / lines;
        const std::string text = FlashLineText(i + 1, lines);
        const std::size_t mid = text.find(' ') + 1;
        out += text.substr(0, mid);
        if (next < due) out += FlashProgress[next++].bytes;
        out += text.substr(mid);
        out += "\r\n";
        while (next < due) out += FlashProgress[next++].bytes;
    }
    while (next < codes) out += FlashProgress[next++].bytes;
    return out;
}

}  // namespace ctflash::sim
