/*
 * Turns TOML text into a checked StationFile and writes one back. ReadStationFile loads the
 * content and hands it to a Reader, which parses it, walks the top-level keys in written order and
 * passes values to methods that check type and range. The first fault found throws
 * StationFileError, so a caller gets a complete station or none. WriteStationFile builds the table
 * from the fields as given and checks none of them, so a bad value is refused only at the next
 * read. A new key has to be added to Read, TopKeys and WriteStationFile alike.
 */
#include "run/StationFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <string_view>

#include <toml++/toml.h>

#include "comm/PortListing.h"
#include "run/UnitIdentity.h"
#include "run/UnitIds.h"
#include "text/Language.h"

namespace ctflash::run {

namespace {

namespace fs = std::filesystem;

constexpr double MaxRearmGapSeconds = 600.0;
// Shown to the user when a key is unknown; nothing ties it to the names compared in Read, so the
// two must be changed together. BayKeys stands in the same relation to Bays.
constexpr const char* TopKeys = "image, sha256, journal, rearm_gap, units, lang, locked, name, operator, unit_ids, unit_id_pattern, bay";
constexpr const char* BayKeys = "label, port";

// The classic locale keeps the decimal point a point: 2.5 gives "2.5" even where the global locale
// writes a comma, so the message shows the number as TOML spells it.
std::string Number(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// Plain ASCII ranges, so the answer does not depend on the locale and a byte above 127 is simply
// not a digit.
bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Changes A to Z only; other bytes, those of UTF-8 text included, pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A table's keys in the order they are written (toml++ keeps them sorted by name), so that
// the first fault in the file is the one reported.
std::vector<std::pair<const toml::key*, const toml::node*>> InFileOrder(const toml::table& table) {
    // The entries point into `table`, which must outlive them and stay unmodified while they are
    // used.
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.first->source().begin;
        const auto& pb = b.first->source().begin;
        // The column decides between keys on one line, as in an inline table { port = "a", label =
        // "b" }, where port comes first.
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

class Reader {
  public:
    explicit Reader(const std::string& path) : path_(path) {}

    // Fields are filled as their keys are met; an optional key that is absent leaves its field
    // empty, which is how later code tells "not given" from a value.
    StationFile Read(const std::string& content) {
        toml::table root;
        try {
            // The path is passed only as the source's name; the text parsed is `content`.
            root = toml::parse(content, path_);
        } catch (const toml::parse_error& e) {
            const auto& at = e.source().begin;
            throw StationFileError({TextId::StationSyntax,
                                    {path_, std::to_string(at.line), std::to_string(at.column),
                                     std::string(e.description())}});
        }
        StationFile station;
        station.path = path_;
        bool hasImage = false;
        for (const auto& [key, node] : InFileOrder(root)) {
            const std::string name(key->str());
            if (name == "image") {
                // Text refuses an empty name before Resolve sees it; joined to the folder, an
                // empty name would yield the folder itself.
                station.image = Resolve(Text(*node, name));
                hasImage = true;
            } else if (name == "sha256") {
                station.sha256 = Sha256Of(*node);
            } else if (name == "journal") {
                station.journal = Resolve(Text(*node, name));
            } else if (name == "rearm_gap") {
                station.rearmGap = RearmGap(*node);
            } else if (name == "units") {
                station.units = Units(*node);
            } else if (name == "lang") {
                station.lang = Lang(*node);
            } else if (name == "locked") {
                const auto* flag = node->as_boolean();
                // as_boolean gives null for any other type, so locked = 1 or locked = "true" is
                // refused rather than converted.
                if (!flag) Fail(TextId::StationNeedsTrueOrFalse, node->source(), {name});
                station.locked = flag->get();
            } else if (name == "name") {
                station.name = Identity(*node, name, OperatorProblem);
            } else if (name == "operator") {
                station.operatorName = Identity(*node, name, OperatorProblem);
            } else if (name == "unit_ids") {
                station.unitIds = Text(*node, name);
                // The mode is looked up only to check the word; the station keeps the text as
                // written.
                if (!UnitIdModeNamed(*station.unitIds))
                    Fail(TextId::StationBadValue, node->source(),
                         {name, Message(TextId::UsageBadValue,
                                        {name, *station.unitIds, TextId::UnitIdModeWords})});
            } else if (name == "unit_id_pattern") {
                station.unitIdPattern = Text(*node, name);
                Message why;
                // The pattern is built here only to prove that it can be, and `why` carries the
                // reason when it cannot; the station keeps the text.
                if (!UnitIdPatternOf(*station.unitIdPattern, why))
                    Fail(TextId::StationBadValue, node->source(), {name, why});
            } else if (name == "bay") {
                Bays(*node, station.bays);
            } else {
                Fail(TextId::StationUnknownKey, key->source(), {name, TopKeys});
            }
        }
        // Checked after the loop because keys come in any order. A fault in a key that is present
        // is therefore reported before a missing image, and there is no line to name.
        if (!hasImage) throw StationFileError({TextId::StationNoImage, {path_}});
        return station;
    }

  private:
    [[noreturn]] void Fail(TextId id, const toml::source_region& at,
                           std::initializer_list<Message> more) const {
        // The path and the line always come first and `more` follows, so a text used with Fail
        // must take its arguments in that order: an unknown key gives path, line, key, known keys.
        // Since Fail never returns, callers may use a checked pointer right after it.
        Message message(id, {path_, std::to_string(at.begin.line)});
        message.args.insert(message.args.end(), more.begin(), more.end());
        throw StationFileError(std::move(message));
    }

    // Numbers and booleans are not turned into text: name = 5 is refused, name = "5" is taken.
    std::string Text(const toml::node& node, const std::string& key) const {
        const toml::value<std::string>* text = node.as_string();
        if (!text) Fail(TextId::StationNeedsText, node.source(), {key});
        if (text->get().empty()) Fail(TextId::StationEmptyText, node.source(), {key});
        return text->get();
    }

    // A file named in the station file: an absolute name as it is, a relative one below the
    // folder that holds the station file (wherever the program was started from).
    std::string Resolve(const std::string& name) const {
        const fs::path written(name);
        if (written.is_absolute()) return name;
        // With the station file /srv/line/a.toml, "../img/r.upd" becomes /srv/img/r.upd. The ".."
        // is removed by text alone, without looking at the disk or following links. A station file
        // named without a folder gives a name relative to the current one.
        return (fs::path(path_).parent_path() / written).lexically_normal().string();
    }

    // A name kept in each record: printable text of at most 64 characters.
    std::string Identity(const toml::node& node, const std::string& key,
                         Message (*problem)(const std::string&)) const {
        // Text has already refused an empty value, so `problem` judges only non-empty ones; an
        // empty message from it means the text is accepted.
        std::string text = Text(node, key);
        const Message why = problem(text);
        if (!why.empty()) Fail(TextId::StationBadValue, node.source(), {key, why});
        return text;
    }

    std::string Sha256Of(const toml::node& node) const {
        std::string hex = Text(node, "sha256");
        // The length is counted in bytes, and the digits are accepted in either case, then lowered
        // so that equal digests are equal strings.
        if (hex.size() != 64 || !std::all_of(hex.begin(), hex.end(), IsHexDigit))
            Fail(TextId::StationBadSha256, node.source(), {hex});
        std::transform(hex.begin(), hex.end(), hex.begin(), Lower);
        return hex;
    }

    std::chrono::milliseconds RearmGap(const toml::node& node) const {
        double seconds = 0;
        std::string written;
        // TOML keeps 2 and 2.0 as different types, and both are accepted. `written` holds the
        // value for the message.
        if (const auto* whole = node.as_integer()) {
            seconds = static_cast<double>(whole->get());
            written = std::to_string(whole->get());
        } else if (const auto* real = node.as_floating_point()) {
            seconds = real->get();
            written = Number(seconds);
        } else {
            Fail(TextId::StationNeedsNumber, node.source(), {"rearm_gap"});
        }
        // Also NaN; a gap too short to be a whole millisecond is no gap.
        const bool inRange = seconds > 0 && seconds <= MaxRearmGapSeconds;
        // 2.5 gives 2500 ms; 0.0004 rounds to 0 and is refused below. The range is tested first
        // because llround has no defined result for NaN or a value too large for it.
        const long long ms = inRange ? std::llround(seconds * 1000.0) : 0;
        if (ms < 1) Fail(TextId::StationBadRearmGap, node.source(), {written});
        return std::chrono::milliseconds(ms);
    }

    unsigned Units(const toml::node& node) const {
        const auto* whole = node.as_integer();
        if (!whole) Fail(TextId::StationNeedsWholeNumber, node.source(), {"units"});
        const std::int64_t units = whole->get();
        // The test for values below 1 comes first, so the cast to unsigned never sees a negative
        // number; the upper bound keeps the final narrowing exact.
        if (units < 1 || static_cast<std::uint64_t>(units) > UINT_MAX)
            Fail(TextId::StationBadUnits, node.source(),
                 {std::to_string(units), std::to_string(UINT_MAX)});
        return static_cast<unsigned>(units);
    }

    std::string Lang(const toml::node& node) const {
        const std::string code = Text(node, "lang");
        const std::optional<std::string> known = LanguageNamed(code);
        if (!known) Fail(TextId::StationBadLang, node.source(), {code, KnownLanguages()});
        // Returns the code LanguageNamed gives back, which need not be spelled as in the file.
        return *known;
    }

    void Bays(const toml::node& node, std::vector<StationBay>& bays) const {
        const toml::array* list = node.as_array();
        if (!list) Fail(TextId::StationNeedsBays, node.source(), {});
        for (const toml::node& item : *list) {
            const toml::table* table = item.as_table();
            if (!table) Fail(TextId::StationNeedsBays, item.source(), {});
            // Counted from 1 for the messages. Each accepted bay is appended, so the size plus one
            // is the position of this one.
            const std::string number = std::to_string(bays.size() + 1);
            std::optional<std::string> label, port;
            for (const auto& [key, value] : InFileOrder(*table)) {
                const std::string name(key->str());
                if (name == "label")
                    label = Text(*value, name);
                else if (name == "port")
                    port = Text(*value, name);
                else
                    Fail(TextId::StationUnknownKey, key->source(), {name, BayKeys});
            }
            if (!port) Fail(TextId::StationBayNoPort, table->source(), {number});
            // Done after the loop because the label may be written before the port it defaults to.
            StationBay bay{label ? *label : ShortPortName(*port), *port};
            // One device, however it is named: ttyUSB0 is /dev/ttyUSB0.
            for (std::size_t i = 0; i < bays.size(); ++i) {
                // Each bay is compared with those before it, so a clash names the later bay first:
                // a third bay on the first one's port reports 3 and 1.
                if (ShortPortName(bays[i].port) == ShortPortName(bay.port))
                    Fail(TextId::StationSamePort, table->source(),
                         {number, std::to_string(i + 1), bay.port});
                // Default labels take part too, so a written label can clash with another bay's
                // short port name.
                if (bays[i].label == bay.label)
                    Fail(TextId::StationSameLabel, table->source(),
                         {number, std::to_string(i + 1), bay.label});
            }
            bays.push_back(std::move(bay));
        }
    }

    // A reference, not a copy: the string given to the constructor must outlive the Reader.
    const std::string& path_;
};

}  // namespace

StationFile ReadStationFile(const std::string& path) {
    std::error_code ec;
    // On Linux a folder can be opened like a file and fails only when read, so it is caught here
    // with its own reason. An error in the check itself is ignored, and opening the file then
    // reports it.
    if (fs::is_directory(path, ec))
        throw StationFileError({TextId::StationCannotRead, {path, TextId::ErrIsFolder}});
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        throw StationFileError({TextId::StationCannotRead, {path, SystemReason(errno)}});
    errno = 0;
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw StationFileError({TextId::StationCannotRead, {path, SystemReason(errno)}});
    return Reader(path).Read(content);
}

// The text is generated anew from the fields, so comments and layout in an existing file are not
// kept.
void WriteStationFile(const std::string& path, const StationFile& station) {
    toml::table root;
    root.insert("image", station.image);
    if (station.sha256) root.insert("sha256", *station.sha256);
    if (station.journal) root.insert("journal", *station.journal);
    // 2500 ms is written as 2.5, which RearmGap rounds back to 2500.
    if (station.rearmGap)
        root.insert("rearm_gap", static_cast<double>(station.rearmGap->count()) / 1000.0);
    if (station.units) root.insert("units", static_cast<std::int64_t>(*station.units));
    if (station.lang) root.insert("lang", *station.lang);
    // Left out when false, since a missing key reads back as false.
    if (station.locked) root.insert("locked", true);
    if (station.name) root.insert("name", *station.name);
    if (station.operatorName) root.insert("operator", *station.operatorName);
    if (station.unitIds) root.insert("unit_ids", *station.unitIds);
    if (station.unitIdPattern) root.insert("unit_id_pattern", *station.unitIdPattern);
    toml::array bays;
    for (const StationBay& bay : station.bays) bays.push_back(toml::table{{"label", bay.label}, {"port", bay.port}});
    if (!bays.empty()) root.insert("bay", std::move(bays));
    std::ostringstream text;
    text << root << '\n';

    // Beside the file, then over it: a save cut short leaves the old file whole.
    const std::string temporary = path + ".saving";
    {
        // The inner block closes the stream before the rename; Windows would refuse to rename a
        // file still open for writing.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open())
            throw StationFileError({TextId::StationCannotWrite, {path, SystemReason(errno)}});
        out << text.str();
        // Pushes the buffered text out now, so that a full disk shows in the stream's state while
        // the old file is still untouched.
        out.flush();
        if (!out)
            throw StationFileError({TextId::StationCannotWrite, {path, SystemReason(errno)}});
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        // Windows' rename does not replace a file that exists.
        fs::remove(path, ec);
        fs::rename(temporary, path, ec);
    }
    if (ec) {
        fs::remove(temporary);
        throw StationFileError({TextId::StationCannotWrite, {path, SystemReason(ec)}});
    }
}

bool IsStationFile(const std::string& path) {
    static constexpr std::string_view ext = ".toml";
    // The name must have something before the extension: ".toml" alone is not a station file,
    // while "a.TOML" is.
    if (path.size() <= ext.size()) return false;
    const std::string_view tail = std::string_view(path).substr(path.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(),
                      [](char a, char b) { return Lower(a) == b; });
}

Message PinnedHashMismatch(const std::string& image, const std::string& pinned,
                           const std::string& actual) {
    return Message(TextId::StationHashMismatch, {image, pinned, actual});
}

}  // namespace ctflash::run
