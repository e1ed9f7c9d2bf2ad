#include "sim/SimOptions.h"

#include <cerrno>
#include <cstdlib>
#include <map>

namespace ctflash::sim {

const char* const SimUsage =
    "usage:\n"
    "  ctflash-sim receiver [--link PATH] [--save FILE] [--baud N] [--nak LIST]\n"
    "                       [--silent-after N] [--refuse N] [--no-c] [--lines N] [--no-end]\n"
    "                       [--timeout SEC]\n"
    "  ctflash-sim sender IMAGE [--link PATH] [--baud N] [--bad-crc LIST] [--repeat N]\n"
    "                       [--pause-in N] [--no-eot] [--timeout SEC]\n"
    "  ctflash-sim mkimage FILE SIZE [--seed N]\n"
    "Both peers print the pseudo-terminal to open as their first line of stdout.\n"
    "LIST is a comma list of 1-based block arrival indices (--nak, --refuse) or block\n"
    "indices (--bad-crc, --repeat, --pause-in).\n";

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
    {"--seed", {false, false, true, false}},
};

}  // namespace

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    SimOptions o;
    if (args.empty()) {
        error = "missing mode (receiver, sender or mkimage)";
        return std::nullopt;
    }
    const std::string& mode = args[0];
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
            if (a == "--baud") o.baud = n32;
            if (a == "--timeout") o.timeout = std::chrono::seconds(n);
            if (a == "--silent-after") o.silentAfter = n32;
            if (a == "--refuse") o.refuse = n32;
            if (a == "--lines") o.lines = n32;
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
