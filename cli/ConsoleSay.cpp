/*
 * Puts the program's name before a message and writes it to stderr as one flushed line.
 */
#include "cli/ConsoleSay.h"

#include <cstdio>

namespace ctflash {

std::string CliMessage(const std::string& line) { return "ctflash-cli: " + line; }

void SayOnStderr(const std::string& line) {
    const std::string text = CliMessage(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace ctflash
