#pragma once
// Sits on the line between a sender (side A) and a receiving side (side B), passes every
// byte on at once and notes when the first block began and when EOT went out, by following
// the sender's framing (a data byte equal to EOT inside a block is no EOT). Bytes from B
// are dropped until release(), so a request "C" cannot reach a sender that has not yet
// purged its port (and a receiver that repeats "C" cannot pile several up for it).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ctflash::bench {

class LineRelay {
  public:
    using Clock = std::chrono::steady_clock;

    // feedFlashDone: once B answered EOT, send A the end byte 0xA0, as a receiver that
    // finished its flash write would. lrzsz rx knows nothing of it, and answers a single
    // EOT with NAK (it wants EOT twice), which the upload does not repeat.
    LineRelay(int sideA, int sideB, bool feedFlashDone);
    ~LineRelay();
    LineRelay(const LineRelay&) = delete;
    LineRelay& operator=(const LineRelay&) = delete;

    void release() { released_ = true; }

    // Seconds from the first byte of the first block to EOT; nullopt when either is missing.
    std::optional<double> blocksToEot() const;
    // The same for every upload on the line in turn (a station sends one unit after another):
    // seconds from its first block to its EOT, those that reached EOT.
    std::vector<double> blockPhases() const;
    std::uint64_t bytesAtoB() const { return bytesAtoB_; }

  private:
    void run();
    void fromA(const std::uint8_t* p, std::size_t n);
    void fromB(const std::uint8_t* p, std::size_t n);

    int a_, b_;
    bool feedFlashDone_;
    std::atomic<bool> released_{false};
    std::atomic<bool> stop_{false};
    std::string toA_, toB_;
    std::size_t frameLeft_ = 0;
    bool eotSeen_ = false;
    bool flashDoneFed_ = false;
    std::atomic<std::uint64_t> bytesAtoB_{0};
    mutable std::mutex times_;
    std::optional<Clock::time_point> firstBlock_, eot_;
    std::optional<Clock::time_point> phaseStart_;  // the first block of the upload under way
    std::vector<double> phases_;
    std::thread thread_;
};

}  // namespace ctflash::bench
