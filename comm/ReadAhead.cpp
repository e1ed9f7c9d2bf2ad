/*
 * Hands out buffered bytes from head_ up to tail_; a refill starts at the front, with room called
 * before the driver's read and filled after it.
 */
#include "comm/ReadAhead.h"

#include <algorithm>
#include <cstring>

namespace ctflash::device {

std::uint32_t ReadAhead::take(std::uint8_t* out, std::uint32_t n) {
    const std::size_t count = std::min<std::size_t>(n, tail_ - head_);
    std::memcpy(out, buf_.data() + head_, count);
    head_ += count;
    if (head_ == tail_) head_ = tail_ = 0;
    return static_cast<std::uint32_t>(count);
}

std::uint8_t* ReadAhead::room() {
    drop();
    return buf_.data();
}

void ReadAhead::filled(std::size_t count) {
    head_ = 0;
    // Clamped, so that take never copies from beyond the array.
    tail_ = std::min(count, Capacity);
}

void ReadAhead::drop() { head_ = tail_ = 0; }

}  // namespace ctflash::device
