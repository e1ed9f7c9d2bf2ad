#include "sim/SimOptions.h"

#include <cerrno>
#include <cstdlib>
#include <map>

namespace ctflash::sim {

const char* const SimUsage =
    "usage:\n"
    "  ctflash-sim receiver [--link PATH] [--save FILE] [--baud N] [--ack-delay MS]\n"
    "                       [--nak LIST] [--silent-after N] [--refuse N] [--no-c] [--lines N]\n"
    "                       [--no-end] [--long-line N] [--timeout SEC]\n"
    "  ctflash-sim sender IMAGE [--link PATH] [--baud N] [--bad-crc LIST] [--repeat N]\n"
    "                       [--pause-in N] [--no-eot] [--timeout SEC]\n"
    "  ctflash-sim mkimage FILE SIZE [--seed N]\n"
    "  ctflash-sim --help | --version\n";

const char* const SimHelp =
    "ctflash-sim plays the other end of the serial line on a pseudo-terminal, so ctflash and\n"
    "ctflash-cli can be tried without a receiver. Both peers print the device to open as\n"
    "their first line of stdout and report what they see on stderr.\n"
    "\n"
    "  receiver   the receiver's loader: asks for data with \"C\", checks and acknowledges\n"
    "             each block, prints its flash report and ends with the end byte 0xA0.\n"
    "             Use it to try Write / `ctflash-cli write`.\n"
    "  sender     another sender of IMAGE: waits for \"C\" and sends the image in blocks.\n"
    "             Use it to try Read / `ctflash-cli read`.\n"
    "  mkimage    writes a test update image of SIZE bytes (stated length SIZE - 12) to FILE.\n"
    "\n"
    "Both peers:\n"
    "  --link PATH      also make PATH a symlink to the device, removed at the end.\n"
    "  --baud N         pace the line like a real one at N baud (115200: about 11.5 KB/s);\n"
    "                   without it bytes pass as fast as the pseudo-terminal allows.\n"
    "  --timeout SEC    give up after SEC seconds without progress (default 120).\n"
    "Receiver:\n"
    "  --save FILE      save the image received (cut to its stated length) to FILE.\n"
    "  --ack-delay MS   hold every answer back MS milliseconds, as a USB serial adapter's\n"
    "                   latency timer holds received bytes (16 ms by default on common ones).\n"
    "  --nak LIST       answer NAK to the blocks that arrive as the LISTed ones (1-based,\n"
    "                   counting every block that arrives), to make the tool send them again.\n"
    "  --silent-after N after N acknowledged blocks answer nothing more: the tool waits in\n"
    "                   vain for an answer.\n"
    "  --refuse N       answer the N-th arriving block with a byte that is neither ACK nor NAK:\n"
    "                   the tool stops the upload.\n"
    "  --no-c           never ask with \"C\": the tool waits for the receiver to be switched on.\n"
    "  --lines N        print N text lines in the flash report (default 3; 0 for none).\n"
    "  --no-end         leave out the end byte: the tool's flash time-out (25 s) ends it.\n"
    "  --long-line N    begin the flash report with one line of N printable bytes, sent as\n"
    "                   fast as the line takes them, as a broken receiver floods it (a large\n"
    "                   N stands for a line without end).\n"
    "Sender:\n"
    "  --bad-crc LIST   send the LISTed blocks (1-based) with a wrong CRC the first time, so\n"
    "                   the tool must answer NAK and get them again.\n"
    "  --repeat N       send block N once more after its ACK, as a sender that missed the ACK.\n"
    "  --pause-in N     pause 800 ms in the middle of block N, longer than the tool's 500 ms\n"
    "                   wait between two bytes.\n"
    "  --no-eot         do not send EOT after the last block.\n"
    "mkimage:\n"
    "  --seed N         another seed gives other image bytes (default 1).\n"
    "\n"
    "LIST is a comma list of numbers, e.g. 2,5.\n";

namespace {

bool ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > max) return false;
    out = v;
    return true;
}

bool ParseList(const std::string& text, std::set<std::uint32_t>& out) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::uint64_t v = 0;
        if (!ParseNumber(text.substr(start, comma - start), UINT32_MAX, v) || v == 0) return false;
        out.insert(static_cast<std::uint32_t>(v));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Which options each mode takes; a flag takes no value.
