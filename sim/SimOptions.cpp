/*
 * Turns the command line into a SimOptions value and makes the usage and help texts from the same
 * tables. ParseSimOptions() picks a mode from Modes, looks each option up in Options and lets that
 * row's setter store the value through a Target, which holds the options and the fault set being
 * filled. Checks that span several options wait until the whole line is read. MakeUsage() and
 * MakeHelp() walk the same rows, so a row added to Options is parsed, listed and explained at
 * once.
 */
#include "sim/SimOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace ctflash::sim {

// A unit named with --unit has a full set of faults of its own, so nothing is merged here. The
// result refers into this object and is valid only as long as the object is.
const UnitFaults& SimOptions::faultsOf(std::uint32_t unit) const {
    const auto own = unitFaults.find(unit);
    return own != unitFaults.end() ? own->second : faults;
}

std::string SimOptions::savePathOf(std::uint32_t unit) const {
    // With units 3 and save "img.bin", unit 2 gets "img.bin.2"; a single unit keeps the plain
    // name, and an empty name, which means nothing is saved, stays empty.
    if (save.empty() || units == 1) return save;
    return save + "." + std::to_string(unit);
}

namespace {

bool ParseNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    // strtoull alone would skip leading blanks and take a sign, turning "-1" into the largest
    // value, so anything but digits is refused first.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoull sets errno on overflow but leaves it alone on success, so an older error must be
    // cleared or it would refuse a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > max) return false;
    out = v;
    return true;
}

// Adds to what out already holds, so a repeated option extends its list, and duplicates collapse
// in the set. On a bad piece the numbers before it stay in out; ParseSimOptions() then gives up
// the whole result.
bool ParseList(const std::string& text, std::set<std::uint32_t>& out) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::uint64_t v = 0;
        // For "2,5" the first pass takes "2" and moves start to 2; the second finds no comma, and
        // the huge count makes substr run to the end. An empty piece, as in "2," or "2,,5", fails
        // in ParseNumber().
        if (!ParseNumber(text.substr(start, comma - start), UINT32_MAX, v) || v == 0) return false;
        out.insert(static_cast<std::uint32_t>(v));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// A number from `min` to `max` into a field of any unsigned or optional unsigned kind.
template <class Field>
bool Number(const std::string& text, std::uint64_t min, std::uint64_t max, Field& field) {
    std::uint64_t n = 0;
    if (!ParseNumber(text, max, n) || n < min) return false;
    // A caller must pass a max of at most UINT32_MAX, or this cast would cut the number.
    field = static_cast<std::uint32_t>(n);
    return true;
}
// Chosen over the template for a std::uint64_t field, where it keeps all 64 bits.
bool Number(const std::string& text, std::uint64_t min, std::uint64_t max, std::uint64_t& field) {
    std::uint64_t n = 0;
    if (!ParseNumber(text, max, n) || n < min) return false;
    field = n;
    return true;
}
// Milliseconds, given as a count of `Unit`.
template <class Unit>
bool Duration(const std::string& text, std::uint64_t min, std::uint64_t max,
              std::chrono::milliseconds& field) {
    std::uint64_t n = 0;
    if (!ParseNumber(text, max, n) || n < min) return false;
    // Converts to milliseconds without loss: 120 given in seconds is stored as 120000 ms. The
    // bounds min and max are counted in Unit too.
    field = Unit(n);
    return true;
}

// Where a value goes: the line's options, and the faults of every unit or, after --unit K,
// of unit K.
struct Target {
    SimOptions& o;
    // Points into o, at o.faults or at an entry of o.unitFaults; the setter of --unit moves it, so
    // the order of the options decides which unit a fault lands on.
    UnitFaults* faults;
};

// Which modes take an option, and where the help explains it. The fault options are the
// receiver's options that --unit aims at one unit.
enum class Section { BothPeers, Receiver, UnitFault, Sender, MkImage };

struct SectionInfo {
    Section section;
    const char* heading;
};
// The help prints its groups in this order; a section left out here would still be parsed, but its
// options would be missing from the help.
constexpr SectionInfo Sections[] = {
    {Section::BothPeers, "Both peers:"},
    {Section::Receiver, "Receiver:"},
    {Section::UnitFault,
     "Receiver faults, for every unit (or, after --unit K, for unit K alone):"},
    {Section::Sender, "Sender:"},
    {Section::MkImage, "mkimage:"},
};

bool TakenBy(Section s, SimMode mode) {
    switch (s) {
        case Section::BothPeers:
            return mode == SimMode::Receiver || mode == SimMode::Sender;
        case Section::Receiver:
        case Section::UnitFault:
            return mode == SimMode::Receiver;
        case Section::Sender:
            return mode == SimMode::Sender;
        case Section::MkImage:
            return mode == SimMode::MkImage;
    }
    return false;
}

