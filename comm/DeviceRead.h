#pragma once
// The read of every port device, by the rules of the port transfers: what already waits
// (read ahead) is handed out first; then steps on the device, each waiting no longer than
// `total` from the start allows and, once a first byte came, no longer than `gap` after the
// last one. A device gives what waits and one step of its own; the rules live here once.
#include <chrono>
#include <cstdint>
#include <optional>

#include "comm/Deadline.h"
#include "comm/PortDevice.h"

namespace ctflash {

// What one step on the device did.
struct ReadStep {
    std::uint32_t moved = 0;      // bytes it put where it was told
    IoEnd end = IoEnd::Finished;  // StartFailed or DeviceGone end the read
    bool last = false;            // it ran the rest of the read itself (the driver's time-outs)
};

// `waiting(at, want)` moves up to `want` bytes that wait already and returns how many;
// `step(at, want, limit, anyYet)` waits until `limit` at most and says what it moved (`anyYet`:
// a byte came already, so the gap rule runs). A step that moves nothing before the limit
// passed is simply asked again, until the limit has passed.
template <class Waiting, class Step>
IoResult ReadByRules(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                     std::chrono::milliseconds total, Waiting&& waiting, Step&& step) {
    IoResult result;
    // Bytes read ahead count as already received, as if they still waited in the driver:
    // enough of them end the read at once.
    result.count = waiting(buf, n);
    if (result.count == n) return result;
    const Deadline whole(total);
    std::optional<Deadline> quiet;  // runs only once a first byte has come
    if (result.count > 0) quiet.emplace(gap);
    while (result.count < n) {
        const Deadline& limit = quiet ? Deadline::earlier(whole, *quiet) : whole;
        if (limit.expired()) return result;
        const ReadStep s = step(buf + result.count, n - result.count, limit, quiet.has_value());
        result.count += s.moved;
        if (s.end != IoEnd::Finished) {
            // A read that got bytes and then lost its device ended on the device going away.
            result.end =
                s.end == IoEnd::StartFailed && result.count > 0 ? IoEnd::DeviceGone : s.end;
            return result;
        }
        if (s.last) return result;
        if (s.moved > 0) quiet.emplace(gap);
    }
    return result;
}

}  // namespace ctflash
