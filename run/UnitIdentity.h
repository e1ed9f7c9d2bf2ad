#pragma once
// Who and what a unit's record names besides the unit itself: the unit's own id (the serial
// number on its label, scanned or typed), the operator, the station. Each is printable text
// of at most 64 characters, so that a record stays one line in every journal and a mis-read
// scan (control bytes, a run-on read) is refused rather than kept.
#include <string>

#include "text/Message.h"

namespace ctflash::run {

inline constexpr std::size_t MaxIdentityCharacters = 64;

// Why `id` cannot be a unit's id; empty when it can. An empty id is none.
Message UnitIdProblem(const std::string& id);
// Why `name` cannot be an operator's name; empty when it can.
Message OperatorProblem(const std::string& name);

}  // namespace ctflash::run
