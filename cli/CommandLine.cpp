#include "cli/CommandLine.h"

#include <stdexcept>

#include "cli/PortNameHelp.h"

namespace ctflash {

const char* UsageText() {
    static const std::string text =
        std::string(
            "usage: ctflash-cli ports [--verbose]\n"
            "       ctflash-cli write [--port NAME] [--force] IMAGE   upload IMAGE to the "
            "receiver\n"
            "       ctflash-cli read  [--port NAME] IMAGE   capture an image into IMAGE\n"
            "       ctflash-cli info IMAGE                  check IMAGE's size against its header\n"
            "       ctflash-cli --version | --help | COMMAND --help\n") +
        PortNameHelp();
    return text.c_str();
}

std::string HelpText(const std::string& command) {
    if (command == "write")
        return "usage: ctflash-cli write [--port NAME] [--force] IMAGE\n"
               "Uploads IMAGE to the receiver: switch the receiver on when asked; the log goes\n"
               "to stdout. IMAGE is checked first: its size must be the length stated in its\n"
               "header + 12 bytes; one that is not is refused, unless --force sends it anyway.\n"
               "Ctrl-C aborts; before EOT has gone out the receiver's flash is untouched.\n"
               "Exit status: 0 the receiver reported the end of its flash write, 1 anything\n"
               "else, 2 a usage error.\n";
    if (command == "read")
        return "usage: ctflash-cli read [--port NAME] IMAGE\n"
               "Captures an image from another sender, standing in for the receiver. The bytes\n"
               "go to IMAGE.part, which replaces IMAGE only once the whole stated image is in;\n"
               "otherwise IMAGE stays as it was and IMAGE.part keeps what came. Ctrl-C aborts.\n"
               "Exit status: 0 the whole image was captured, 1 anything else, 2 a usage error.\n";
    if (command == "info")
        return "usage: ctflash-cli info IMAGE\n"
               "Prints IMAGE's size, the length its header states and whether they agree.\n"
               "Exit status: 0 they agree, 1 they do not or IMAGE cannot be read, 2 a usage "
               "error.\n";
    if (command == "ports")
        return "usage: ctflash-cli ports [--verbose]\n"
               "Lists the serial ports, one a line: NAME (" +
               std::string(ListedNameHelp()) +
               "; --port takes\n"
               "it as it is), then a TAB and a description when one is known. --verbose adds\n"
               "a TAB and whether the port takes low-latency mode, which USB serial adapters\n"
               "need to pass each answer on at once; a busy port is left untried.\n";
    return UsageText();
}

namespace {

bool IsHelp(const std::string& a) { return a == "-h" || a == "--help"; }

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) throw std::invalid_argument("no command given");
    CommandLine cmd;
    const std::string& verb = args[0];
    if (IsHelp(verb) || verb == "help") {
        if (args.size() > 2)
            throw std::invalid_argument("'" + verb + "' takes one COMMAND at most");
        cmd.verb = CommandLine::Verb::Help;
        if (args.size() == 2) cmd.helpFor = args[1];
        return cmd;
    }
    if (verb == "--version") {
        if (args.size() > 1) throw std::invalid_argument("'--version' takes no arguments");
        cmd.verb = CommandLine::Verb::Version;
        return cmd;
    }
    // `COMMAND --help` asks for that command's help, whatever else is given.
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        if (IsHelp(args[i])) {
            cmd.verb = CommandLine::Verb::Help;
            cmd.helpFor = verb;
            return cmd;
        }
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
    else if (verb == "info")
        cmd.verb = CommandLine::Verb::Info;
    else
        throw std::invalid_argument("unknown command '" + verb + "'");
    const bool takesPort = cmd.verb != CommandLine::Verb::Info;
    const bool takesForce = cmd.verb == CommandLine::Verb::Write;

    bool havePort = false;
    bool haveImage = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && takesPort && (a == "--port" || a.rfind("--port=", 0) == 0)) {
            if (havePort) throw std::invalid_argument("--port given twice");
            if (a == "--port") {
                if (i + 1 >= args.size()) throw std::invalid_argument("--port needs a NAME");
                cmd.port = args[++i];
            } else {
                cmd.port = a.substr(7);
            }
            if (cmd.port.empty()) throw std::invalid_argument("--port needs a NAME");
            havePort = true;
        } else if (!optionsEnded && takesForce && a == "--force") {
            cmd.force = true;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            throw std::invalid_argument("unknown option '" + a + "' for '" + verb + "'");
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
