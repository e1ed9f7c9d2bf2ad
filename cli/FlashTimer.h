#pragma once
// The console's flash-write timer: once armed, it sets FlashTimeoutFlag after FlashTimeoutMs
// unless it is disarmed first. It fires at most once per arming.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ctflash {

class FlashTimer {
public:
    explicit FlashTimer(std::chrono::milliseconds interval);
    ~FlashTimer();
    FlashTimer(const FlashTimer&) = delete;
    FlashTimer& operator=(const FlashTimer&) = delete;

    // FlashTimeoutFlag := false and the count starts afresh.
    void Arm();
    void Disarm();

private:
    void Run();

    const std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

}  // namespace ctflash
