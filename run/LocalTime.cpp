#include "run/LocalTime.h"

#include <cstdio>
#include <cstdlib>

namespace ctflash::run {

std::string Iso8601(const LocalTime& t) {
    const char sign = t.offsetSeconds < 0 ? '-' : '+';
    const int offsetMinutes = std::abs(t.offsetSeconds) / 60;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, sign, offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

}  // namespace ctflash::run
