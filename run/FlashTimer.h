#pragma once
// The console's flash-write timer: once armed, it sets the exchange's FlashTimeoutFlag after
// its interval unless it is disarmed first. It fires at most once per arming.
#include <atomic>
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

    // flag := false and the count starts afresh; `flag` must live until Disarm or the end.
    void Arm(std::atomic<bool>& flag);
    void Disarm();

private:
    void Run();

    const std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool stopping_ = false;
    std::atomic<bool>* flag_ = nullptr;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

}  // namespace ctflash
