#pragma once
// The journal's columns as a reader of it expects them, written out here rather than taken
// from the program, so that a renamed or moved field fails the tests.
#include <string>
#include <vector>

namespace ctflash::test {

// The fields of a record, in order, as the journal names them.
inline const std::vector<std::string>& JournalFields() {
    static const std::vector<std::string> names{
        "start",          "end",           "host",        "bay",
        "port",           "direction",     "image",       "image_size",
        "image_sha256",   "result",        "exit_code",   "bytes_acknowledged",
        "bytes_total",    "blocks_resent", "duration_ms", "receiver_last_line",
        "ctflash_version", "unit_id",       "operator",    "station"};
    return names;
}

}  // namespace ctflash::test
