/*
 * Turns a port name into a path by its prefix alone; an empty name comes back empty.
 */
#include "comm/posix/DevicePath.h"

namespace ctflash::device {

std::string DevicePath(const std::string& name) {
    const auto startsWith = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (name.empty() || startsWith("/") || startsWith("./") || startsWith("../")) return name;
    return "/dev/" + name;
}

}  // namespace ctflash::device
