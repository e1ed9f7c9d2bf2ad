/*
 * Turns a unit's record into one line of text, and finds where whole lines end in bytes read back.
 * FormatRecord builds the record's JSON object and passes it to FormatObject, which writes the
 * values for CSV or the whole object for JSON Lines. CSV rows carry no names, so they fit their
 * header only while the object's keys and UnitFields keep one order.
 */
#include "run/JournalFormat.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <vector>

#include "run/Csv.h"
#include "run/UnitFields.h"

namespace ctflash::run {

namespace {

// A string goes out without JSON's quotes and escapes; a number as its digits, and null as the
// word null.
std::string CsvText(const nlohmann::ordered_json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Only the name is lowered, in its own copy, so the tail must be given in lower case.
bool EndsWith(std::string name, const std::string& tail) {
    if (name.size() < tail.size()) return false;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::optional<JournalFormat> JournalFormatOf(const std::string& path) {
    if (EndsWith(path, ".csv")) return JournalFormat::Csv;
    if (EndsWith(path, ".jsonl")) return JournalFormat::JsonLines;
    return std::nullopt;
}

std::string CsvHeader() {
    std::string line;
    for (const UnitField& f : UnitFields()) {
        if (!line.empty()) line += ',';
        line += f.name;
    }
    return line + "\r\n";
}

std::string CsvHeaderOf(const nlohmann::ordered_json& object) {
    std::string line;
    for (const auto& [name, value] : object.items()) {
        if (!line.empty()) line += ',';
        AppendCsvField(line, name);
    }
    return line + "\r\n";
}

std::string FormatRecord(JournalFormat format, const UnitRecord& record) {
    return FormatObject(format, UnitFieldsJson(record));
}

std::string FormatObject(JournalFormat format, const nlohmann::ordered_json& object) {
    if (format == JournalFormat::JsonLines)
        return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::string line;
    // An empty line cannot mark the first field here, since the first value may be empty: "" and
    // "a" must give ",a".
    bool first = true;
    for (const auto& [name, value] : object.items()) {
        if (!first) line += ',';
        first = false;
        AppendCsvField(line, CsvText(value));
    }
    return line + "\r\n";
}

void ScanRecordEnds(JournalFormat format, const char* bytes, std::size_t size, std::uint64_t offset,
                    bool& quoted, std::uint64_t& lastEnd) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        // Every quote of a CSV journal opens or closes a quoted run (a doubled quote closes
        // and opens again), so counting them tells inside from outside.
        if (format == JournalFormat::Csv && c == '"') quoted = !quoted;
        // JSON Lines: a JSON text holds no raw line feed, so every one ends a record.
        else if (c == '\n' && !quoted)
            lastEnd = offset + i + 1;
    }
}

}  // namespace ctflash::run
