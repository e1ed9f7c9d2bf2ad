/*
 * Sets TZ for the process, or removes it for an empty string.
 */
#include "tests/run/ZoneSetting.h"

#include <stdlib.h>

namespace ctflash::test {

void SetZone(const std::string& tz) {
    if (tz.empty())
        unsetenv("TZ");
    else
        setenv("TZ", tz.c_str(), 1);
}

}  // namespace ctflash::test
