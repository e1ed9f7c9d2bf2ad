// Local time from the C runtime's localtime_s; the offset is how far that local reading,
// taken as if it were UTC, lies from the moment itself (daylight saving included).
#include "run/LocalTime.h"

#include <time.h>

namespace ctflash::run {

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
    _tzset();
    const __time64_t seconds = std::chrono::system_clock::to_time_t(t);
    tm local{};
    _localtime64_s(&local, &seconds);
    tm asUtc = local;
    const __time64_t localAsUtc = _mkgmtime64(&asUtc);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(localAsUtc - seconds)};
}

}  // namespace ctflash::run
