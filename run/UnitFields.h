#pragma once
// The one list of a unit's fields, in their order: the journal's CSV header and rows, its
// JSON Lines and the `unit_end` event are made from it. A new field is one row here plus its
// value in UnitRecord; CSV readers of the old columns keep working when it goes last.
#include <vector>

#include <nlohmann/json.hpp>

#include "run/UnitRecord.h"

namespace ctflash::run {

struct UnitField {
    const char* name;  // the CSV column and the JSON key
    nlohmann::ordered_json (*value)(const UnitRecord&);
};

const std::vector<UnitField>& UnitFields();

// The record as one JSON object, its keys in the fields' order.
nlohmann::ordered_json UnitFieldsJson(const UnitRecord& record);

}  // namespace ctflash::run
