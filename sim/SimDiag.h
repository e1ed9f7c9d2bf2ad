#pragma once
// Diagnostics of the virtual peers: one line each on stderr, so stdout keeps only the
// device path.
#include <cstdint>
#include <string>

namespace ctflash::sim {

void Diag(const std::string& line);

// "0x4B" — how bytes are named in the diagnostics.
std::string Hex(std::uint8_t byte);

}  // namespace ctflash::sim
