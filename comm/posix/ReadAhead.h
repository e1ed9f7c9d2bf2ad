#pragma once
// Bytes the port layer took from the driver beyond what a read asked for. The capture reads
// its data one byte per call; taking whatever the driver holds in one read() and handing it
// out from here spares two system calls per byte. Bytes wait here exactly as they would in
// the driver's queue: a read that finds enough here ends at once, one that does not waits
// with its own time-outs. Each open port has its own; purge and close empty it, so nothing
// read ahead survives a purge or outlives the port it came from.
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace ctflash::device {

class ReadAhead {
  public:
    // Moves up to n buffered bytes to out; returns how many.
    std::uint32_t take(std::uint8_t* out, std::uint32_t n);
    // One non-blocking read() of `fd` into the empty buffer; returns its result.
    ssize_t fill(int fd);
    void drop();

  private:
    std::array<std::uint8_t, 4096> buf_{};
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

}  // namespace ctflash::device
