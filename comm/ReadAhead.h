#pragma once
// Bytes a port device took from its driver beyond what a read asked for. The capture reads
// its data one byte per call; taking whatever the driver holds in one call and handing it
// out from here spares the system calls of every later byte. Bytes wait here exactly as
// they would in the driver's queue: a read that finds enough here ends at once, one that
// does not waits with its own time-outs. Each open device has its own; purge and close
// empty it, so nothing read ahead survives a purge or outlives the device it came from.
// No system call here: each device fills it its own way.
#include <array>
#include <cstddef>
#include <cstdint>

namespace ctflash::device {

class ReadAhead {
  public:
    // Moves up to n buffered bytes to out; returns how many.
    std::uint32_t take(std::uint8_t* out, std::uint32_t n);
    // Empties the buffer and gives its room for one read from the driver; `filled` then
    // says how many bytes that read put there.
    std::uint8_t* room();
    static constexpr std::size_t capacity() { return Capacity; }
    void filled(std::size_t count);
    void drop();
    bool empty() const { return head_ == tail_; }

  private:
    static constexpr std::size_t Capacity = 4096;
    std::array<std::uint8_t, Capacity> buf_{};
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

}  // namespace ctflash::device
