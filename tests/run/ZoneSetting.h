#pragma once
// Sets the time zone the process reads (TZ), for the local time's tests; each system's C
// library takes it its own way (posix/, win32/). Empty: the zone it had before. Only the
// variable changes: the library reads it again when the local time is asked for.
#include <string>

namespace ctflash::test {

void SetZone(const std::string& tz);

}  // namespace ctflash::test
