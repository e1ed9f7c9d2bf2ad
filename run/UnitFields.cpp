/*
 * Defines the fields of a unit's record once, as an ordered table of names, each with a function
 * that takes its value from a UnitRecord. UnitFieldsJson walks that table to build one JSON
 * object, so a field added to the table appears there without further change.
 */
#include "run/UnitFields.h"

#include "run/LocalTime.h"

namespace ctflash::run {

using nlohmann::ordered_json;

// Every direction other than Read gives "write", so a new enumerator would too until it is handled
// here.
const char* DirectionWord(Direction d) { return d == Direction::Read ? "read" : "write"; }

const std::vector<UnitField>& UnitFields() {
    // Built on the first call, which C++ makes safe across threads, and kept until the program
    // ends, so callers may hold the reference. The order here is the order of the keys in the
    // JSON.
    static const std::vector<UnitField> fields{
        {"start", [](const UnitRecord& r) -> ordered_json { return Iso8601Local(r.start); }},
        {"end", [](const UnitRecord& r) -> ordered_json { return Iso8601Local(r.end); }},
        {"host", [](const UnitRecord& r) -> ordered_json { return r.host; }},
        {"bay", [](const UnitRecord& r) -> ordered_json { return r.bay; }},
        {"port", [](const UnitRecord& r) -> ordered_json { return r.port; }},
        {"direction", [](const UnitRecord& r) -> ordered_json { return DirectionWord(r.direction); }},
        {"image", [](const UnitRecord& r) -> ordered_json { return r.image; }},
        {"image_size", [](const UnitRecord& r) -> ordered_json { return r.imageSize; }},
        {"image_sha256", [](const UnitRecord& r) -> ordered_json { return r.imageSha256; }},
        {"result", [](const UnitRecord& r) -> ordered_json { return ResultWord(r.result); }},
        {"exit_code", [](const UnitRecord& r) -> ordered_json { return ExitCodeOf(r.result); }},
        {"bytes_acknowledged",
         [](const UnitRecord& r) -> ordered_json { return r.bytesAcknowledged; }},
        {"bytes_total", [](const UnitRecord& r) -> ordered_json { return r.bytesTotal; }},
        {"blocks_resent", [](const UnitRecord& r) -> ordered_json { return r.blocksResent; }},
        {"duration_ms",
         [](const UnitRecord& r) -> ordered_json {
             // The count's own type is left to the library; the cast fixes it as a signed 64-bit
             // integer.
             return static_cast<std::int64_t>(r.duration.count());
         }},
        {"receiver_last_line",
         [](const UnitRecord& r) -> ordered_json { return r.receiverLastLine; }},
        {"ctflash_version", [](const UnitRecord& r) -> ordered_json { return r.version; }},
        {"unit_id", [](const UnitRecord& r) -> ordered_json { return r.unitId; }},
        {"operator", [](const UnitRecord& r) -> ordered_json { return r.operatorName; }},
        {"station", [](const UnitRecord& r) -> ordered_json { return r.station; }},
    };
    return fields;
}

ordered_json UnitFieldsJson(const UnitRecord& record) {
    ordered_json object = ordered_json::object();
    // ordered_json keeps keys as inserted. Names must be unique, as a repeated one would overwrite
    // the earlier value.
    for (const UnitField& f : UnitFields()) object[f.name] = f.value(record);
    return object;
}

}  // namespace ctflash::run
