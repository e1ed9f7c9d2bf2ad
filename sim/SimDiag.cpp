/*
 * Writes prefixed diagnostic lines to stderr, flushing after each, and spells bytes in upper-case
 * hex.
 */
#include "sim/SimDiag.h"

#include <cstdio>

namespace ctflash::sim {

void Diag(const std::string& line) {
    std::fprintf(stderr, "ctflash-sim: %s\n", line.c_str());
    std::fflush(stderr);
}

std::string Hex(std::uint8_t byte) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", byte);
    return buf;
}

}  // namespace ctflash::sim
