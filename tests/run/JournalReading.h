#pragma once
// Journals for the tests: records that say who wrote them and in what order, and a journal's
// bytes read back whole: every CSV record through the RFC 4180 reader, every JSON line
// through nlohmann-json. A journal that does not read back whole gives nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "run/JournalFormat.h"
#include "run/UnitRecord.h"
#include "tests/run/CsvReader.h"
#include "tests/run/JournalFields.h"

namespace ctflash::test {

// Record `sequence` of writer `writer`; its last line is `size` bytes long and holds what
// CSV must quote (a comma, a quote, CR, LF) and Cyrillic.
inline run::UnitRecord NumberedRecord(int writer, std::uint64_t sequence, std::size_t size) {
    run::UnitRecord r;
    r.start = std::chrono::system_clock::from_time_t(1797441594);
    r.end = r.start + std::chrono::seconds(95);
    r.host = "stand";
    r.bay = "writer-" + std::to_string(writer);
    r.port = "/dev/pts/" + std::to_string(writer);
    r.image = "образ, \"новый\".upd";
    r.imageSize = 4194316;
    r.imageSha256 = std::string(64, 'a');
    r.result = run::UnitResult::Passed;
    r.blocksResent = sequence;
    r.duration = std::chrono::milliseconds(95012);
    std::string line = "seq " + std::to_string(sequence) + ": \"ok\", flash\r\nwritten; ";
    while (line.size() < size) line += static_cast<char>('a' + line.size() % 26);
    r.receiverLastLine = line.substr(0, std::max(size, std::size_t{1}));
    return r;
}

// One record as read back: its fields by name, all as text (JSON numbers as their digits).
using ReadRecord = std::vector<std::pair<std::string, std::string>>;

struct ReadJournal {
    int headers = 0;  // CSV header rows, wherever they are
    std::vector<ReadRecord> records;
    std::string Field(std::size_t record, const std::string& name) const {
        for (const auto& [key, value] : records.at(record))
            if (key == name) return value;
        return "<no " + name + ">";
    }
};

inline std::optional<ReadJournal> ReadJournalBytes(run::JournalFormat format,
                                                   const std::string& bytes) {
    ReadJournal journal;
    if (format == run::JournalFormat::Csv) {
        const auto rows = ReadCsv(bytes);
        if (!rows) return std::nullopt;
        for (const CsvRow& row : *rows) {
            if (row == JournalFields()) {
                ++journal.headers;
                continue;
            }
            if (row.size() != JournalFields().size()) return std::nullopt;
            ReadRecord record;
            for (std::size_t i = 0; i < row.size(); ++i)
                record.emplace_back(JournalFields()[i], row[i]);
            journal.records.push_back(std::move(record));
        }
        return journal;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) return std::nullopt;  // a line without its end
        const auto object =
            nlohmann::ordered_json::parse(bytes.substr(at, end - at), nullptr, false);
        if (object.is_discarded() || !object.is_object() || object.size() != JournalFields().size())
            return std::nullopt;
        ReadRecord record;
        for (const auto& [key, value] : object.items()) {
            if (key != JournalFields()[record.size()]) return std::nullopt;
            record.emplace_back(key, value.is_string() ? value.get<std::string>() : value.dump());
        }
        journal.records.push_back(std::move(record));
        at = end + 1;
    }
    return journal;
}

// The journal `bytes` that two writers (writer-0 and writer-1, each appending NumberedRecord
// 0, 1, ... count - 1 of its own) left: it reads back whole, with every record of each in the
// order written, and a CSV journal has its header once.
inline void ExpectTwoWritersWholeAndInOrder(run::JournalFormat format, const std::string& bytes,
                                            int count) {
    const auto journal = ReadJournalBytes(format, bytes);
    ASSERT_TRUE(journal) << "the journal does not read back whole";
    EXPECT_EQ(journal->headers, format == run::JournalFormat::Csv ? 1 : 0);
    ASSERT_EQ(journal->records.size(), 2u * static_cast<std::size_t>(count));
    int next[2] = {0, 0};
    for (std::size_t i = 0; i < journal->records.size(); ++i) {
        const int w = journal->Field(i, "bay") == "writer-1" ? 1 : 0;
        EXPECT_EQ(journal->Field(i, "blocks_resent"), std::to_string(next[w])) << "writer " << w;
        ++next[w];
    }
}

}  // namespace ctflash::test
