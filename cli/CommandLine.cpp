#include "cli/CommandLine.h"

#include "cli/PortNameHelp.h"
#include "cli/UsageError.h"
#include "comm/PortListing.h"
#include "text/Catalogue.h"
#include "text/Language.h"

namespace ctflash {

namespace {

std::string LanguageHelp() {
    return "--lang CODE (" + KnownLanguages() +
           ") goes with any command and chooses the language of the\n"
           "messages; by default LC_ALL, LC_MESSAGES or LANG chooses it (Russian when none\n"
           "is set, and for C and POSIX).\n";
}

}  // namespace

const char* UsageText() {
    static const std::string text =
        std::string(
            "usage: ctflash-cli ports [--verbose]\n"
            "       ctflash-cli write [--port NAME]... [--force] IMAGE   upload IMAGE to the "
            "receiver(s)\n"
            "       ctflash-cli read  [--port NAME] IMAGE   capture an image into IMAGE\n"
            "       ctflash-cli info IMAGE                  check IMAGE's size against its header\n"
            "       ctflash-cli --version | --help | COMMAND --help\n") +
        PortNameHelp() + LanguageHelp();
    return text.c_str();
}

std::string HelpText(const std::string& command) {
    if (command == "write")
        return "usage: ctflash-cli write [--port NAME]... [--force] IMAGE\n"
               "Uploads IMAGE to the receiver: switch the receiver on when asked; the log goes\n"
               "to stdout. IMAGE is checked first: its size must be the length stated in its\n"
               "header + 12 bytes; one that is not is refused, unless --force sends it anyway.\n"
               "Ctrl-C aborts; before EOT has gone out the receiver's flash is untouched.\n"
               "Several --port: one upload on each port at once, each waiting for its own\n"
               "receiver; every log line starts with the port's name, stderr shows a progress\n"
               "line per port and ends with a table of the results.\n"
               "--port any: uploads on the first port whose receiver asks, among the other\n"
               "ports named, or among all listed ports when none is. It opens every one of\n"
               "them, which raises DTR and RTS there and can disturb another device on them:\n"
               "so it is never the default, only what you ask for.\n"
               "Exit status: 0 the receiver (every receiver) reported the end of its flash\n"
               "write, 1 anything else, 2 a usage error.\n";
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
               "need to pass each answer on at once; a busy port is left untried. Then, for a\n"
               "USB adapter, further TAB-separated KEY=VALUE fields, those known: usb=VID:PID,\n"
               "serial=, path= (the hub socket), location= (Windows), by-path= and by-id=\n"
               "(Linux: the /dev/serial links to the port).\n";
    return UsageText();
}

namespace {

bool IsHelp(const std::string& a) { return a == "-h" || a == "--help"; }

// A port named twice, also under another form of its name (ttyUSB0, /dev/ttyUSB0), would
// be opened twice: refused as a usage error.
void AddPort(CommandLine& cmd, const std::string& name) {
    if (name == "any") {
        if (cmd.anyPort) throw UsageError(TextId::UsageAnyTwice);
        cmd.anyPort = true;
        return;
    }
    for (const std::string& named : cmd.ports)
        if (ShortPortName(named) == ShortPortName(name))
            throw UsageError({TextId::UsagePortTwice, {ShortPortName(name)}});
    cmd.ports.push_back(name);
}

}  // namespace

std::string TakeLanguageOption(std::vector<std::string>& args) {
    std::string code;
    std::vector<std::string> rest;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || (a != "--lang" && a.rfind("--lang=", 0) != 0)) {
            optionsEnded = optionsEnded || a == "--";
            rest.push_back(a);
            continue;
        }
        if (a == "--lang") {
            if (i + 1 >= args.size())
                throw UsageError({TextId::UsageLangNeedsCode, {KnownLanguages()}});
            code = args[++i];
        } else {
            code = a.substr(7);
        }
        if (code.empty()) throw UsageError({TextId::UsageLangNeedsCode, {KnownLanguages()}});
        if (!LanguageNamed(code))
            throw UsageError({TextId::UsageUnknownLanguage, {code, KnownLanguages()}});
    }
    args = std::move(rest);
    return code;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError(TextId::UsageNoCommand);
    CommandLine cmd;
    const std::string& verb = args[0];
    if (IsHelp(verb) || verb == "help") {
        if (args.size() > 2) throw UsageError({TextId::UsageHelpTakesOne, {verb}});
        cmd.verb = CommandLine::Verb::Help;
        if (args.size() == 2) cmd.helpFor = args[1];
        return cmd;
    }
    if (verb == "--version") {
        if (args.size() > 1) throw UsageError(TextId::UsageVersionNoArguments);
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
                throw UsageError(TextId::UsagePortsArguments);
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
        throw UsageError({TextId::UsageUnknownCommand, {verb}});
    const bool takesPort = cmd.verb != CommandLine::Verb::Info;
    const bool takesForce = cmd.verb == CommandLine::Verb::Write;

    bool haveImage = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && takesPort && (a == "--port" || a.rfind("--port=", 0) == 0)) {
            std::string name;
            if (a == "--port") {
                if (i + 1 >= args.size()) throw UsageError(TextId::UsagePortNeedsName);
                name = args[++i];
            } else {
                name = a.substr(7);
            }
            if (name.empty()) throw UsageError(TextId::UsagePortNeedsName);
            AddPort(cmd, name);
        } else if (!optionsEnded && takesForce && a == "--force") {
            cmd.force = true;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            throw UsageError({TextId::UsageUnknownOption, {a, verb}});
        } else {
            if (haveImage) throw UsageError(TextId::UsageTwoImages);
            if (a.empty()) throw UsageError(TextId::UsageEmptyImage);
            cmd.image = a;
            haveImage = true;
        }
    }
    if (!haveImage) throw UsageError({TextId::UsageNeedsImage, {verb}});
    if (cmd.verb == CommandLine::Verb::Read && cmd.anyPort)
        throw UsageError(TextId::UsageAnyWriteOnly);
    if (cmd.verb == CommandLine::Verb::Read && cmd.ports.size() > 1)
        throw UsageError(TextId::UsageReadOnePort);
    return cmd;
}

}  // namespace ctflash
