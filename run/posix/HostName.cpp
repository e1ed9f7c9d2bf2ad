/*
 * Returns the name gethostname reports, or an empty string when it fails.
 */
#include "run/HostName.h"

#include <limits.h>
#include <unistd.h>

namespace ctflash::run {

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte stays zero, so the name is terminated even when cut.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace ctflash::run
