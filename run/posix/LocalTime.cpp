// Local time from localtime_r; its tm_gmtoff is the zone's offset at that moment.
#include "run/LocalTime.h"

#include <time.h>

namespace ctflash::run {

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
    // localtime_r need not look at TZ again; tzset makes it take the zone as it is now.
    tzset();
    const time_t seconds = std::chrono::system_clock::to_time_t(t);
    tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(local.tm_gmtoff)};
}

}  // namespace ctflash::run
