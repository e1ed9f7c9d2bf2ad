/*
 * Unread bytes lie from head_ up to tail_; fill() discards them before its read(), so a caller
 * takes what it still needs first.
 */
#include "comm/posix/ReadAhead.h"

#include <unistd.h>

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

ssize_t ReadAhead::fill(int fd) {
    drop();
    const ssize_t got = ::read(fd, buf_.data(), buf_.size());
    // A result of 0 or -1 leaves the buffer empty.
    if (got > 0) tail_ = static_cast<std::size_t>(got);
    return got;
}

void ReadAhead::drop() { head_ = tail_ = 0; }

}  // namespace ctflash::device
