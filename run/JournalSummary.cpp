/*
 * Reads journals of both formats and gathers their records into counts, which Figures sorts and
 * hands out. Read chooses the format and passes the open file to ReadCsv or ReadJsonLines; both
 * take it in pieces and give each record's fields to Count, which checks the record and adds it.
 * The counts live in the members across calls of Read, so several files add up, and a file read
 * twice counts twice. KeepPassedWith affects only records read after it, so it must come before
 * Read. Nothing here takes a lock: one object serves one thread at a time.
 */
#include "run/JournalSummary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "comm/PortListing.h"
#include "protocol/FailureText.h"
#include "run/Csv.h"
#include "run/JournalFormat.h"
#include "run/LocalTime.h"
#include "run/UnitFields.h"
#include "run/UnitRecord.h"

namespace ctflash::run {

namespace {

constexpr std::size_t PieceSize = 1 << 16;

// Names in the order a person expects, as the port lists have them: "bay2" before "bay10".
bool NameBefore(const std::string& a, const std::string& b) { return PortNameLess(a, b); }

// The place of a result word in the results' own order; words of no result of this build
// (a newer ctflash's) after them.
int ResultRank(const std::string& word) {
    // The loop stops at PortNotOpened, so a result placed after it in the enum would rank with the
    // unknown words until this bound is moved.
    for (int r = 0; r <= static_cast<int>(UnitResult::PortNotOpened); ++r)
        if (word == ResultWord(static_cast<UnitResult>(r))) return r;
    return static_cast<int>(UnitResult::PortNotOpened) + 1;
}

// The maps are in byte order, which puts "bay10" before "bay2", so their entries are copied out
// and sorted again. With emptyLast, the entry without a name goes behind all the others.
std::vector<NamedCounts> Sorted(const std::map<std::string, UnitCounts, std::less<>>& counts,
                                bool emptyLast) {
    std::vector<NamedCounts> out;
    out.reserve(counts.size());
    for (const auto& [name, c] : counts) out.push_back({name, c});
    std::sort(out.begin(), out.end(), [emptyLast](const NamedCounts& a, const NamedCounts& b) {
        if (emptyLast && a.name.empty() != b.name.empty()) return b.name.empty();
        return NameBefore(a.name, b.name);
    });
    return out;
}

// Finds by the view itself, which the maps' std::less<> allows, so a string is built only for a
// name not met before. The reference stays good when further names are added, as a std::map does
// not move its entries.
template <typename Map>
typename Map::mapped_type& Entry(Map& map, std::string_view name) {
    auto it = map.find(name);
    if (it == map.end()) it = map.emplace(std::string(name), typename Map::mapped_type{}).first;
    return it->second;
}

// A JSON line's keys at its top level that count, read without building the object: one
// value a key kept, as text (a number as its digits, null as empty); nested values skipped.
// The number of those keys (JournalSummary's fields).
constexpr std::size_t KeptKeys = 7;

// depth_ is 0 outside the record and 1 directly inside its object; slot_ is the place of the last
// key when it is a kept one, else -1. In {"bay":"left","x":{"bay":"b"}} the second bay is met at
// depth 2, so only "left" is stored. A handler that returns false stops the parser.
class RecordSax {
  public:
    using json = nlohmann::json;

    // Writes straight into the caller's array, which must outlive this object. A key that the line
    // lacks leaves its value untouched, so the caller clears the array first.
    RecordSax(const std::array<const char*, KeptKeys>& names, std::array<std::string, KeptKeys>& values)
        : values_(values) {
        for (std::size_t i = 0; i < KeptKeys; ++i) names_[i] = names[i];
    }

    bool notObject = false;  // the line is JSON, but not an object

