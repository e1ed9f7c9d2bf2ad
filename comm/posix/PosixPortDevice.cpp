// Reads and writes on a POSIX serial descriptor (opened non-blocking, VMIN = VTIME = 0),
// with every wait a poll() on the time left. A signal during a wait only resumes it.
#include "comm/posix/PosixPortDevice.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include "comm/Deadline.h"
#include "comm/DeviceRead.h"
#include "comm/posix/LowLatency.h"

namespace ctflash::device {

namespace {

enum class Ready { Yes, TimedOut, Gone, NotOpen };

// Waits until `fd` is ready for `events` or `limit` passes. Hang-up or error on the
// descriptor (a device unplugged, a pty whose other end closed) ends the wait at once.
Ready WaitFor(int fd, short events, const Deadline& limit) {
    for (;;) {
        int ms = limit.remainingMs();
        if (ms <= 0) return Ready::TimedOut;
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Ready::Gone;
        }
        if (r == 0) continue;  // the loop's check above decides whether time is up
        if (p.revents & POLLNVAL) return Ready::NotOpen;
        if (p.revents & events) return Ready::Yes;
        if (p.revents & (POLLHUP | POLLERR)) return Ready::Gone;
    }
}

}  // namespace

PosixPortDevice::~PosixPortDevice() { Close(); }

void PosixPortDevice::RequestLowLatency() {
    lowLatency_ = device::RequestLowLatency(fd_, lowLatencyChanged_);
}

bool PosixPortDevice::Close() {
    if (fd_ < 0) return false;
    ahead_.drop();
    if (lowLatencyChanged_) RestoreLowLatency(fd_);
    lowLatencyChanged_ = false;
    // Give up exclusivity explicitly: a pty slave keeps the flag while its master lives.
    ::ioctl(fd_, TIOCNXCL);
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
}

bool PosixPortDevice::Purge() {
    ahead_.drop();
    return fd_ >= 0 && ::tcflush(fd_, TCIOFLUSH) == 0;
}

IoResult PosixPortDevice::Read(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                               std::chrono::milliseconds total) {
    if (fd_ < 0) return {0, IoEnd::StartFailed};
    const auto waiting = [this](std::uint8_t* at, std::uint32_t want) {
        return ahead_.take(at, want);
    };
    const auto step = [this](std::uint8_t* at, std::uint32_t want, const Deadline& limit,
                             bool) -> ReadStep {
        switch (WaitFor(fd_, POLLIN, limit)) {
            case Ready::Yes:
                break;
            case Ready::TimedOut:
                return {};
            case Ready::Gone:
                return {0, IoEnd::DeviceGone};
            case Ready::NotOpen:
                return {0, IoEnd::StartFailed};
        }
        // Takes all the driver holds; what this read does not need waits for the next one.
        const ssize_t got = ::read(fd_, ahead_.room(), ahead_.capacity());
        if (got > 0) {
            ahead_.filled(static_cast<std::size_t>(got));
            return {ahead_.take(at, want)};
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return {};
        // Readable but nothing to read, or an I/O error: the device went away.
        if (got == 0 || errno == EIO) return {0, IoEnd::DeviceGone};
        return {0, IoEnd::StartFailed};
    };
    return ReadByRules(buf, n, gap, total, waiting, step);
}

IoResult PosixPortDevice::Write(const std::uint8_t* buf, std::uint32_t n,
                                std::chrono::milliseconds total) {
    IoResult result;
    if (fd_ < 0) return {0, IoEnd::StartFailed};
    const Deadline whole(total);
    bool started = false;
    while (result.count < n) {
        ssize_t put = ::write(fd_, buf + result.count, n - result.count);
        if (put > 0) {
            result.count += static_cast<std::uint32_t>(put);
            started = true;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put == 0 || errno == EAGAIN) {  // the driver's queue is full: wait for room
            started = true;
            switch (WaitFor(fd_, POLLOUT, whole)) {
                case Ready::Yes:
                    continue;
                case Ready::TimedOut:
                    return result;
                case Ready::Gone:
                case Ready::NotOpen:
                    result.end = IoEnd::DeviceGone;
                    return result;
            }
        }
        if (put < 0 && errno == EIO) {
            result.end = IoEnd::DeviceGone;
        } else {
            // EBADF and the like: the descriptor is no port we can write to.
            result.end = started ? IoEnd::DeviceGone : IoEnd::StartFailed;
        }
        return result;
    }
    return result;
}

}  // namespace ctflash::device
