/*
 * Runs one thread that sets the armed flag once the interval has passed. Arm, Disarm and the
 * destructor change the shared state under mutex_ and then wake the thread to look at it afresh.
 */
#include "run/FlashTimer.h"

namespace ctflash {

// thread_ is declared last, so the mutex and the state exist before Run uses them.
FlashTimer::FlashTimer(std::chrono::milliseconds interval)
    : interval_(interval), thread_([this] { Run(); }) {}

FlashTimer::~FlashTimer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FlashTimer::Arm(std::atomic<bool>& flag) {
    {
        std::lock_guard lock(mutex_);
        flag_ = &flag;
        *flag_ = false;
        armed_ = true;
        deadline_ = std::chrono::steady_clock::now() + interval_;
    }
    wake_.notify_all();
}

void FlashTimer::Disarm() {
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }
    wake_.notify_all();
}

void FlashTimer::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // A wait can time out just as Arm moves the deadline or Disarm runs, so both are checked
        // again under the lock before firing.
        if (!armed_) {
            wake_.wait(lock);
        } else if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
                   std::chrono::steady_clock::now() >= deadline_) {
            *flag_ = true;
            armed_ = false;
        }
    }
}

}  // namespace ctflash
