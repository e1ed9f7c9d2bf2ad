#pragma once
// The one place that writes the console's messages on stderr: "ctflash-cli: " in front,
// one line each, flushed.
#include <string>

namespace ctflash {

// "ctflash-cli: LINE".
std::string CliMessage(const std::string& line);

// Writes CliMessage(line) and a newline to stderr.
void SayOnStderr(const std::string& line);

}  // namespace ctflash
