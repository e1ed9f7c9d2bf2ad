#include "tests/run/ZoneSetting.h"

#include <stdlib.h>

namespace ctflash::test {

void SetZone(const std::string& tz) {
    _putenv_s("TZ", tz.c_str());  // an empty value removes it
}

}  // namespace ctflash::test
