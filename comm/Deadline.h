#pragma once
// A point in time on the monotonic clock, with the time left until it in whole milliseconds
// as poll() wants it. The port transfers time their 500 ms and 500 + n ms limits with it.
#include <algorithm>
#include <chrono>
#include <climits>

namespace ctflash {

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(std::chrono::milliseconds span) : end_(Clock::now() + span) {}

    bool expired() const { return Clock::now() >= end_; }

    // Milliseconds left, rounded up so that a wait of that length never ends short of the
    // deadline (a wait that ends a fraction early would only spin once more); 0 when passed.
    int remainingMs() const {
        auto left = end_ - Clock::now();
        if (left <= Clock::duration::zero()) return 0;
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
    }

    Clock::time_point end() const { return end_; }

    // The one of the two that comes first.
    static const Deadline& earlier(const Deadline& a, const Deadline& b) {
        return a.end_ <= b.end_ ? a : b;
    }

private:
    Clock::time_point end_;
};

}  // namespace ctflash
