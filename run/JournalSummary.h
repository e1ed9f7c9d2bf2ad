#pragma once
// The day's figures from journals (run/Journal.h): how many units, how many passed, units an
// hour, and the counts by bay, by result and by operator, and the units flashed more than once.
// Any front end reads journals through it and shows the figures its own way.
//
// Each file is read in pieces, its format by the extension, its fields by their names (a CSV
// file's header row, a JSON line's keys), never by their place: a journal of an older
// ctflash lacks the newer fields (unit_id, operator), which then read as empty, and a newer
// one's further fields are passed over. A line that is no record (a record cut short at the
// end, foreign text, a CSV row with another number of fields than its header, a JSON line
// that is no object, a start or end that is no time, no result) is told to the caller with
// its file and line, and skipped.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/Message.h"

namespace ctflash::run {

struct UnitCounts {
    std::uint64_t units = 0;
    std::uint64_t passed = 0;  // result "passed"; every other result counts as failed
    std::uint64_t failed() const { return units - passed; }
    // passed / units in per cent; none without units.
    std::optional<double> yieldPercent() const;
};

struct NamedCounts {
    std::string name;
    UnitCounts counts;
};

// A unit_id that more than one record names.
struct RepeatedUnit {
    std::string unitId;
    std::uint64_t times = 0;
    std::string lastStart;   // the latest of its records' starts, as the journal wrote it
    std::string lastResult;  // that record's result
};

struct JournalFigures {
    UnitCounts totals;
    // The earliest start and the latest end among the records, as the journal wrote them;
    // empty without records.
    std::string firstStart;
    std::string lastEnd;
    // Units over the hours from the first start to the last end; none when no time lies
    // between them.
    std::optional<double> unitsPerHour;
    std::vector<NamedCounts> bays;       // by name, numbers in a name by their value
    std::vector<NamedCounts> results;    // the results' order (passed first), others after
    std::vector<NamedCounts> operators;  // by name; records that name none last, as ""
    std::vector<RepeatedUnit> repeated;  // the most times first, then by id
    std::uint64_t linesSkipped = 0;
    std::uint64_t filesNotRead = 0;
};

// When and where a unit passed: its record's start as the journal wrote it, and its bay.
struct PassedBefore {
    std::string when;
    std::string bay;
};
// The units that passed with one image, by unit_id: the latest record of each.
using PassedIndex = std::unordered_map<std::string, PassedBefore>;

// What was wrong and where: `line` 0 is the file as a whole.
struct JournalProblem {
    std::string file;
    std::uint64_t line = 0;
    Message what;
};

class JournalSummary {
  public:
    using Moment = std::chrono::system_clock::time_point;
    using Report = std::function<void(const JournalProblem&)>;

    // Counts only the records that started at or after `since`, when given.
    explicit JournalSummary(std::optional<Moment> since = std::nullopt);

    // Reads the journal at `path` and counts its records, telling `report` of every line it
    // skips. False, told as a problem of line 0, when the file is not read to its end: it
    // does not open or read, its name ends in neither .csv nor .jsonl, or its CSV header has
    // no start, end or result column; the records counted before that stay counted.
    bool Read(const std::string& path, const Report& report);

    JournalFigures Figures() const;

    // From now on, the ids of the units that passed with the image of digest `sha256` are
    // kept too (a station's check for a unit that comes back); Passed gives them. With
    // `nothingElse`, they are all that is kept: the figures are not counted (a station reads
    // a whole day's journal for its index before its bays begin; lines that are no record
    // are still skipped and told).
    void KeepPassedWith(std::string sha256, bool nothingElse = false) {
        keepSha256_ = std::move(sha256);
        onlyPassed_ = nothingElse;
    }
    PassedIndex& Passed() { return passed_; }

  private:
    // A record's fields that count, by name.
    enum Field { Start, End, Bay, Result, UnitId, Operator, ImageSha256, FieldCount };
    using Fields = std::array<std::string_view, FieldCount>;
    static const std::array<const char*, FieldCount>& FieldNames();

    bool ReadCsv(std::FILE* file, const std::string& path, const Report& report);
    bool ReadJsonLines(std::FILE* file, const std::string& path, const Report& report);
    // Counts one record; a problem when it is not one.
    std::optional<Message> Count(const Fields& fields);

    struct Seen {
        std::uint64_t times = 0;
        Moment lastStart;
        std::array<char, 32> lastStartText{};  // the journal's text; a record's is shorter
        const std::string* lastResult = nullptr;  // a key of results_
    };

    std::optional<Moment> since_;
    UnitCounts totals_;
    std::optional<Moment> firstStart_, lastEnd_;
    std::string firstStartText_, lastEndText_;
    std::map<std::string, UnitCounts, std::less<>> bays_, operators_;
    std::map<std::string, std::uint64_t, std::less<>> results_;
    std::unordered_map<std::string, Seen> ids_;
    std::string key_;  // reused for looking up an id
    std::uint64_t linesSkipped_ = 0;
    std::uint64_t filesNotRead_ = 0;
    std::string keepSha256_;
    bool onlyPassed_ = false;
    PassedIndex passed_;
};

}  // namespace ctflash::run
