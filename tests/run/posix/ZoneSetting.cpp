#include "tests/run/ZoneSetting.h"

#include <stdlib.h>
#include <time.h>

namespace ctflash::test {

void SetZone(const std::string& tz) {
    if (tz.empty())
        unsetenv("TZ");
    else
        setenv("TZ", tz.c_str(), 1);
    tzset();
}

}  // namespace ctflash::test
