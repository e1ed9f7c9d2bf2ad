#pragma once
// The console's command line: `ports [--verbose]`, `write [--port NAME] IMAGE`, `read [--port NAME] IMAGE`.
#include <string>
#include <vector>

namespace ctflash {

struct CommandLine {
    enum class Verb { Ports, Write, Read, Help };
    Verb verb = Verb::Help;
    std::string port;   // empty: the first listed port
    std::string image;
    bool verbose = false;  // ports: try each port's low-latency mode
};

// Throws std::invalid_argument with a one-line reason on a usage error.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text, one command a line.
const char* UsageText();

}  // namespace ctflash
