#pragma once
// One unit as it is kept: what was flashed or captured, where, with what result. The journal's
// columns, its JSON Lines and the `unit_end` event are all made from this one value through
// the one list of its fields (run/UnitFields.h).
#include <chrono>
#include <cstdint>
#include <string>

#include "ProjectVersion.h"

namespace ctflash::run {

enum class Direction { Write, Read };

// How a unit ended. Each result has a stable English word (journal, events) and an exit code.
enum class UnitResult {
    Passed,         // write: the end byte arrived; read: the whole image, put in place
    Refused,        // the receiver did not take a block
    FlashTimeout,   // no end of the flash write within the time-out
    PortGone,       // the port went away mid-run
    LineFailed,     // any other failure on the line or with the files
    Aborted,        // Abort / Ctrl-C
    PortBusy,       // the port is held by another program
    PortNotOpened,  // the port did not open for any other reason
};

struct UnitRecord {
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
    std::string host;  // run::HostName()
    std::string bay;   // the station's bay; the port's short name outside a station
    std::string port;  // the port's name as given
    Direction direction = Direction::Write;
    std::string image;  // the image file's name (read: the capture's)
    std::uint64_t imageSize = 0;
    std::string imageSha256;  // lower-case hex; empty when not known
    UnitResult result = UnitResult::LineFailed;
    std::uint64_t bytesAcknowledged = 0;
    std::uint64_t bytesTotal = 0;
    std::uint64_t blocksResent = 0;
    std::chrono::milliseconds duration{0};  // measured on a steady clock, not end - start
    std::string receiverLastLine;
    std::string version = ProjectVersion;  // ctflash's
    std::string unitId;        // the unit's own id (run/UnitIdentity.h); empty when none
    std::string operatorName;  // who flashed it; empty when not named
    std::string station;       // the station file's name; empty outside a named station
};

// "write" / "read".
const char* DirectionWord(Direction d);
// "passed", "refused", ... the same in every language.
const char* ResultWord(UnitResult result);
int ExitCodeOf(UnitResult result);

}  // namespace ctflash::run
