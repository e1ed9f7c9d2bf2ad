#pragma once
// How long a call took, in milliseconds on the monotonic clock.
#include <chrono>

namespace ctflash::test {

template <class F>
double ElapsedMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace ctflash::test
