#pragma once
// One unit as the journal keeps it: what was flashed or captured, where, with what result.
// Plain values given by whoever ran the unit; the journal only writes them down.
#include <chrono>
#include <cstdint>
#include <string>

#include "ProjectVersion.h"

namespace ctflash::run {

enum class Direction { Write, Read };

struct JournalRecord {
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
    std::string host;  // run::HostName()
    std::string bay;   // the station's bay; the port's short name outside a station
    std::string port;  // the port's name as given
    Direction direction = Direction::Write;
    std::string image;  // the image file's name
    std::uint64_t imageSize = 0;
    std::string imageSha256;  // lower-case hex
    // The result: a stable English word (the same in every language) and its exit code.
    std::string result;
    int exitCode = 0;
    std::uint64_t bytesAcknowledged = 0;
    std::uint64_t bytesTotal = 0;
    std::uint64_t blocksResent = 0;
    std::chrono::milliseconds duration{0};  // measured on a steady clock, not end - start
    std::string receiverLastLine;
    std::string version = ProjectVersion;  // ctflash's
};

// "write" / "read".
const char* DirectionWord(Direction d);

}  // namespace ctflash::run
