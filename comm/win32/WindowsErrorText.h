#pragma once
// A Windows error code in words (the system's own message, English where it has one).
#include <string>

namespace ctflash::device {

std::string WindowsErrorText(unsigned long error);

}  // namespace ctflash::device
