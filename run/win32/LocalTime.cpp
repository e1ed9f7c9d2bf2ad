// Local time in the zone Windows is set to, or in TZ when TZ is in the C runtime's own form
// ("CET-1CEST": a three-letter name, hours west of UTC, a daylight name), which the runtime
// puts before the system's zone. A TZ in the zone-database form ("Europe/Berlin", as a shell
// from another system or Wine passes it on) would be misread by the runtime as UTC; the system's
// zone is the right one then. The offset is how far the local reading, taken as if it were UTC,
// lies from the moment itself (daylight saving included).
#include "run/LocalTime.h"

#include <time.h>
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace ctflash::run {

namespace {

bool RuntimeReadsTz() {
    const char* tz = std::getenv("TZ");
    if (tz == nullptr || std::strlen(tz) < 4) return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isalpha(static_cast<unsigned char>(tz[i]))) return false;
    return tz[3] == '+' || tz[3] == '-' || std::isdigit(static_cast<unsigned char>(tz[3]));
}

LocalTime FromRuntime(std::chrono::system_clock::time_point t) {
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

// 100 ns ticks since 1601 (FILETIME) <-> seconds since 1970.
constexpr long long TicksPerSecond = 10'000'000;
constexpr long long TicksTo1970 = 116'444'736'000'000'000;

long long Ticks(const SYSTEMTIME& st) {
    FILETIME ft{};
    if (!::SystemTimeToFileTime(&st, &ft)) return 0;
    return static_cast<long long>((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) |
                                  ft.dwLowDateTime);
}

LocalTime FromSystemZone(std::chrono::system_clock::time_point t) {
    const long long seconds = std::chrono::system_clock::to_time_t(t);
    const unsigned long long ticks =
        static_cast<unsigned long long>(seconds * TicksPerSecond + TicksTo1970);
    FILETIME ft{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    if (!::FileTimeToSystemTime(&ft, &utc) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return FromRuntime(t);
    return {local.wYear,
            local.wMonth,
            local.wDay,
            local.wHour,
            local.wMinute,
            local.wSecond,
            static_cast<int>((Ticks(local) - Ticks(utc)) / TicksPerSecond)};
}

}  // namespace

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
    return RuntimeReadsTz() ? FromRuntime(t) : FromSystemZone(t);
}

}  // namespace ctflash::run
