/*
 * Quotes fields for writing and parses records back one byte at a time. Feed sets a piece and Next
 * reads on until a record ends or the piece is used up. The state, the open field and a pending CR
 * carry over between pieces, so a record may be split anywhere.
 */
#include "run/Csv.h"

namespace ctflash::run {

void AppendCsvField(std::string& line, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += field;
        return;
    }
    line += '"';
    for (char c : field) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

void CsvReader::Feed(const char* bytes, std::size_t size) {
    bytes_ = bytes;
    size_ = size;
    at_ = 0;
}

void CsvReader::Finish() { finished_ = true; }

// Reuses the string an earlier record left here; the vector grows only when a record has more
// fields than any before it.
void CsvReader::OpenField() {
    if (open_ == fields_.size()) fields_.emplace_back();
    fields_[open_].clear();
}

// The record points into fields_, so its contents hold only until Next begins another record.
void CsvReader::Hand(Record& record, bool cut) {
    record.fields = fields_.data();
    record.size = open_ + 1;
    record.line = recordLine_;
    record.wellFormed = wellFormed_;
    record.crlf = crlf_;
    record.cut = cut;
    inRecord_ = false;
    state_ = State::FieldStart;
    sawCr_ = false;
}

bool CsvReader::Next(Record& record) {
    while (at_ < size_) {
        if (!inRecord_) {
            inRecord_ = true;
            wellFormed_ = crlf_ = true;
            open_ = 0;
            OpenField();
            recordLine_ = line_;
        }
        const char c = bytes_[at_++];
        if (c == '\n') ++line_;
        // Commas and line ends are plain text in here. A quote may close the field or begin a
        // doubled pair, and only the byte after it tells: "a""b" gives a"b.
        if (state_ == State::Quoted) {
            if (c == '"')
                state_ = State::QuoteInQuoted;
            else
                fields_[open_] += c;
            continue;
        }
        // A CR is judged by the byte after it, which may come in a later piece. CR LF ends the
        // record; a CR between x and y gives the field xy with crlf false.
        if (sawCr_) {
            sawCr_ = false;
            if (c == '\n') {
                Hand(record, false);
                return true;
            }
            crlf_ = false;  // a CR that ends no line is kept out of the field, and marked
        }
        switch (c) {
            case '\r':
                sawCr_ = true;
                break;
            case '\n':
                crlf_ = false;
                Hand(record, false);
                return true;
            case ',':
                ++open_;
                OpenField();
                state_ = State::FieldStart;
                break;
            case '"':
                if (state_ == State::FieldStart) {
                    state_ = State::Quoted;
                } else if (state_ == State::QuoteInQuoted) {
                    fields_[open_] += '"';  // a doubled quote inside a quoted field
                    state_ = State::Quoted;
                } else {
                    wellFormed_ = false;  // a quote inside a field that is not quoted
                    fields_[open_] += c;
                }
                break;
            default:
                // Text straight after a closing quote breaks the rules too.
                if (state_ == State::QuoteInQuoted) wellFormed_ = false;
                state_ = State::Unquoted;
                fields_[open_] += c;
                break;
        }
    }
    // Hand clears inRecord_, so a cut record comes out once, and input that stopped right after a
    // line end gives none.
    if (finished_ && inRecord_) {
        Hand(record, true);
        return true;
    }
    return false;
}

}  // namespace ctflash::run
