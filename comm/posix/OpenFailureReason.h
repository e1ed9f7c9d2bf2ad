#pragma once
// Turns the errno of a failed open step into words for the person at the keyboard.
#include <string>

namespace ctflash::device {

// `path` is the device that failed: for a permission problem the reason names the group
// that owns it, which is the group to join.
std::string OpenFailureReason(int err, const std::string& path);

}  // namespace ctflash::device