    bool null() { return Scalar(std::string_view()); }
    bool boolean(bool v) { return Scalar(v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) { return Scalar(std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return Scalar(std::to_string(v)); }
    // Keeps the number as the line spells it, not the parsed double, so no digits change.
    bool number_float(json::number_float_t, const json::string_t& text) { return Scalar(text); }
    bool string(json::string_t& v) { return Scalar(v); }
    bool binary(json::binary_t&) { return Scalar(std::string_view()); }
    bool start_object(std::size_t) { return Open(true); }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_array() { return Close(); }
    bool key(json::string_t& k) {
        slot_ = -1;
        if (depth_ == 1)
            for (std::size_t i = 0; i < names_.size(); ++i)
                if (std::string_view(k) == names_[i]) slot_ = static_cast<int>(i);
        return true;
    }
    // Ends the parse with false instead of an exception; the caller then tells bad JSON from a
    // non-object by notObject.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

  private:
    bool Scalar(std::string_view v) {
        if (depth_ == 0) {
            notObject = true;
            return false;
        }
        // A key that comes twice keeps its last value.
        if (depth_ == 1 && slot_ >= 0) values_[static_cast<std::size_t>(slot_)].assign(v);
        slot_ = -1;
        return true;
    }
    // Only an object opens a record.
    bool Open(bool object) {
        if (depth_ == 0 && !object) {
            notObject = true;
            return false;
        }
        slot_ = -1;
        ++depth_;
        return true;
    }
    bool Close() {
        --depth_;
        return true;
    }

    // Their lengths known: every key of every line is held against each.
    std::array<std::string_view, KeptKeys> names_;
    std::array<std::string, KeptKeys>& values_;
    int depth_ = 0;
    int slot_ = -1;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// Leaves before the division when there are no units; 47 passed of 50 gives 94.
std::optional<double> UnitCounts::yieldPercent() const {
    if (units == 0) return std::nullopt;
    return 100.0 * static_cast<double>(passed) / static_cast<double>(units);
}

JournalSummary::JournalSummary(std::optional<Moment> since) : since_(since) {}

const std::array<const char*, JournalSummary::FieldCount>& JournalSummary::FieldNames() {
    // The order must be that of enum Field, whose values index this array; the assert below checks
    // only the number of names.
    static const std::array<const char*, FieldCount> names{
        "start", "end", "bay", "result", "unit_id", "operator", "image_sha256"};
    static_assert(FieldCount == KeptKeys);
    return names;
}

// Problems found before reading go through fail, which counts the file and reports it in one step.
bool JournalSummary::Read(const std::string& path, const Report& report) {
    const auto fail = [&](Message why) {
        ++filesNotRead_;
        report({path, 0, std::move(why)});
        return false;
    };
    const std::optional<JournalFormat> format = JournalFormatOf(path);
    if (!format) return fail({TextId::JournalUnknownKind, {path}});
    std::error_code ec;
    // On Linux fopen opens a folder for reading and only the read fails, so a folder is told apart
    // first. An error in this check counts as no folder, and fopen then gives the reason.
    if (std::filesystem::is_directory(path, ec))
        return fail({TextId::JournalCannotRead, {path, TextId::ErrIsFolder}});
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail({TextId::JournalCannotRead, {path, SystemReason(errno)}});
    const bool whole = *format == JournalFormat::Csv ? ReadCsv(file.get(), path, report)
                                                     : ReadJsonLines(file.get(), path, report);
    // The reader has already reported why it stopped, so only the count is left to do here.
    if (!whole) ++filesNotRead_;
    return whole;
}

// Each record passes the same gates in turn: cut, quotes out of place, header, number of fields,
// and last Count. A record stopped at one is reported and the loop goes on; only a read error or
// an unusable first row ends the file early.
bool JournalSummary::ReadCsv(std::FILE* file, const std::string& path, const Report& report) {
    const auto skip = [&](std::uint64_t line, Message why) {
        ++linesSkipped_;
        report({path, line, std::move(why)});
    };
    std::vector<char> piece(PieceSize);
    CsvReader reader;
    CsvReader::Record r;
    std::array<int, FieldCount> column{};  // each field's place in the header, or -1
    // 0 until a header is accepted, which is also how the first row is known.
    std::size_t headerSize = 0;
    // A journal begun by an older ctflash keeps its shorter header; a newer one appends its
    // fields after the old ones, so a longer row reads by the whole list of fields.
    bool headerIsOlderList = false;
    // Each field's place in this build's own list, or -1, used for the longer rows under an older
    // header.
    std::array<int, FieldCount> columnInList{};
    const std::vector<UnitField>& list = UnitFields();
    for (std::size_t f = 0; f < FieldCount; ++f) {
        columnInList[f] = -1;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (std::string_view(list[i].name) == FieldNames()[f]) columnInList[f] = static_cast<int>(i);
    }
    Fields fields;
    for (bool more = true; more;) {
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), file);
        if (got == 0) {
            if (std::ferror(file)) {
                report({path, 0, {TextId::JournalCannotRead, {path, SystemReason(errno)}}});
                return false;
            }
            // The rest of the loop body still runs once after this, with no new bytes, so that
            // Next can give out what was held back until the end.
            reader.Finish();
            more = false;
        }
        reader.Feed(piece.data(), got);
        while (reader.Next(r)) {
            if (r.cut) {
                skip(r.line, TextId::JournalRecordCut);
                continue;
            }
            if (!r.wellFormed) {
                skip(r.line, TextId::JournalQuoteOutOfPlace);
                continue;
            }
            // The first row is the header; another one later (journals joined end to end)
            // counts again from there.
            std::string_view first = r[0];
            // A UTF-8 byte order mark at the file's start would otherwise be part of the first
            // name, and "start" would not match.
            if (headerSize == 0 && first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
            if (headerSize == 0 || first == FieldNames()[Start]) {
                // Filled apart from column, so a later row that turns out to be no header leaves
                // the columns in use as they were.
                std::array<int, FieldCount> found;
                found.fill(-1);
                for (std::size_t i = 0; i < r.size; ++i)
                    for (std::size_t f = 0; f < FieldCount; ++f)
                        if ((i == 0 ? first : r[i]) == FieldNames()[f])
                            found[f] = static_cast<int>(i);
                for (const Field needed : {Start, End, Result}) {
                    if (found[needed] >= 0) continue;
                    if (headerSize != 0) break;  // a record that begins with "start"
                    report({path, 0, {TextId::JournalNotAJournal, {path, FieldNames()[needed]}}});
                    return false;
                }
                if (found[Start] >= 0 && found[End] >= 0 && found[Result] >= 0) {
                    column = found;
                    headerSize = r.size;
                    // True only when the header is shorter than this build's list and names the
                    // same fields in the same places from the first on. A header with a field
                    // missing in the middle fails this, since the names after it are shifted.
                    headerIsOlderList = r.size < list.size();
                    for (std::size_t i = 0; i < r.size && headerIsOlderList; ++i)
                        headerIsOlderList = (i == 0 ? first : r[i]) == list[i].name;
                    continue;
                }
            }
            // With an older header of 15 fields and a list of 17, rows of 16 or 17 fields are read
            // by the list; rows of 14 or 18 are skipped.
            const bool newerRow =
                headerIsOlderList && r.size > headerSize && r.size <= list.size();
            if (r.size != headerSize && !newerRow) {
                skip(r.line, {TextId::JournalFieldCount,
                              {std::to_string(r.size), std::to_string(headerSize)}});
                continue;
            }
            const std::array<int, FieldCount>& at = newerRow ? columnInList : column;
            // A field that the header does not name, or that lies past the end of a row of 16 in
            // the example above, reads as empty.
            for (std::size_t f = 0; f < FieldCount; ++f)
                fields[f] = at[f] >= 0 && static_cast<std::size_t>(at[f]) < r.size
                                ? r[static_cast<std::size_t>(at[f])]
                                : std::string_view();
            if (std::optional<Message> why = Count(fields)) skip(r.line, std::move(*why));
        }
    }
    return true;
}

// Splits the file at line feeds. A line that lies whole in one piece is parsed where it stands;
// one that runs across pieces is first put together in carried.
bool JournalSummary::ReadJsonLines(std::FILE* file, const std::string& path,
                                   const Report& report) {
    std::array<std::string, FieldCount> values;
    std::uint64_t lineNumber = 0;
    const auto take = [&](std::string_view line) {
        // Counts every line, also those skipped, so that the reported number is the line's place
        // in the file. An empty line is no JSON and is reported too.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The array serves all lines: without this, a line that names no operator would take the
        // one of the line before.
        for (std::string& v : values) v.clear();
        RecordSax sax(FieldNames(), values);
        // Values may already be filled when the parse fails further on, so they are used only when
        // the whole line parsed.
        const bool parsed = nlohmann::json::sax_parse(line.begin(), line.end(), &sax);
        std::optional<Message> why;
        if (!parsed)
            why = Message(sax.notObject ? TextId::JournalNotObject : TextId::JournalNotJson);
        else {
            Fields fields;
            for (std::size_t f = 0; f < FieldCount; ++f) fields[f] = values[f];
            why = Count(fields);
        }
        if (why) {
            ++linesSkipped_;
            report({path, lineNumber, std::move(*why)});
        }
    };
    std::vector<char> piece(PieceSize);
    std::string carried;  // the start of a line that the piece before did not end
    for (;;) {
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), file);
        if (got == 0) {
            if (std::ferror(file)) {
                report({path, 0, {TextId::JournalCannotRead, {path, SystemReason(errno)}}});
                return false;
            }
            break;
        }
        const char* at = piece.data();
        const char* const end = at + got;
        while (at < end) {
            const char* lf = static_cast<const char*>(std::memchr(at, '\n', end - at));
            if (!lf) {
                carried.append(at, end);
                break;
            }
            if (carried.empty()) {
                take(std::string_view(at, static_cast<std::size_t>(lf - at)));
            } else {
                // The piece holds the rest of the line; with carried in front it is whole.
                // Clearing it afterwards marks that the next line starts fresh.
                carried.append(at, lf);
                take(carried);
                carried.clear();
            }
            at = lf + 1;
        }
    }
    // The writer ends each record with a line feed, so a last line without one counts as cut, even
    // if it would parse. It never went through take, hence the number plus one.
    if (!carried.empty()) {
        ++linesSkipped_;
        report({path, lineNumber + 1, TextId::JournalRecordCut});
    }
    return true;
}

// Checks everything before it changes any count, so a refused record leaves no trace in the
// figures. An empty answer means that the record was counted or left out on purpose.
std::optional<Message> JournalSummary::Count(const Fields& fields) {
    const std::optional<Moment> start = ParseIso8601(fields[Start]);
    if (!start)
        return Message(TextId::JournalBadTime, {"start", std::string(fields[Start])});
    const std::optional<Moment> end = ParseIso8601(fields[End]);
    if (!end) return Message(TextId::JournalBadTime, {"end", std::string(fields[End])});
    if (fields[Result].empty()) return Message(TextId::JournalNoResult);
    // Stands after the checks, so a broken line is reported even when its start lies before the
    // period.
    if (since_ && *start < *since_) return std::nullopt;

    const bool passed = fields[Result] == ResultWord(UnitResult::Passed);
    // An empty digest turns the index off. This comes before the onlyPassed_ exit, as the index is
    // all that such a run collects.
    if (passed && !keepSha256_.empty() && !fields[UnitId].empty() &&
        fields[ImageSha256] == keepSha256_) {
        PassedBefore& before = passed_[std::string(fields[UnitId])];
        // PassedBefore holds only the text of the start, so it is parsed again to compare. With
        // equal starts the record read later wins.
        if (before.when.empty() || ParseIso8601(before.when) <= start) {
            before.when.assign(fields[Start]);
            before.bay.assign(fields[Bay]);
        }
    }
    if (onlyPassed_) return std::nullopt;
    // Each record adds one to the totals, one bay and one operator, with a missing name counted
    // under "", so the units of either map sum to the totals.
    for (UnitCounts* c :
         {&totals_, &Entry(bays_, fields[Bay]), &Entry(operators_, fields[Operator])}) {
        ++c->units;
        if (passed) ++c->passed;
    }
    auto result = results_.find(fields[Result]);
    if (result == results_.end()) result = results_.emplace(std::string(fields[Result]), 0).first;
    ++result->second;
    // Compared as moments, not as text, since texts with different UTC offsets do not sort by
    // time.
    if (!firstStart_ || *start < *firstStart_) {
        firstStart_ = start;
        firstStartText_.assign(fields[Start]);
    }
    if (!lastEnd_ || *end > *lastEnd_) {
        lastEnd_ = end;
        lastEndText_.assign(fields[End]);
    }
    if (!fields[UnitId].empty()) {
        // The map of ids is searched by std::string, so the view is copied into one buffer that is
        // used again, instead of a new string for each record.
        key_.assign(fields[UnitId]);
        Seen& seen = ids_[key_];
        // The increment stands first so that it runs for every record. The first record is taken
        // whatever its start, as lastStart holds no real time yet; among equal starts the later
        // read wins.
        if (++seen.times == 1 || *start >= seen.lastStart) {
            seen.lastStart = *start;
            // At most 31 characters are copied, which leaves room for the closing zero: a text of
            // 29 is kept whole, one of 40 is cut.
            const std::size_t n = std::min(fields[Start].size(), seen.lastStartText.size() - 1);
            std::memcpy(seen.lastStartText.data(), fields[Start].data(), n);
            seen.lastStartText[n] = '\0';
            // Points at the key inside results_ to save a copy for each id. A std::map keeps its
            // keys in place when others are added, but erasing from results_ would leave this
            // dangling.
            seen.lastResult = &result->first;
        }
    }
    return std::nullopt;
}

// Changes nothing, so it can be called between two Reads for the figures so far.
JournalFigures JournalSummary::Figures() const {
    JournalFigures f;
    f.totals = totals_;
    f.firstStart = firstStartText_;
    f.lastEnd = lastEndText_;
    // Without a span above zero the division below would have no meaning. 90 units over an hour
    // and a half give 60 an hour.
    if (firstStart_ && lastEnd_ && *lastEnd_ > *firstStart_) {
        const std::chrono::duration<double, std::ratio<3600>> hours = *lastEnd_ - *firstStart_;
        f.unitsPerHour = static_cast<double>(totals_.units) / hours.count();
    }
    f.bays = Sorted(bays_, false);
    f.operators = Sorted(operators_, true);
    // results_ holds one number a word; passed starts at 0 and is set in the next loop for the
    // passed word alone, so every other result shows all its units as failed.
    for (const auto& [word, units] : results_) f.results.push_back({word, {units, 0}});
    for (NamedCounts& r : f.results)
        if (r.name == ResultWord(UnitResult::Passed)) r.counts.passed = r.counts.units;
    // Unknown words share one rank; the stable sort leaves them in the map's alphabetical order.
    std::stable_sort(f.results.begin(), f.results.end(),
                     [](const NamedCounts& a, const NamedCounts& b) {
                         return ResultRank(a.name) < ResultRank(b.name);
                     });
    for (const auto& [id, seen] : ids_)
        if (seen.times > 1)
            f.repeated.push_back({id, seen.times, seen.lastStartText.data(),
                                  seen.lastResult ? *seen.lastResult : std::string()});
    // Ids are unique here, so the name settles every tie in the number of times.
    std::sort(f.repeated.begin(), f.repeated.end(),
              [](const RepeatedUnit& a, const RepeatedUnit& b) {
                  if (a.times != b.times) return a.times > b.times;
                  return NameBefore(a.unitId, b.unitId);
              });
    f.linesSkipped = linesSkipped_;
    f.filesNotRead = filesNotRead_;
    return f;
}

}  // namespace ctflash::run
