/*
 * Turns the argument list into a checked CommandLine and builds the usage and help texts.
 * TakeLanguageOption has to run first, because it strips --lang, which no row of Options knows.
 * ParseCommandLine then looks up the first argument in Commands and hands each later one to the
 * setter of an Options row or to the command's takeOperand. A setter judges one value as it comes;
 * the command's check runs last, for rules that span several arguments. Whatever is refused leaves
 * as a UsageError carrying a text id, which the caller puts into words.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <system_error>

#include "cli/PortNameHelp.h"
#include "cli/UsageError.h"
#include "comm/PortListing.h"
#include "run/LocalTime.h"
#include "run/UnitIdentity.h"
#include "text/Catalogue.h"
#include "text/Language.h"

// Each option is one row of one table (its name, value, the commands that take it, what it sets,
// its help line); the parser, the usage text and every command's help are read from it. A table
// of our own rather than CLI11: a usage error must be said in the catalogue's words, in the
// user's language, with status 2, and the help keeps its own layout.

namespace ctflash {

namespace {

using Verb = CommandLine::Verb;

// One bit a command, for the commands an option goes with.
enum : unsigned {
    // Each value is a separate power of two, so a row can name several commands in one mask:
    // WriteBit | ReadBit | StationBit is 2 + 4 + 16 = 22. A new command needs the next free bit,
    // 64.
    PortsBit = 1,
    WriteBit = 2,
    ReadBit = 4,
    InfoBit = 8,
    StationBit = 16,
    JournalBit = 32
};

// Stores `value` (empty for a switch); throws UsageError when it cannot stand. `option` is the
// option's name, for the message.
using Setter = void (*)(CommandLine& cmd, const char* option, const std::string& value);

// Two rows may share a name as long as no command takes both, since OptionNamed returns the first
// row that fits the command. Row order is also the order in synopses and help lists.
struct Option {
    const char* name;   // "--port"; given as "--port NAME" or "--port=NAME"
    const char* alias;  // a short form, or nullptr
    const char* value;  // the value's word in the usage ("NAME"); nullptr for a switch
    unsigned commands;  // the commands that take it
    // Only for display: the parser never reads it. Whether an option may really come again is
    // decided by its setter or by the command's check.
    unsigned many;      // those whose synopsis shows it may come again ("...")
    // Only for display too. A required option that is absent is noticed by the command's check, so
    // a change here needs one there.
    unsigned required;  // those whose synopsis shows it without brackets
    bool inSynopsis;    // false: shown in no synopsis, told once in the usage text instead
    std::optional<TextId> noValue;  // its own text for a missing value; else the common one
    // A plain function pointer, so the lambdas in the table must capture nothing; all they know
    // comes through their arguments.
    Setter set;
    const char* help;  // one line, in a command's help
};

// A port named twice, also under another form of its name (ttyUSB0, /dev/ttyUSB0), would
// be opened twice: refused as a usage error.
void AddPort(CommandLine& cmd, const char*, const std::string& name) {
    // The word is compared exactly and never enters cmd.ports; it only sets the flag. So "--port
    // any --port X" leaves one port in the list, and checks that count ports must look at anyPort
    // as well.
    if (name == "any") {
        if (cmd.anyPort) throw UsageError(TextId::UsageAnyTwice);
        cmd.anyPort = true;
        return;
    }
    // Short forms are compared, not the words typed, so two spellings of one device count as the
    // same port.
    for (const std::string& named : cmd.ports)
        if (ShortPortName(named) == ShortPortName(name))
            throw UsageError({TextId::UsagePortTwice, {ShortPortName(name)}});
    // Kept as typed, not shortened, and in the order given, which is the bay order for station.
    cmd.ports.push_back(name);
}

// Two values of one option would leave a script unsure which one counts.
template <typename T>
void SetOnce(T& field, const T& value, bool isSet, const char* option) {
    // The caller says whether the field is set, because the test differs by type: has_value for an
    // optional, not empty for a string. The throw comes before the assignment, so a first value is
    // never overwritten.
    if (isSet) throw UsageError({TextId::UsageOptionTwice, {option}});
    field = value;
}

// True for an empty string as well, so callers that need at least one digit test for that
// themselves. Taking unsigned char matters: isdigit is undefined for negative values, which a
// plain char above 127 may have.
bool AllDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// N: a whole number, 1 or more; none for anything else.
std::optional<unsigned> Units(const std::string& s) {
    unsigned n = 0;
    // Signs, spaces and points are refused here, before the conversion. Leading zeros are allowed:
    // "007" gives 7.
    if (s.empty() || !AllDigits(s)) return std::nullopt;
    // from_chars reports a number too large for unsigned as an error instead of wrapping it round,
    // so such a count is refused like any other bad value.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (error != std::errc() || end != s.data() + s.size() || n == 0) return std::nullopt;
    return n;
}

// SECONDS: digits with an optional decimal point ("0.3", "12", ".5"), above 0 and at most 600,
// rounded to the millisecond (which must leave more than none). Read digit by digit: strtod
// would follow the locale, which may want a decimal comma.
std::optional<std::chrono::milliseconds> Seconds(const std::string& s) {
    // Only the first point splits the text. With "1.2.3" the part after it is "2.3", which then
    // fails the digit test. Without a point, substr up to npos takes the whole text.
    const std::size_t point = s.find('.');
    std::string whole = s.substr(0, point);
    const std::string part = point == std::string::npos ? std::string() : s.substr(point + 1);
    // One side may be empty, so "5." and ".5" both stand; a lone "." or an empty text has no digit
    // at all and is refused.
    if ((whole.empty() && part.empty()) || !AllDigits(whole) || !AllDigits(part))
        return std::nullopt;
    // Drops leading zeros so that the length test below counts only digits that matter: "0012"
    // becomes "12". For "000" the search finds nothing and returns npos, which min cuts to the
    // size, so everything is erased.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    // Four digits without a leading zero are at least 1000, beyond the limit anyway. Refusing them
    // here also keeps std::stol from throwing on a very long number.
    if (whole.size() > 3) return std::nullopt;
    const long seconds = whole.empty() ? 0 : std::stol(whole);
    // Any digit other than zero after the point counts, however far along, so "600.000" is
    // accepted and "600.0001" is refused although it would round to 600.
    const bool fraction = part.find_first_not_of('0') != std::string::npos;
    if (seconds > 600 || (seconds == 600 && fraction)) return std::nullopt;
    // Padding first makes three digits certain: "3" becomes "3000" and then "300", and an empty
    // part becomes "000". So "0.3" gives 0 * 1000 + 300 = 300 ms.
    const std::string thousandths = (part + "000").substr(0, 3);
    long ms = seconds * 1000 + std::stol(thousandths);
    // The fourth digit alone decides the rounding. "0.0005" gives 0 + 1 = 1 ms, and "0.9996" gives
    // 999 + 1 = 1000 ms, the carry into whole seconds coming by itself.
    if (part.size() > 3 && part[3] >= '5') ++ms;
    // Refuses "0" and also values that round down to nothing, such as "0.0004".
    if (ms == 0) return std::nullopt;
    return std::chrono::milliseconds(ms);
}

// name, alias, value, commands, many, required, inSynopsis, noValue, set, help
const Option Options[] = {
    {"--verbose", "-v", nullptr, PortsBit, 0, 0, true, std::nullopt,
     [](CommandLine& cmd, const char*, const std::string&) {
         // Verbose is the only option of ports, so a second one gets the same text as any stray
         // argument there.
         if (cmd.verbose) throw UsageError(TextId::UsagePortsArguments);
         cmd.verbose = true;
     },
     "add whether each port takes low-latency mode, and USB facts"},
    {"--port", nullptr, "NAME", WriteBit | ReadBit | StationBit, WriteBit | StationBit, StationBit,
     true, TextId::UsagePortNeedsName, AddPort,
     "a port: a listed name, a device path or a network port"},
    {"--force", nullptr, nullptr, WriteBit, 0, 0, true, std::nullopt,
     [](CommandLine& cmd, const char*, const std::string&) { cmd.force = true; },
     "send IMAGE even when it fails the check"},
    {"--units", nullptr, "N", StationBit, 0, 0, true, std::nullopt,
     [](CommandLine& cmd, const char* option, const std::string& value) {
         // Units gives an optional, which is stored as it is once it is known to hold a number.
         // The value is judged before the repeat, so a second --units with a bad value is reported
         // as a bad value.
         const std::optional<unsigned> n = Units(value);
         if (!n)
             throw UsageError({TextId::UsageBadValue, {option, value, TextId::UsageValueUnits}});
         SetOnce(cmd.units, n, cmd.units.has_value(), option);
     },
     "stop each bay once N units have passed there"},
    {"--rearm-gap", nullptr, "SECONDS", StationBit, 0, 0, true, std::nullopt,
     [](CommandLine& cmd, const char* option, const std::string& value) {
         const auto gap = Seconds(value);
         if (!gap)
             throw UsageError({TextId::UsageBadValue, {option, value, TextId::UsageValueSeconds}});
         SetOnce(cmd.rearmGap, gap, cmd.rearmGap.has_value(), option);
     },
     "the pause after a unit before its bay waits for the next"},
    {"--since", nullptr, "TIME", JournalBit, 0, 0, true, std::nullopt,
     [](CommandLine& cmd, const char* option, const std::string& value) {
         // Parsed while the command line is read, so a TIME that cannot be understood stops the
         // command before any journal is opened.
         const auto since = run::ParseLocalMoment(value);
         if (!since)
             throw UsageError({TextId::UsageBadValue, {option, value, TextId::UsageValueTime}});
         SetOnce(cmd.since, since, cmd.since.has_value(), option);
     },
     "count only the units that started at or after TIME"},
    {"--journal", nullptr, "FILE", WriteBit | ReadBit | StationBit, 0, 0, false, std::nullopt,
     [](CommandLine& cmd, const char* option, const std::string& value) {
         // An empty path stands for "no journal", which is why the test for a repeat can be made
         // on the string itself. The file's ending is not looked at here.
         SetOnce(cmd.journal, value, !cmd.journal.empty(), option);
     },
     "add one record per unit to FILE (.csv or .jsonl)"},
    {"--unit-id", nullptr, "ID", WriteBit | ReadBit, 0, 0, false, std::nullopt,
     [](CommandLine& cmd, const char* option, const std::string& value) {
         // UnitIdProblem returns an empty message when it has no objection; otherwise its message
         // becomes the usage error unchanged.
         const Message why = run::UnitIdProblem(value);
         if (!why.empty()) throw UsageError(why);
         // An empty id must not be stored: SetOnce and the check of write both read an empty
         // unitId as "none given".
         if (value.empty()) throw UsageError({TextId::UsageOptionNeedsValue, {option, "ID"}});
         SetOnce(cmd.unitId, value, !cmd.unitId.empty(), option);
     },
     "the unit's own id (its label's serial number), kept in its record"},
    {"--operator", nullptr, "NAME", WriteBit | ReadBit | StationBit, 0, 0, false, std::nullopt,
     [](CommandLine& cmd, const char* option, const std::string& value) {
         const Message why = run::OperatorProblem(value);
         if (!why.empty()) throw UsageError(why);
         if (value.empty()) throw UsageError({TextId::UsageOptionNeedsValue, {option, "NAME"}});
         // The value is wrapped in an optional because SetOnce deduces one type T from both the
         // field and the value; a bare string would not match and would not compile.
         SetOnce(cmd.operatorName, std::optional<std::string>(value), cmd.operatorName.has_value(),
                 option);
     },
     "who flashes, kept in each unit's record"},
    {"--unit-ids", nullptr, "ask|required", StationBit, 0, 0, false, std::nullopt,
     [](CommandLine& cmd, const char* option, const std::string& value) {
         const auto mode = run::UnitIdModeNamed(value);
         if (!mode)
             throw UsageError({TextId::UsageBadValue, {option, value, TextId::UnitIdModeWords}});
         SetOnce(cmd.unitIds, mode, cmd.unitIds.has_value(), option);
     },
     "bind each unit's id, scanned or typed on stdin (see below)"},
    {"--json", nullptr, nullptr, WriteBit | ReadBit | StationBit, 0, 0, false, std::nullopt,
     [](CommandLine& cmd, const char*, const std::string&) { cmd.json = true; },
     "JSON Lines events on stdout, and nothing else there"},
    // The same switch says something else for journal: a row of its own.
    {"--json", nullptr, nullptr, JournalBit, 0, 0, true, std::nullopt,
     [](CommandLine& cmd, const char*, const std::string&) { cmd.json = true; },
     "the figures as one JSON object on stdout, with no words"},
};

// What one command takes besides its options, and its texts.
struct Command {
    const char* name;
    Verb verb;
    // Must be the bit that the Options rows use for this command; through it alone an option is
    // tied to its command.
    unsigned bit;
    // With nullptr the parser refuses every operand and also "--", and the synopsis ends after the
    // options.
    const char* operand;    // "IMAGE"; nullptr: none
    const char* otherForm;  // a second synopsis after the name, or nullptr
    // Set: any argument that is not one of its options is refused with this text.
    std::optional<TextId> strayText;
    // May be nullptr only where operand is too: the parser tests operand and then calls this
    // without a further test.
    void (*takeOperand)(CommandLine& cmd, const std::string& operand);
    // What must hold once the whole line is read; throws UsageError. `name`: the command's.
    void (*check)(const CommandLine& cmd, const char* name);
    const char* summary;     // under its synopsis in the usage text
    // A function rather than a fixed text, so that a help text can contain parts worked out when
    // it is asked for, as PortsAbout does.
    std::string (*about)();  // its help, after the synopsis and its options
    // When false, a second operand is refused by the parser, so takeOperand runs at most once and
    // may simply assign.
    bool manyOperands = false;  // its operand may come again ("FILE...")
};

// An empty argument, as from an unset shell variable in quotes, is refused at once. If stored, it
// would look to RequireImage as though no image had been named.
void TakeImage(CommandLine& cmd, const std::string& operand) {
    if (operand.empty()) throw UsageError(TextId::UsageEmptyImage);
    cmd.image = operand;
}

// Can only run once the whole line is read, since the image may stand before, between or after the
// options.
void RequireImage(const CommandLine& cmd, const char* name) {
    if (cmd.image.empty()) throw UsageError({TextId::UsageNeedsImage, {name}});
}

// Ignores case in the operand only, the suffix being lower case already: "LINE.TOML" counts. The
// size test must come first, or the subtraction would step back before the start of a shorter
// operand.
bool IsStationFile(const std::string& operand) {
    const std::string suffix = ".toml";
    if (operand.size() < suffix.size()) return false;
    return std::equal(
        suffix.begin(), suffix.end(), operand.end() - suffix.size(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string PortsAbout() {
    return "Lists the serial ports, one a line: NAME (" + std::string(ListedNameHelp()) +
           "; --port takes\n"
           "it as it is), then a TAB and a description when one is known. --verbose adds\n"
           "a TAB and whether the port takes low-latency mode, which USB serial adapters\n"
           "need to pass each answer on at once; a busy port is left untried. Then, for a\n"
           "USB adapter, further TAB-separated KEY=VALUE fields, those known: usb=VID:PID,\n"
           "serial=, path= (the hub socket), location= (Windows), by-path= and by-id=\n"
           "(Linux: the /dev/serial links to the port).\n";
}

// The order of the rows is the order of the commands in the usage text and in lists such as
// "write, read and station".
const Command Commands[] = {
    {"ports", Verb::Ports, PortsBit, nullptr, nullptr, TextId::UsagePortsArguments, nullptr,
     [](const CommandLine&, const char*) {}, "list the serial ports", PortsAbout},
    {"write", Verb::Write, WriteBit, "IMAGE", nullptr, std::nullopt, TakeImage,
     [](const CommandLine& cmd, const char* name) {
         // A missing image is reported before a clash between --unit-id and the ports, as the
         // first throw ends the check.
         RequireImage(cmd, name);
         // An id is one unit's: never two at once.
         if (!cmd.unitId.empty() && (cmd.anyPort || cmd.ports.size() > 1))
             throw UsageError(TextId::UsageUnitIdOnePort);
     },
     "upload IMAGE to the receiver(s)",
     [] {
         return std::string(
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
             "A unit passes when its receiver reported the end of its flash write.\n"
             "Exit status (write, read, station; with several ports or bays the first that\n"
             "applies of 6, 2, 3, 4, 1, 5): 0 every unit passed (a station also when Ctrl-C\n"
             "came between units), 1 a unit failed on the line, 2 a usage error, 3 the image\n"
             "was refused by its check (or its pinned SHA-256), 4 a port could not be opened,\n"
             "5 Ctrl-C cut a unit short, 6 the journal could not be written.\n");
     }},
    {"read", Verb::Read, ReadBit, "IMAGE", nullptr, std::nullopt, TakeImage,
     [](const CommandLine& cmd, const char* name) {
         RequireImage(cmd, name);
         // Needs a test of its own, because "any" leaves cmd.ports empty and the count below would
         // let it through.
         if (cmd.anyPort) throw UsageError(TextId::UsageAnyWriteOnly);
         if (cmd.ports.size() > 1) throw UsageError(TextId::UsageReadOnePort);
     },
     "capture an image into IMAGE",
     [] {
         return std::string(
             "Captures an image from another sender, standing in for the receiver. The bytes\n"
             "go to IMAGE.part, which replaces IMAGE only once the whole stated image is in;\n"
             "otherwise IMAGE stays as it was and IMAGE.part keeps what came. Ctrl-C aborts.\n"
             "A unit passes when the whole image was captured.\n"
             "Exit status (write, read, station; with several ports or bays the first that\n"
             "applies of 6, 2, 3, 4, 1, 5): 0 every unit passed (a station also when Ctrl-C\n"
             "came between units), 1 a unit failed on the line, 2 a usage error, 3 the image\n"
             "was refused by its check (or its pinned SHA-256), 4 a port could not be opened,\n"
             "5 Ctrl-C cut a unit short, 6 the journal could not be written.\n");
     }},
    {"info", Verb::Info, InfoBit, "IMAGE", nullptr, std::nullopt, TakeImage, RequireImage,
     "check IMAGE's size against its header",
     [] {
         return std::string(
             "Prints IMAGE's size, the length its header states and whether they agree.\n"
             "Exit status: 0 they agree, 1 they do not or IMAGE cannot be read, 2 a usage "
             "error.\n");
     }},
    {"station", Verb::Station, StationBit, "IMAGE", "[options] FILE.toml", std::nullopt,
     [](CommandLine& cmd, const std::string& operand) {
         // The ending alone chooses the field, and the file is not opened here. As station takes
         // one operand, a line names either an image or a station file, never both.
         if (operand.empty()) throw UsageError(TextId::UsageEmptyImage);
         (IsStationFile(operand) ? cmd.stationFile : cmd.image) = operand;
     },
     [](const CommandLine& cmd, const char* name) {
         // Comes before the test for missing ports: "--port any" adds none to the list and would
         // otherwise be answered with the wrong message.
         if (cmd.anyPort) throw UsageError(TextId::UsageAnyStation);
         if (cmd.ports.empty() && cmd.stationFile.empty())
             throw UsageError(TextId::UsageStationNeedsPorts);
         // With a station file neither ports nor image need be on the line, because the file can
         // supply them.
         if (cmd.stationFile.empty()) RequireImage(cmd, name);
     },
     "flash receiver after receiver in each bay, one port a bay",
     [] {
         return std::string(
             "A flashing station: one bay a --port, in bay order (there is no default port).\n"
             "Each bay uploads IMAGE to the receiver switched on there, as write does, then\n"
             "waits for the next one, until Ctrl-C, or until N units have passed in every\n"
             "bay with --units N. IMAGE is checked once, before any bay starts; one that\n"
             "fails the check is never sent. FILE.toml (any name ending in .toml) describes\n"
             "the station instead: the image and its pinned SHA-256, the bays, the journal\n"
             "and the re-arm gap; options given here win over it. After a unit, a bay waits\n"
             "until its line has been quiet for the re-arm gap (default 2.5 s) before a \"C\"\n"
             "counts as the next unit: make it longer than the loader's pause between its\n"
             "\"C\"s, shorter than a receiver swap.\n"
             "With --unit-ids (or the file's unit_ids), each unit's own id is read from stdin,\n"
             "one a line, as a barcode scanner types it: a line that is a bay's label selects\n"
             "that bay for the next line; an id alone goes to the bay that has waited longest\n"
             "(the board marks it). ask: a unit that asks before its id comes is flashed\n"
             "without one; required: it is not answered until its id comes. An id that passed\n"
             "with the same image (in the journal) is flashed again only when scanned again.\n"
             "Exit status (write, read, station; with several ports or bays the first that\n"
             "applies of 6, 2, 3, 4, 1, 5): 0 every unit passed (a station also when Ctrl-C\n"
             "came between units), 1 a unit failed on the line, 2 a usage error, 3 the image\n"
             "was refused by its check (or its pinned SHA-256), 4 a port could not be opened,\n"
             "5 Ctrl-C cut a unit short, 6 the journal could not be written.\n");
     }},
    {"journal", Verb::Journal, JournalBit, "FILE...", nullptr, std::nullopt,
     [](CommandLine& cmd, const std::string& operand) {
         if (operand.empty()) throw UsageError(TextId::UsageEmptyFile);
         // Appended, not assigned, as this is the one command that takes several operands; they
         // keep the order given.
         cmd.files.push_back(operand);
     },
     [](const CommandLine& cmd, const char*) {
         if (cmd.files.empty()) throw UsageError(TextId::UsageJournalNeedsFile);
     },
     "the day's figures from journals (.csv, .jsonl)",
     [] {
         return std::string(
             "Reads journals (.csv or .jsonl, as --journal writes them; several, the two kinds\n"
             "mixed) and prints the day's figures in the chosen language: units, passed,\n"
             "failed and the yield; units an hour from the first start to the last end; and\n"
             "the units by bay, by result, by operator, and the units (unit_id) flashed more\n"
             "than once, with the start and result of the last time. Fields are read by their\n"
             "names; one a journal lacks (an older one has no unit_id or operator) is empty.\n"
             "--since TIME counts only the units that started at or after TIME: a local date\n"
             "and time (2026-12-18T08:00, seconds optional) or a date (2026-12-18, from its\n"
             "midnight), or a time with its offset as the journal writes it; compared as\n"
             "moments. --json prints the same figures as one JSON object.\n"
             "A line that is no record (the last record cut short, foreign text, a row with\n"
             "another number of fields than its header, a start that is no time) is named on\n"
             "stderr as FILE:LINE and skipped.\n"
             "Exit status: 0 every file was read (lines skipped or not), 1 a file could not be\n"
             "read or is not a journal (the figures of the others are printed all the same),\n"
             "2 a usage error.\n");
     },
     true},
};

// The bare word "help" is left out on purpose of the parser: it counts only as the first argument,
// so a file called help can still be an operand.
bool IsHelp(const std::string& a) { return a == "-h" || a == "--help"; }

bool Takes(const Option& o, const Command& c) { return (o.commands & c.bit) != 0; }

// How an option is written in a synopsis, for command `c`.
std::string InSynopsis(const Option& o, const Command& c) {
    std::string s = o.name;
    if (o.value) s += std::string(" ") + o.value;
    // Brackets go on before the dots, so the dots stand outside them. For --port this gives
    // "[--port NAME]..." for write, "[--port NAME]" for read and "--port NAME..." for station.
    if (!(o.required & c.bit)) s = "[" + s + "]";
    if (o.many & c.bit) s += "...";
    return s;
}

// "write [--port NAME]... [--force] IMAGE"
std::string Synopsis(const Command& c) {
    std::string s = c.name;
    for (const Option& o : Options)
        if (Takes(o, c) && o.inSynopsis) s += " " + InSynopsis(o, c);
    if (c.operand) s += std::string(" ") + c.operand;
    return s;
}

// "--port NAME", "--verbose, -v"
std::string Heading(const Option& o) {
    std::string s = o.name;
    if (o.alias) s += std::string(", ") + o.alias;
    if (o.value) s += std::string(" ") + o.value;
    return s;
}

// The options of command `c`, one a line, their help lines in a column.
std::string OptionList(const Command& c) {
    // Two passes over the same rows: the first finds the widest heading, the second pads to it.
    // Both must use the same condition, or width - heading.size() could go below zero and wrap to
    // a huge count. A command without options gives an empty text.
    std::size_t width = 0;
    for (const Option& o : Options)
        if (Takes(o, c)) width = std::max(width, Heading(o).size());
    std::string out;
    for (const Option& o : Options)
        if (Takes(o, c)) {
            const std::string heading = Heading(o);
            out += "  " + heading + std::string(width - heading.size() + 2, ' ') + o.help + "\n";
        }
    return out;
}

// "write, read and station"
std::string CommandNames(unsigned commands) {
    std::vector<std::string> names;
    for (const Command& c : Commands)
        if (commands & c.bit) names.push_back(c.name);
    std::string out;
    // The separator depends on the place: none before the first name, " and " before the last, ",
    // " before those between. Two names give "write and read", one gives just itself.
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

// `text` in lines of at most 80 columns, broken at spaces, the lines after the first indented.
std::string Wrapped(const std::string& text) {
    constexpr std::size_t Width = 80;
    const std::string indent = "  ";
    std::string out;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the space that would join the word on. A line of 74 with a word of 5 makes 80
        // and stays; with a word of 6 it makes 81 and breaks. A word too long for any line is not
        // cut but runs over.
        if (!line.empty() && line.size() + 1 + word.size() > Width) {
            out += line + "\n";
            line = indent + word;
        } else {
            line += (line.empty() ? "" : " ") + word;
        }
        start = end + 1;
    }
    // The loop writes a line out only when the next word does not fit, so the last one is still
    // waiting here.
    return out + line + "\n";
}

// The options shown in no synopsis, each with the commands that take it.
std::string SharedOptionsHelp() {
    std::string out;
    for (const Option& o : Options)
        if (!o.inSynopsis)
            out += Wrapped(Heading(o) + " (" + CommandNames(o.commands) + "): " + o.help);
    return out;
}

// Written by hand because --lang has no row in Options, so neither the synopses nor
// SharedOptionsHelp can mention it.
std::string LanguageHelp() {
    return "--lang CODE (" + KnownLanguages() +
           ") goes with any command and chooses the language of the\n"
           "messages; by default LC_ALL, LC_MESSAGES or LANG chooses it (Russian when none\n"
           "is set, and for C and POSIX).\n";
}

// The name must match exactly, with no abbreviations. The pointer leads into the constant table
// and stays valid as long as the program runs; null means there is no such command.
const Command* CommandNamed(const std::string& name) {
    for (const Command& c : Commands)
        if (name == c.name) return &c;
    return nullptr;
}

// The row `a` names among the options of `c`, and its value when it is given as "NAME=VALUE";
// null when `c` takes no such option.
const Option* OptionNamed(const Command& c, const std::string& a,
                          std::optional<std::string>& given) {
    for (const Option& o : Options) {
        // Rows of other commands are passed over before names are compared. That is how "--json"
        // after journal reaches its own row, although another row of that name stands earlier.
        if (!Takes(o, c)) continue;
        if (a == o.name || (o.alias && a == o.alias)) return &o;
        const std::string prefix = std::string(o.name) + "=";
        // The "=" belongs to the prefix, so "--unit-ids=ask" is not taken for --unit-id. A switch
        // has no value and never matches here, so "--force=1" is an unknown option; an alias has
        // no "=" form either.
        if (o.value && a.rfind(prefix, 0) == 0) {
            given = a.substr(prefix.size());
            return &o;
        }
    }
    return nullptr;
}

// Only for options that take a value: o.value goes into the message and must not be null. Both
// calls in the parser test that first.
Message MissingValue(const Option& o) {
    if (o.noValue) return *o.noValue;
    return {TextId::UsageOptionNeedsValue, {o.name, o.value}};
}

}  // namespace

const char* UsageText() {
    // Built on the first call and then kept, so the pointer returned stays valid for later
    // callers.
    static const std::string text = [] {
        std::string s;
        for (const Command& c : Commands) {
            // The seven spaces are as wide as "usage: ", which only the first command gets, so all
            // the synopses line up.
            s += std::string(s.empty() ? "usage: " : "       ") + "ctflash-cli " + Synopsis(c) +
                 "\n";
            if (c.otherForm)
                s += std::string("       ctflash-cli ") + c.name + " " + c.otherForm + "\n";
            s += std::string("         ") + c.summary + "\n";
        }
        s += "       ctflash-cli --version | --help | COMMAND --help\n";
        return s + SharedOptionsHelp() + PortNameHelp() + LanguageHelp();
    }();
    return text.c_str();
}

std::string HelpText(const std::string& command) {
    const Command* c = CommandNamed(command);
    // An unknown or empty name gets the full usage text instead of an error, so callers need not
    // check the name first.
    if (!c) return UsageText();
    std::string s = "usage: ctflash-cli " + Synopsis(*c) + "\n";
    if (c->otherForm) s += std::string("       ctflash-cli ") + c->name + " " + c->otherForm + "\n";
    return s + OptionList(*c) + c->about();
}

// Returns the code, or an empty string when --lang is not given. The arguments left in args keep
// their order and are what ParseCommandLine expects.
std::string TakeLanguageOption(std::vector<std::string>& args) {
    std::string code;
    std::vector<std::string> rest;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--" nothing is taken any more, so a file named "--lang" can still be an operand.
        // The "--" itself is passed on, because the parser needs it too.
        if (optionsEnded || (a != "--lang" && a.rfind("--lang=", 0) != 0)) {
            optionsEnded = optionsEnded || a == "--";
            rest.push_back(a);
            continue;
        }
        if (a == "--lang") {
            if (i + 1 >= args.size())
                throw UsageError({TextId::UsageLangNeedsCode, {KnownLanguages()}});
            // The step forward keeps the code from being read again as an ordinary argument. Given
            // twice, the option's last code counts, but each one is checked.
            code = args[++i];
        } else {
            // 7 is the length of "--lang=", so "--lang=en" leaves "en".
            code = a.substr(7);
        }
        if (code.empty()) throw UsageError({TextId::UsageLangNeedsCode, {KnownLanguages()}});
        if (!LanguageNamed(code))
            throw UsageError({TextId::UsageUnknownLanguage, {code, KnownLanguages()}});
    }
    // Done only after every argument has passed: when an error is thrown, the caller's list is
    // still as it was.
    args = std::move(rest);
    return code;
}

// Expects the arguments without the program's name and with --lang already removed. The result is
// built in a local, so an error never leaves a caller with a half-filled CommandLine.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError(TextId::UsageNoCommand);
    CommandLine cmd;
    const std::string& verb = args[0];
    if (IsHelp(verb) || verb == "help") {
        if (args.size() > 2) throw UsageError({TextId::UsageHelpTakesOne, {verb}});
        cmd.verb = Verb::Help;
        // Not checked here: HelpText answers a name it does not know with the usage text.
        if (args.size() == 2) cmd.helpFor = args[1];
        return cmd;
    }
    if (verb == "--version") {
        if (args.size() > 1) throw UsageError(TextId::UsageVersionNoArguments);
        cmd.verb = Verb::Version;
        return cmd;
    }
    // `COMMAND --help` asks for that command's help, whatever else is given.
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        // Looked for before the command's name or any option is judged, so "write --port --help"
        // shows help instead of taking "--help" as a port. The search ends at "--", so "read --
        // --help" names an image.
        if (IsHelp(args[i])) {
            cmd.verb = Verb::Help;
            cmd.helpFor = verb;
            return cmd;
        }
    }
    const Command* command = CommandNamed(verb);
    if (!command) throw UsageError({TextId::UsageUnknownCommand, {verb}});
    cmd.verb = command->verb;
    // Only makes the error; the callers throw it. A command with a strayText gives the same answer
    // for every stray argument, the others name the argument and the command.
    const auto stray = [&](const std::string& a) {
        if (command->strayText) return UsageError(*command->strayText);
        return UsageError({TextId::UsageUnknownOption, {a, verb}});
    };

    bool haveOperand = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsEnded && a == "--") {
            // Without operands there is nothing for "--" to introduce, so it is refused like any
            // other stray argument.
            if (!command->operand) throw stray(a);
            optionsEnded = true;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            // Only arguments of two or more characters come here, so a lone "-" counts as an
            // operand, and so does an empty argument, which takeOperand then refuses.
            std::optional<std::string> value;
            const Option* o = OptionNamed(*command, a, value);
            if (!o) throw stray(a);
            if (o->value && !value) {
                if (i + 1 >= args.size()) throw UsageError(MissingValue(*o));
                // The next argument is the value whatever it looks like, even with a leading "-";
                // stepping i past it keeps the loop from reading it again.
                value = args[++i];
            }
            // Catches both "--port=" and an empty argument after "--port". After this a setter
            // sees an empty value only for a switch.
            if (o->value && value->empty()) throw UsageError(MissingValue(*o));
            // Passes the row's name, not the argument as typed, so messages name the long form
            // even when the alias or "NAME=VALUE" was used.
            o->set(cmd, o->name, value.value_or(std::string()));
        } else {
            if (!command->operand) throw stray(a);
            // Must come before takeOperand, which for most commands assigns and would silently
            // replace the first operand.
            if (haveOperand && !command->manyOperands) throw UsageError(TextId::UsageTwoImages);
            command->takeOperand(cmd, a);
            haveOperand = true;
        }
    }
    // Last, since options may come in any order: "--unit-id" may be read before the second
    // "--port" that rules it out.
    command->check(cmd, command->name);
    return cmd;
}

}  // namespace ctflash
