#pragma once
// The station file: what an operator keeps for one line of work, so that a station starts
// the same way every shift (`ctflash-cli station FILE.toml`). A TOML file:
//
//     image = "images/receiver-2.1.upd"   # the image every bay sends
//     sha256 = "3f5a...(64 hex digits)"    # optional: the image must have this digest
//     journal = "logs/line1.csv"          # optional: the journal of units (run/Journal.h)
//     rearm_gap = 2.5                     # optional: seconds between a unit and the next
//     units = 20                          # optional: units a bay passes before it stops
//     lang = "en"                         # optional: the language of the texts
//     locked = true                       # optional: the window's set-up cannot be changed
//     name = "line 1"                     # optional: the station's name, in each record
//     operator = "Ivanova"                # optional: who flashes, in each record
//     unit_ids = "required"               # optional: "ask" or "required" (run/UnitIds.h)
//     unit_id_pattern = "SN[0-9]{8}"      # optional: an id must match it whole
//     [[bay]]
//     label = "left"                      # optional: the port's short name by default
//     port = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.4:1.0-port0"
//     [[bay]]
//     port = "rfc2217://10.0.0.5:3001"
//
// Bays are written as [[bay]] tables (TOML's `bay = [{ port = "..." }, ...]` is the same
// thing). The image and the journal are named relative to the folder that holds the station
// file; a port is a device name or a network address, taken as written. Anything the reader
// does not know is an error, so that a mistyped key is never quietly left out.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "protocol/FailureText.h"
#include "text/Message.h"

namespace ctflash::run {

struct StationBay {
    std::string label;  // as written, else the port's short name (comm/PortListing.h)
    std::string port;   // as written
};

struct StationFile {
    std::string path;                       // the file read, as named
    std::string image;                      // an absolute path as written, else below path's folder
    std::optional<std::string> sha256;      // 64 lower-case hex digits
    std::optional<std::string> journal;     // as the image
    std::optional<std::chrono::milliseconds> rearmGap;  // 1 ms .. 600 s
    std::optional<unsigned> units;          // >= 1
    std::optional<std::string> lang;        // a code the catalogue has ("ru", "en")
    bool locked = false;                    // the window shows the set-up but cannot change it
    std::optional<std::string> name;          // the station's, recorded with each unit
    std::optional<std::string> operatorName;  // who flashes, recorded with each unit
    std::optional<std::string> unitIds;       // "ask" or "required"
    std::optional<std::string> unitIdPattern; // a regular expression, checked
    std::vector<StationBay> bays;           // in the order written; may be none
};

// The station file cannot be read or says something it must not; message() names the file,
// the line where that is known, and what is wrong there.
class StationFileError : public FileError {
  public:
    using FileError::FileError;
};

// Reads and checks the station file at `path`. Throws StationFileError (its message's id
// tells which fault): the file cannot be read (StationCannotRead); it is not valid TOML
// (StationSyntax, with the line and column); a key it does not know (StationUnknownKey); a
// value of the wrong type (StationNeedsText, StationNeedsNumber, StationNeedsWholeNumber,
// StationNeedsBays); an empty text (StationEmptyText); sha256 not 64 hex digits; rearm_gap
// not above 0 or above 600 s; units below 1; a language without texts (StationBad...); a
// bay without a port (StationBayNoPort); two bays on one port or with one label
// (StationSamePort, StationSameLabel); no image (StationNoImage). Any thread.
StationFile ReadStationFile(const std::string& path);

// Writes `station` to `path` (the image and the journal as given: absolute names stay so),
// replacing the file whole: a save cut short leaves the old file. Throws StationFileError
// (StationCannotWrite) with the reason. `station.path` is not used.
void WriteStationFile(const std::string& path, const StationFile& station);

// Whether `path` names a station file: it ends in ".toml", in any case.
bool IsStationFile(const std::string& path);

// The message for an image whose SHA-256 differs from the one the station file pins, naming
// both digests.
Message PinnedHashMismatch(const std::string& image, const std::string& pinned,
                           const std::string& actual);

}  // namespace ctflash::run
