#pragma once
// The journal's two formats, chosen by the file's extension: CSV (RFC 4180: one header row,
// records end in CR LF, a field with a comma, quote, CR or LF is quoted, quotes doubled) and
// JSON Lines (one object a line, through nlohmann-json). Both name the same fields, in the
// same order. Pure: any thread.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "run/UnitRecord.h"

namespace ctflash::run {

enum class JournalFormat { Csv, JsonLines };

// By the extension (.csv / .jsonl, any letter case); nothing for any other name.
std::optional<JournalFormat> JournalFormatOf(const std::string& path);

// The CSV header row, its CR LF included.
std::string CsvHeader();

// One record as one line of its format, its line end included (CR LF for CSV, LF for JSON
// Lines). Text that is not valid UTF-8 goes into JSON with U+FFFD in place of the bad bytes.
std::string FormatRecord(JournalFormat format, const UnitRecord& record);

// The same for a record given as its JSON object (UnitFieldsJson, perhaps with keys set or
// added), and the CSV header row of such an object's keys: for whoever writes a journal with
// further fields than this build's, as a newer or older ctflash does.
std::string FormatObject(JournalFormat format, const nlohmann::ordered_json& object);
std::string CsvHeaderOf(const nlohmann::ordered_json& object);

// Where the last whole record of a journal's bytes ends: the offset after the line end of
// the last record that has one (0 when none has). A CSV line end inside a quoted field ends
// nothing. `quoted` carries the CSV scan across pieces: start with false at the file's
// start, pass each piece with its offset in turn; `lastEnd` is kept when a piece holds no
// end.
void ScanRecordEnds(JournalFormat format, const char* bytes, std::size_t size, std::uint64_t offset,
                    bool& quoted, std::uint64_t& lastEnd);

}  // namespace ctflash::run
