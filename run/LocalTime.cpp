#include "run/LocalTime.h"

#include <cstdio>
#include <cstdlib>

namespace ctflash::run {

std::string Iso8601(const LocalTime& t, int millisecond) {
    const char sign = t.offsetSeconds < 0 ? '-' : '+';
    const int offsetMinutes = std::abs(t.offsetSeconds) / 60;
    char fraction[8] = "";
    if (millisecond >= 0) std::snprintf(fraction, sizeof fraction, ".%03d", millisecond % 1000);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s%c%02d:%02d", t.year,
                  t.month, t.day, t.hour, t.minute, t.second, fraction, sign, offsetMinutes / 60,
                  offsetMinutes % 60);
    return text;
}

std::string Iso8601LocalMs(std::chrono::system_clock::time_point t) {
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() %
        1000;
    return Iso8601(ToLocalTime(t), static_cast<int>(ms < 0 ? ms + 1000 : ms));
}

}  // namespace ctflash::run
