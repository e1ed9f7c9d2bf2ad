#pragma once
// A small RFC 4180 reader for the tests: a journal's bytes into rows of fields. Strict: a
// record must end in CR LF, a quote inside a quoted field must be doubled, and a field is
// either quoted as a whole or not at all. Whatever breaks a rule fails the read.
#include <optional>
#include <string>
#include <vector>

namespace ctflash::test {

using CsvRow = std::vector<std::string>;

// The rows, or nothing when the bytes are not whole RFC 4180 records (a cut last record
// included).
inline std::optional<std::vector<CsvRow>> ReadCsv(const std::string& bytes) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        field.clear();
        if (bytes[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n) return std::nullopt;  // the quoted field never closed
                if (bytes[i] == '"') {
                    if (i + 1 < n && bytes[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += bytes[i++];
            }
        } else {
            while (i < n && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') {
                if (bytes[i] == '"') return std::nullopt;  // a quote in an unquoted field
                field += bytes[i++];
            }
        }
        row.push_back(field);
        if (i < n && bytes[i] == ',') {
            ++i;
            if (i == n) return std::nullopt;
            continue;
        }
        if (i + 1 < n && bytes[i] == '\r' && bytes[i + 1] == '\n') {
            i += 2;
            rows.push_back(std::move(row));
            row.clear();
            continue;
        }
        return std::nullopt;  // no CR LF where the record ends (or a bare CR / LF)
    }
    if (!row.empty()) return std::nullopt;
    return rows;
}

}  // namespace ctflash::test