struct OptionKind {
    bool receiver, sender, mkimage, flag;
};
const std::map<std::string, OptionKind> Options{
    {"--link", {true, true, false, false}},     {"--baud", {true, true, false, false}},
    {"--timeout", {true, true, false, false}},  {"--save", {true, false, false, false}},
    {"--nak", {true, false, false, false}},     {"--silent-after", {true, false, false, false}},
    {"--refuse", {true, false, false, false}},  {"--no-c", {true, false, false, true}},
    {"--lines", {true, false, false, false}},   {"--no-end", {true, false, false, true}},
    {"--bad-crc", {false, true, false, false}}, {"--repeat", {false, true, false, false}},
    {"--pause-in", {false, true, false, false}}, {"--no-eot", {false, true, false, true}},
    {"--seed", {false, false, true, false}},    {"--ack-delay", {true, false, false, false}},
    {"--long-line", {true, false, false, false}},
};

}  // namespace

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    SimOptions o;
    // With nothing to do, say what there is to do.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        o.mode = SimMode::Help;
        return o;
    }
    const std::string& mode = args[0];
    if (mode == "--version") {
        o.mode = SimMode::Version;
        return o;
    }
    if (mode == "receiver") o.mode = SimMode::Receiver;
    else if (mode == "sender") o.mode = SimMode::Sender;
    else if (mode == "mkimage") o.mode = SimMode::MkImage;
    else {
        error = "unknown mode '" + mode + "'";
        return std::nullopt;
    }

    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            positional.push_back(a);
            continue;
        }
        const auto it = Options.find(a);
        const bool allowed = it != Options.end() &&
                             ((o.mode == SimMode::Receiver && it->second.receiver) ||
                              (o.mode == SimMode::Sender && it->second.sender) ||
                              (o.mode == SimMode::MkImage && it->second.mkimage));
        if (!allowed) {
            error = "option " + a + " is not known to " + mode;
            return std::nullopt;
        }
        if (it->second.flag) {
            if (a == "--no-c") o.noC = true;
            if (a == "--no-end") o.noEnd = true;
            if (a == "--no-eot") o.noEot = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = "option " + a + " needs a value";
            return std::nullopt;
        }
        const std::string& v = args[++i];
        std::uint64_t n = 0;
        bool ok = true;
        if (a == "--link") o.link = v;
        else if (a == "--save") o.save = v;
        else if (a == "--nak") ok = ParseList(v, o.nak);
        else if (a == "--bad-crc") ok = ParseList(v, o.badCrc);
        else {
            ok = ParseNumber(v, a == "--seed" ? UINT64_MAX : UINT32_MAX, n);
            const auto n32 = static_cast<std::uint32_t>(n);
            // Rates, time-outs and block indices start at 1; counts may be 0.
            const bool mustBePositive = a == "--baud" || a == "--timeout" || a == "--refuse" ||
                                        a == "--repeat" || a == "--pause-in";
            if (mustBePositive && n == 0) ok = false;
            if (a == "--timeout" && n > 86400) ok = false;
            if (a == "--ack-delay" && n > 60000) ok = false;
            if (a == "--ack-delay") o.ackDelay = std::chrono::milliseconds(n);
            if (a == "--baud") o.baud = n32;
            if (a == "--timeout") o.timeout = std::chrono::seconds(n);
            if (a == "--silent-after") o.silentAfter = n32;
            if (a == "--refuse") o.refuse = n32;
            if (a == "--lines") o.lines = n32;
            if (a == "--long-line") o.longLine = n32;
            if (a == "--repeat") o.repeat = n32;
            if (a == "--pause-in") o.pauseIn = n32;
            if (a == "--seed") o.seed = n;
        }
        if (!ok) {
            error = "bad value '" + v + "' for " + a;
            return std::nullopt;
        }
    }

    const std::size_t wanted = o.mode == SimMode::Receiver ? 0 : o.mode == SimMode::Sender ? 1 : 2;
    if (positional.size() != wanted) {
        error = mode + " takes " + std::to_string(wanted) + " argument(s), got " +
                std::to_string(positional.size());
        return std::nullopt;
    }
    if (o.mode == SimMode::Sender) o.image = positional[0];
    if (o.mode == SimMode::MkImage) {
        o.file = positional[0];
        if (!ParseNumber(positional[1], UINT64_MAX, o.size)) {
            error = "bad SIZE '" + positional[1] + "'";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace ctflash::sim
