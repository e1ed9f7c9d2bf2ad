#include "cli/CommandLine.h"

#include <stdexcept>

namespace ctflash {

const char* UsageText() {
    return "usage: ctflash-cli ports [--verbose]   the serial ports; --verbose: whether each\n"
           "                                       takes low-latency mode\n"
           "       ctflash-cli write [--port NAME] IMAGE   upload IMAGE to the receiver\n"
           "       ctflash-cli read  [--port NAME] IMAGE   capture an image into IMAGE\n"
           "NAME is a device path (a pseudo-terminal too); the default is the first port\n"
           "that `ctflash-cli ports` lists.\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) throw std::invalid_argument("no command given");
    CommandLine cmd;
    const std::string& verb = args[0];
    if (verb == "-h" || verb == "--help" || verb == "help") {
        if (args.size() > 1) throw std::invalid_argument("'" + verb + "' takes no arguments");
        cmd.verb = CommandLine::Verb::Help;
        return cmd;
    }
    if (verb == "ports") {
        cmd.verb = CommandLine::Verb::Ports;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if ((args[i] == "--verbose" || args[i] == "-v") && !cmd.verbose)
                cmd.verbose = true;
            else
                throw std::invalid_argument("'ports' takes no arguments but --verbose");
        }
        return cmd;
    }
    if (verb == "write")
        cmd.verb = CommandLine::Verb::Write;
    else if (verb == "read")
        cmd.verb = CommandLine::Verb::Read;
    else
        throw std::invalid_argument("unknown command '" + verb + "'");

    bool havePort = false;
    bool haveImage = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (a == "--port" || a.rfind("--port=", 0) == 0)) {
            if (havePort) throw std::invalid_argument("--port given twice");
            if (a == "--port") {
                if (i + 1 >= args.size()) throw std::invalid_argument("--port needs a NAME");
                cmd.port = args[++i];
            } else {
                cmd.port = a.substr(7);
            }
            if (cmd.port.empty()) throw std::invalid_argument("--port needs a NAME");
            havePort = true;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            throw std::invalid_argument("unknown option '" + a + "'");
        } else {
            if (haveImage) throw std::invalid_argument("more than one IMAGE given");
            if (a.empty()) throw std::invalid_argument("IMAGE is empty");
            cmd.image = a;
            haveImage = true;
        }
    }
    if (!haveImage) throw std::invalid_argument("'" + verb + "' needs an IMAGE file");
    return cmd;
}

}  // namespace ctflash