// One option: its name, the value it takes (nullptr: a flag), its section, how it sets its
// field from the value ("" for a flag; false: a bad value) and its help, '\n' between lines.
struct OptionRow {
    const char* name;
    const char* value;
    Section section;
    // A plain function pointer, so the setters are lambdas without captures and reach the options
    // only through the Target. Numeric rows check their range here; limits that depend on other
    // options are checked after the parse loop.
    bool (*set)(Target&, const std::string&);
    const char* help;
};

// Rates, time-outs and block indices start at 1; counts may be 0.
const OptionRow Options[] = {
    {"--link", "PATH", Section::BothPeers,
     [](Target& t, const std::string& v) {
         t.o.link = v;
         return true;
     },
     "also make PATH a symlink to the device, removed at the end."},
    {"--baud", "N", Section::BothPeers,
     [](Target& t, const std::string& v) { return Number(v, 1, UINT32_MAX, t.o.baud); },
     "pace the line like a real one at N baud (115200: about 11.5 KB/s);\n"
     "without it bytes pass as fast as the pseudo-terminal allows."},
    {"--timeout", "SEC", Section::BothPeers,
     [](Target& t, const std::string& v) {
         return Duration<std::chrono::seconds>(v, 1, 86400, t.o.timeout);
     },
     "give up after SEC seconds without progress (default 120); in a line of\n"
     "units, that unit gives up."},

    {"--save", "FILE", Section::Receiver,
     [](Target& t, const std::string& v) {
         // Only the name is kept; savePathOf() derives each unit's name from it once --units,
         // which may come later, is known.
         t.o.save = v;
         return true;
     },
     "save the image received (cut to its stated length) to FILE; in a line of\n"
     "several units, unit k's to FILE.k (FILE.1, FILE.2, ...)."},
    {"--units", "N", Section::Receiver,
     [](Target& t, const std::string& v) { return Number(v, 1, UINT32_MAX, t.o.units); },
     "play a line of N receivers one after another (default 1), as a flashing\n"
     "station that re-arms for the next one sees them; see \"A line of units\"."},
    {"--swap-gap", "MS", Section::Receiver,
     [](Target& t, const std::string& v) {
         // 0 is allowed: the next unit then begins at once, and a unit of --ask-again has no time
         // to ask.
         return Duration<std::chrono::milliseconds>(v, 0, 600000, t.o.swapGap);
     },
     "the quiet time between two units (default 1500), while a board is swapped;\n"
     "also how long a unit of --ask-again keeps asking."},
    {"--ask-again", "LIST", Section::Receiver,
     [](Target& t, const std::string& v) { return ParseList(v, t.o.askAgain); },
     "these units, once their upload completed, ask with \"C\" again at once, as\n"
     "a receiver that reboots into its loader: it must not be flashed twice."},
    {"--unit", "K", Section::Receiver,
     [](Target& t, const std::string& v) {
         // try_emplace() copies the common faults only when K is new; naming K a second time goes
         // on with the set it already has. The pointer stays good while further units are added,
         // since a std::map does not move its entries.
         std::uint32_t k = 0;
         if (!Number(v, 1, UINT32_MAX, k)) return false;
         // A unit begins from the faults given for every unit, which all come before it.
         t.faults = &t.o.unitFaults.try_emplace(k, t.o.faults).first->second;
         return true;
     },
     "the fault options after it, up to the next --unit, are unit K's alone; it\n"
     "begins from those given for every unit (before the first --unit), --nak\n"
     "adds to theirs, the others replace theirs."},

    {"--ack-delay", "MS", Section::UnitFault,
     [](Target& t, const std::string& v) {
         return Duration<std::chrono::milliseconds>(v, 0, 60000, t.faults->ackDelay);
     },
     "hold every answer back MS milliseconds, as a USB serial adapter's\n"
     "latency timer holds received bytes (16 ms by default on common ones)."},
    {"--nak", "LIST", Section::UnitFault,
     [](Target& t, const std::string& v) { return ParseList(v, t.faults->nak); },
     "answer NAK to the blocks that arrive as the LISTed ones (1-based,\n"
     "counting every block that arrives), to make the tool send them again."},
    {"--silent-after", "N", Section::UnitFault,
     [](Target& t, const std::string& v) {
         return Number(v, 0, UINT32_MAX, t.faults->silentAfter);
     },
     "after N acknowledged blocks answer nothing more: the tool waits in\n"
     "vain for an answer."},
    {"--refuse", "N", Section::UnitFault,
     [](Target& t, const std::string& v) { return Number(v, 1, UINT32_MAX, t.faults->refuse); },
     "answer the N-th arriving block with a byte that is neither ACK nor NAK:\n"
     "the tool stops the upload."},
    {"--no-c", nullptr, Section::UnitFault,
     [](Target& t, const std::string&) { return t.faults->noC = true; },
     "never ask with \"C\": the tool waits for the receiver to be switched on."},
    {"--lines", "N", Section::UnitFault,
     [](Target& t, const std::string& v) { return Number(v, 0, UINT32_MAX, t.faults->lines); },
     "print N text lines in the flash report (default 3; 0 for none)."},
    {"--no-end", nullptr, Section::UnitFault,
     [](Target& t, const std::string&) { return t.faults->noEnd = true; },
     "leave out the end byte: the tool's flash time-out (25 s) ends it."},
    {"--long-line", "N", Section::UnitFault,
     [](Target& t, const std::string& v) {
         return Number(v, 0, UINT32_MAX, t.faults->longLine);
     },
     "begin the flash report with one line of N printable bytes, sent as\n"
     "fast as the line takes them, as a broken receiver floods it (a large\n"
     "N stands for a line without end)."},

    {"--bad-crc", "LIST", Section::Sender,
     [](Target& t, const std::string& v) { return ParseList(v, t.o.badCrc); },
     "send the LISTed blocks (1-based) with a wrong CRC the first time, so\n"
     "the tool must answer NAK and get them again."},
    {"--repeat", "N", Section::Sender,
     [](Target& t, const std::string& v) { return Number(v, 1, UINT32_MAX, t.o.repeat); },
     "send block N once more after its ACK, as a sender that missed the ACK."},
    {"--pause-in", "N", Section::Sender,
     [](Target& t, const std::string& v) { return Number(v, 1, UINT32_MAX, t.o.pauseIn); },
     "pause 800 ms in the middle of block N, longer than the tool's 500 ms\n"
     "wait between two bytes."},
    {"--no-eot", nullptr, Section::Sender,
     [](Target& t, const std::string&) { return t.o.noEot = true; },
     "do not send EOT after the last block."},

    {"--seed", "N", Section::MkImage,
     [](Target& t, const std::string& v) { return Number(v, 0, UINT64_MAX, t.o.seed); },
     "another seed gives other image bytes (default 1)."},
};

