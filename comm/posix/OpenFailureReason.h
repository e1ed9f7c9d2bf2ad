#pragma once
// Turns the errno of a failed open step into words for the person at the keyboard.
#include <string>

#include "text/Message.h"

namespace ctflash::device {

// `path` is the device that failed. For a permission problem the reason looks at the device:
// it names a group only when joining that group would let the user in, and otherwise says
// who may open it and how to see that for oneself.
Message OpenFailureReason(int err, const std::string& path);

}  // namespace ctflash::device
