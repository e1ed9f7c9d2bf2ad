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

namespace ctflash::run {

namespace {

using std::chrono::system_clock;

// Reads `count` digits at `at` into `value`; false when they are not all digits.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

struct WallTime {
    std::chrono::sys_days day;  // the date, taken as if it were UTC
    int hour = 0, minute = 0, second = 0;
    system_clock::time_point AsUtc() const {
        return system_clock::time_point(day) + std::chrono::hours(hour) +
               std::chrono::minutes(minute) + std::chrono::seconds(second);
    }
};

// "YYYY-MM-DD", then "Thh:mm" and ":ss" (which `needSeconds` asks for; without it, both may be
// left out, or the seconds alone); `at` is left after what was read.
bool ReadWallTime(std::string_view text, std::size_t& at, bool needSeconds, WallTime& wall) {
    int y = 0, m = 0, d = 0;
    if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, m) ||
        text[7] != '-' || !Digits(text, 8, 2, d))
        return false;
    const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(m),
                                           std::chrono::day(d)};
    if (!date.ok()) return false;
    wall.day = std::chrono::sys_days(date);
    at = 10;
    if (at == text.size()) return !needSeconds;
    if (text[at] != 'T' || !Digits(text, 11, 2, wall.hour) || text.size() < 14 ||
        text[13] != ':' || !Digits(text, 14, 2, wall.minute) || wall.hour > 23 ||
        wall.minute > 59)
        return false;
    at = 16;
    if (at < text.size() && text[at] == ':') {
        if (!Digits(text, 17, 2, wall.second) || wall.second > 59) return false;
        at = 19;
    } else if (needSeconds) {
        return false;
    }
    return true;
}

// "+hh:mm", "-hh:mm", "Z" at `at`, up to the text's end, with an optional ".mmm" before it.
std::optional<system_clock::time_point> WithOffset(std::string_view text, std::size_t at,
                                                   const WallTime& wall) {
    std::chrono::milliseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        int ms = 0;
        if (!Digits(text, at + 1, 3, ms)) return std::nullopt;
        fraction = std::chrono::milliseconds(ms);
        at += 4;
    }
    if (at + 1 == text.size() && text[at] == 'Z') return wall.AsUtc() + fraction;
    int oh = 0, om = 0;
    if (at + 6 != text.size() || (text[at] != '+' && text[at] != '-') ||
        !Digits(text, at + 1, 2, oh) || text[at + 3] != ':' || !Digits(text, at + 4, 2, om) ||
        oh > 23 || om > 59)
        return std::nullopt;
    const std::chrono::minutes offset((oh * 60 + om) * (text[at] == '-' ? -1 : 1));
    return wall.AsUtc() + fraction - offset;
}

}  // namespace

std::optional<system_clock::time_point> ParseIso8601(std::string_view text) {
    WallTime wall;
    std::size_t at = 0;
    if (!ReadWallTime(text, at, true, wall)) return std::nullopt;
    return WithOffset(text, at, wall);
}

std::optional<system_clock::time_point> ParseLocalMoment(std::string_view text) {
    WallTime wall;
    std::size_t at = 0;
    if (!ReadWallTime(text, at, false, wall)) return std::nullopt;
    if (at < text.size()) return WithOffset(text, at, wall);
    // The moment whose local reading is `wall`: the offset at the wall time read as UTC, then
    // again at the moment that gives (the two differ only near a change of daylight saving).
    const system_clock::time_point asUtc = wall.AsUtc();
    system_clock::time_point t = asUtc - std::chrono::seconds(ToLocalTime(asUtc).offsetSeconds);
    t = asUtc - std::chrono::seconds(ToLocalTime(t).offsetSeconds);
    return t;
}

}  // namespace ctflash::run