// The modes, with the arguments each takes besides its options.
struct ModeRow {
    const char* name;
    SimMode mode;
    // Their number is how many positional arguments the mode needs; the names are shown in the
    // usage.
    std::vector<const char*> arguments;
};
const ModeRow Modes[] = {
    {"receiver", SimMode::Receiver, {}},
    {"sender", SimMode::Sender, {"IMAGE"}},
    {"mkimage", SimMode::MkImage, {"FILE", "SIZE"}},
};

// Exact match, case and all: abbreviations and the form --name=value are not found. The pointer is
// into the static table, so it stays valid.
const OptionRow* FindOption(const std::string& name) {
    for (const OptionRow& row : Options)
        if (name == row.name) return &row;
    return nullptr;
}

std::string Spelled(const OptionRow& row) {
    return std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
}

std::string MakeUsage() {
    constexpr std::size_t Width = 92;
    const std::string indent(23, ' ');
    std::string out = "usage:\n";
    for (const ModeRow& m : Modes) {
        std::string line = std::string("  ctflash-sim ") + m.name;
        for (const char* a : m.arguments) line += std::string(" ") + a;
        for (const OptionRow& row : Options) {
            if (!TakenBy(row.section, m.mode)) continue;
            const std::string item = "[" + Spelled(row) + "]";
            if (line.size() + 1 + item.size() > Width) {
                out += line + "\n";
                // Each item brings its own leading space, so 22 spaces are enough here: the item
                // starts after 23, right under the first one of "  ctflash-sim receiver".
                line = indent.substr(1);
            }
            line += " " + item;
        }
        out += line + "\n";
    }
    out += "  ctflash-sim --help | --version\n";
    return out;
}

const char* const HelpIntro =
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
    "\n";

const char* const HelpEnd =
    "\n"
    "LIST is a comma list of numbers, e.g. 2,5; a LIST option may be given again and adds.\n"
    "\n"
    "A line of units (receiver --units N): each unit plays a fresh receiver, \"C\" first. A\n"
    "unit ends with its upload: its end byte came back (completed), the tool sent nothing for\n"
    "--timeout, a wrong byte came back, or it refused a block (--refuse; the last unit, as a\n"
    "single receiver does, then stays until --timeout passes without a byte). Then the line\n"
    "is quiet for the swap gap (nothing sent, everything received dropped) and the next unit\n"
    "begins. A unit of --ask-again whose upload completed first sends \"C\" at once and once a\n"
    "second for the swap gap, with no quiet gap before: the same board, which must not be\n"
    "flashed again. Should a block start come then, it prints \"unit K flashed twice\" and\n"
    "takes that upload as well (saved over its file); the quiet gap follows. Each unit's end\n"
    "is one line on stderr, e.g. \"ctflash-sim: unit 2: completed, saved img.bin.2\".\n"
    "Example: receiver --units 3 --save img.bin --ask-again 3 --unit 2 --refuse 3\n"
    "(unit 2 refuses the third block that arrives; unit 3 asks again at once).\n"
    "\n"
    "Exit status: 0 the exchange completed (receiver: every unit's end byte came back and no\n"
    "unit was flashed twice; sender: the tool took the image and the flash-progress codes\n"
    "followed), or mkimage wrote its file; 1 it ended any other way; 2 a usage error.\n";

