#pragma once
// CSV as RFC 4180 has it, for the journal: a field with a comma, quote, CR or LF is quoted,
// its quotes doubled; a record ends in CR LF. The reader takes bytes in pieces of any size
// and hands out one record at a time, its fields in storage it keeps and reuses, so that
// reading a long journal does not allocate per record. It never gives up: a record that
// breaks a rule is handed out marked so, and reading goes on after its line end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctflash::run {

// Appends `field` as one CSV field (quoted when it must be).
void AppendCsvField(std::string& line, std::string_view field);

class CsvReader {
  public:
    struct Record {
        const std::string* fields = nullptr;  // fields[0] .. fields[size - 1]
        std::size_t size = 0;
        std::uint64_t line = 0;  // the line it starts on, from 1
        // Follows the rules: a quote only around a whole field, doubled inside one.
        bool wellFormed = true;
        bool crlf = true;  // ended in CR LF (false: a bare LF, or a CR that is no line end)
        bool cut = false;  // the bytes ended before its line end
        std::string_view operator[](std::size_t i) const { return fields[i]; }
    };

    // Gives the reader the next piece of the bytes, once the piece before is read (Next gave
    // false). The bytes are not copied: they must stay as they are until Next gives false.
    void Feed(const char* bytes, std::size_t size);
    // Says that no more bytes come: a record begun but not ended is then handed out, cut.
    void Finish();
    // The next record of what was fed; false when none is whole yet (feed more, or finish).
    bool Next(Record& record);

  private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

    void OpenField();
    void Hand(Record& record, bool cut);

    const char* bytes_ = nullptr;  // the piece being read
    std::size_t size_ = 0;
    std::size_t at_ = 0;  // how far it is read
    bool finished_ = false;
    State state_ = State::FieldStart;
    bool inRecord_ = false;
    bool sawCr_ = false;  // the byte before was a CR outside quotes
    bool wellFormed_ = true;
    bool crlf_ = true;
    std::vector<std::string> fields_;  // kept from record to record, for their storage
    std::size_t open_ = 0;             // the field being read
    std::uint64_t line_ = 1;           // the line of the next byte
    std::uint64_t recordLine_ = 1;     // the line the record being read starts on
};

}  // namespace ctflash::run
