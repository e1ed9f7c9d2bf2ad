#pragma once
// A journal's bytes into rows of fields, for the tests, through the program's RFC 4180 reader
// (run/Csv.h). Strict: a record must end in CR LF, a quote inside a quoted field must be
// doubled, and a field is either quoted as a whole or not at all. Whatever breaks a rule fails
// the read.
#include <optional>
#include <string>
#include <vector>

#include "run/Csv.h"

namespace ctflash::test {

using CsvRow = std::vector<std::string>;

// The rows, or nothing when the bytes are not whole RFC 4180 records (a cut last record
// included).
inline std::optional<std::vector<CsvRow>> ReadCsv(const std::string& bytes) {
    std::vector<CsvRow> rows;
    run::CsvReader reader;
    reader.Feed(bytes.data(), bytes.size());
    reader.Finish();
    run::CsvReader::Record r;
    while (reader.Next(r)) {
        if (r.cut || !r.wellFormed || !r.crlf) return std::nullopt;
        rows.emplace_back(r.fields, r.fields + r.size);
    }
    return rows;
}

}  // namespace ctflash::test