std::string MakeHelp() {
    constexpr std::size_t Column = 17;  // the option and its value, then the explanation
    std::string out = HelpIntro;
    for (const SectionInfo& s : Sections) {
        out += std::string(s.heading) + "\n";
        for (const OptionRow& row : Options) {
            if (row.section != s.section) continue;
            std::string head = Spelled(row);
            // "--link PATH" is 11 characters and is padded to 17. A head of 17 or more gets a
            // single space, so it never runs into its text, which then starts further right.
            head.resize(std::max(head.size() + 1, Column), ' ');
            std::istringstream lines(row.help);
            std::string text;
            for (bool first = true; std::getline(lines, text); first = false)
                out += "  " + (first ? head : std::string(Column, ' ')) + text + "\n";
        }
    }
    return out + HelpEnd;
}

}  // namespace

const std::string& SimUsage() {
    static const std::string usage = MakeUsage();
    return usage;
}

const std::string& SimHelp() {
    static const std::string help = MakeHelp();
    return help;
}

// args begins with the mode, not the program's name. On failure the result is empty and error says
// why; on success error is left as it was.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    SimOptions o;
    // With nothing to do, say what there is to do.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // Help is recognised only as the first argument: "receiver --help" fails as an option
        // unknown to receiver.
        o.mode = SimMode::Help;
        return o;
    }
    const std::string& mode = args[0];
    if (mode == "--version") {
        o.mode = SimMode::Version;
        return o;
    }
    const ModeRow* modeRow = nullptr;
    for (const ModeRow& m : Modes)
        if (mode == m.name) modeRow = &m;
    if (!modeRow) {
        error = "unknown mode '" + mode + "'";
        return std::nullopt;
    }
    o.mode = modeRow->mode;

    // target refers to the local o, so o must stay where it is until the last setter has run.
    // Until a --unit comes, faults go to the set for every unit.
    Target target{o, &o.faults};
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only a leading "--" marks an option; "-x" counts as a positional argument. Options and
        // positional arguments may be mixed in any order.
        if (a.rfind("--", 0) != 0) {
            positional.push_back(a);
            continue;
        }
        const OptionRow* row = FindOption(a);
        // An option of another mode is refused like an unknown one, so --save given to sender is
        // an error.
        if (!row || !TakenBy(row->section, o.mode)) {
            error = "option " + a + " is not known to " + mode;
            return std::nullopt;
        }
        if (!row->value) {
            row->set(target, "");
            continue;
        }
        if (i + 1 >= args.size()) {
            error = "option " + a + " needs a value";
            return std::nullopt;
        }
        // Whatever comes next is the value, even if it begins with "--"; stepping i keeps the loop
        // from reading it again as an option.
        const std::string& v = args[++i];
        if (!row->set(target, v)) {
            error = "bad value '" + v + "' for " + a;
            return std::nullopt;
        }
    }

    // A unit named beyond the line is a mistake in the line, not a unit that never comes.
    const auto beyond = [&](std::uint32_t unit, const char* option) {
        error = std::string(option) + " " + std::to_string(unit) + " is beyond the line of " +
                std::to_string(o.units) + " unit(s) (--units)";
    };
    // Checked after the loop because --units may follow --unit on the line. The map is sorted, so
    // its last key is the largest: --unit 5 with --units 3 stops here.
    if (!o.unitFaults.empty() && o.unitFaults.rbegin()->first > o.units) {
        beyond(o.unitFaults.rbegin()->first, "--unit");
        return std::nullopt;
    }
    if (!o.askAgain.empty() && *o.askAgain.rbegin() > o.units) {
        beyond(*o.askAgain.rbegin(), "--ask-again");
        return std::nullopt;
    }

    const std::size_t wanted = modeRow->arguments.size();
    if (positional.size() != wanted) {
        error = mode + " takes " + std::to_string(wanted) + " argument(s), got " +
                std::to_string(positional.size());
        return std::nullopt;
    }
    if (o.mode == SimMode::Sender) o.image = positional[0];
    if (o.mode == SimMode::MkImage) {
        o.file = positional[0];
        // Only the form of the number is checked here; the limits of an image size are kept by
        // MakeImage(), which throws for a size outside them.
        if (!ParseNumber(positional[1], UINT64_MAX, o.size)) {
            error = "bad SIZE '" + positional[1] + "'";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace ctflash::sim
