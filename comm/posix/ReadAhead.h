#pragma once
// Bytes the port layer took from the driver beyond what a read asked for. The capture reads
// its data one byte per call; taking whatever the driver holds in one read() and handing it
// out from here spares two system calls per byte. Bytes wait here exactly as they would in
// the driver's queue: a read that finds enough here ends at once, one that does not waits
// with its own time-outs. The buffer belongs to one descriptor; open, close and purge empty
// it, so nothing read ahead outlives the port it came from or survives a purge.
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace ctflash::device {

class ReadAhead {
  public:
    // Moves up to n buffered bytes of `fd` to out; returns how many (0 when the buffer
    // holds bytes of another descriptor, which it then drops).
    std::uint32_t take(int fd, std::uint8_t* out, std::uint32_t n);
    // One non-blocking read() of `fd` into the empty buffer; returns its result.
    ssize_t fill(int fd);
    void drop();

  private:
    int fd_ = -1;
    std::array<std::uint8_t, 4096> buf_{};
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

// The one of the program: one port, read by the running job's worker alone.
ReadAhead& PortReadAhead();

}  // namespace ctflash::device
