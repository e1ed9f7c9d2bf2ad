#pragma once
// Lines of receivers (ctflash-sim receiver --units N) on ptys, each reached through a link of
// its own, and a station's journal as real readers read it (Python's csv module, jq): what
// the console's station tests and the station window's share. The suite that includes this
// defines CTFLASH_SIM, the path of the build's ctflash-sim.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/run/JournalFields.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace ctflash::test::station {

using Clock = std::chrono::steady_clock;
using Record = std::map<std::string, std::string>;

inline bool FileSays(const std::string& path, const std::string& text, int timeoutMs = 15000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (FileText(path).find(text) == std::string::npos) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A line of receivers (ctflash-sim receiver) on a pty reached through the link `name` in
// `dir`; unit k's image is saved to NAME.bin.k (NAME.bin for a single unit).
struct Line {
    Line(const TempDir& dir, const std::string& name, std::vector<std::string> options,
         const std::string& saveAs = {})
        : link(dir / name),
          saved(dir / ((saveAs.empty() ? name : saveAs) + ".bin")),
          err(dir / ((saveAs.empty() ? name : saveAs) + ".err")),
          sim(ErrTo(Args(link, saved, std::move(options)), err)) {
        EXPECT_FALSE(sim.readLine().empty()) << name << " printed no device";
    }
    static std::vector<std::string> Args(const std::string& link, const std::string& saved,
                                         std::vector<std::string> options) {
        std::vector<std::string> a{CTFLASH_SIM, "receiver", "--link",     link,
                                   "--save",    saved,      "--lines",    "1",
                                   "--timeout", "20",       "--swap-gap", "1200"};
        a.insert(a.end(), options.begin(), options.end());
        return a;
    }
    std::string link, saved, err;
    Process sim;
};

inline std::string Sha256Sum(const std::string& file) {
    Process p({"sha256sum", file});
    EXPECT_EQ(p.wait(10000), 0);
    return p.output().substr(0, 64);
}

inline std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1)
        parts.push_back(s.substr(from, at - from));
    if (from < s.size()) parts.push_back(s.substr(from));
    return parts;
}

// A CSV journal as Python's csv module reads it: every row, the header included, its
// fields apart by 0x1F, rows ended by 0x1E. The reader fails on a broken quote or a row
// with the wrong number of fields.
inline constexpr const char* CsvReader = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f, strict=True):
        if len(row) != int(sys.argv[2]): sys.exit('row of %d fields' % len(row))
        sys.stdout.write('\x1f'.join(row) + '\x1e')
)";

// A JSON Lines journal as jq reads it: every record's keys, 0x1D, its values.
inline constexpr const char* JsonlReader =
    R"((keys_unsorted|join("\u001f")) + "\u001d" + )"
    R"(([.[] | if type == "string" then . else tojson end] | join("\u001f")) + "\u001e")";

struct Journal {
    std::vector<Record> records;
    int headers = 0;  // CSV: header rows
};

// Every record of the journal at `path`, read by a real reader; a record it cannot read
// fails the test.
inline Journal ReadJournal(const std::string& path) {
    Journal j;
    const bool csv = path.size() > 4 && path.compare(path.size() - 4, 4, ".csv") == 0;
    Process reader(csv ? std::vector<std::string>{"/usr/bin/python3", "-c", CsvReader, path,
                                                  std::to_string(JournalFields().size())}
                       : std::vector<std::string>{"jq", "-j", JsonlReader, path});
    EXPECT_EQ(reader.wait(20000), 0) << path << " does not parse";
    for (const std::string& row : Split(reader.output(), '\x1e')) {
        std::vector<std::string> keys = JournalFields(), values;
        if (csv) {
            values = Split(row, '\x1f');
            values.resize(JournalFields().size());
            if (values == JournalFields()) {
                ++j.headers;
                continue;
            }
        } else {
            const std::size_t mid = row.find('\x1d');
            keys = Split(row.substr(0, mid), '\x1f');
            values = Split(row.substr(mid + 1), '\x1f');
            values.resize(keys.size());
            EXPECT_EQ(keys, JournalFields());
        }
        Record r;
        for (std::size_t i = 0; i < keys.size(); ++i) r[keys[i]] = values[i];
        j.records.push_back(r);
    }
    // Whole records only: the file ends with one, and (JSON Lines) one record a line.
    const std::string text = FileText(path);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << path << " ends in a cut record";
    if (!csv) {
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')),
                  j.records.size());
    }
    return j;
}

inline std::vector<Record> RecordsOf(const std::vector<Record>& all, const std::string& bay) {
    std::vector<Record> mine;
    for (const Record& r : all)
        if (r.at("bay") == bay) mine.push_back(r);
    return mine;
}

}  // namespace ctflash::test::station
