#pragma once
// Wall-clock times as a person at the station reads them: local time with the zone's numeric
// offset, ISO 8601 (2026-12-16T18:19:54+01:00). No C++20 time zones (GCC 12 has none) and no
// strftime("%z") (MinGW's gives a zone name under Wine): the offset comes from the system's
// own conversion (run/posix/LocalTime.cpp, run/win32/LocalTime.cpp).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ctflash::run {

// A moment as the local zone shows it.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int offsetSeconds = 0;  // local minus UTC at that moment (daylight saving included)
};

// The moment `t` (whole seconds; the fraction is dropped) in the zone the system is set to
// now (TZ where the system reads it). Any thread.
LocalTime ToLocalTime(std::chrono::system_clock::time_point t);

// "YYYY-MM-DDThh:mm:ss+hh:mm" (UTC gives "+00:00"); with `millisecond` (0..999),
// "YYYY-MM-DDThh:mm:ss.mmm+hh:mm".
std::string Iso8601(const LocalTime& t, int millisecond = -1);

// Both together.
inline std::string Iso8601Local(std::chrono::system_clock::time_point t) {
    return Iso8601(ToLocalTime(t));
}

// The same with the moment's milliseconds, for what happens faster than once a second.
std::string Iso8601LocalMs(std::chrono::system_clock::time_point t);

// The moment a text of Iso8601 names: "YYYY-MM-DDThh:mm:ss+hh:mm", with or without the
// milliseconds, "Z" for "+00:00" too. Nothing for any other text (or a day that does not
// exist).
std::optional<std::chrono::system_clock::time_point> ParseIso8601(std::string_view text);

// A moment as a person names it: "YYYY-MM-DD" (its midnight), "YYYY-MM-DDThh:mm" or
// "YYYY-MM-DDThh:mm:ss", in the zone the system is set to now; or a full Iso8601 text, with
// its own offset. Nothing for any other text.
std::optional<std::chrono::system_clock::time_point> ParseLocalMoment(std::string_view text);

}  // namespace ctflash::run
