#include "sim/PtyEndpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "sim/SimStop.h"

namespace ctflash::sim {

namespace {
constexpr auto PollSlice = std::chrono::milliseconds(100);  // how often a wait looks at stop
constexpr auto WriteStall = std::chrono::seconds(5);

std::runtime_error SysError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

PtyEndpoint::PtyEndpoint() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0) throw SysError("cannot open a pseudo-terminal");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        ::close(master_);
        throw SysError("cannot unlock the pseudo-terminal");
    }
    const char* name = ptsname(master_);
    slavePath_ = name ? name : "";
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0) {
        ::close(master_);
        throw SysError("cannot open " + slavePath_);
    }
    // Raw from the start: nothing we write before the tool opens the port is echoed or
    // translated (CR LF of the flash report must stay as they are).
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    tcsetattr(slave_, TCSANOW, &t);
}

PtyEndpoint::~PtyEndpoint() {
    if (!link_.empty()) ::unlink(link_.c_str());
    settle();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void PtyEndpoint::settle() {
    // Closing the master hangs the slave up, and the hang-up discards what the tool has not
    // read yet (the last ACK, the echoed end byte). Give it the time to read them, as long
    // as it keeps taking bytes.
    // Bytes written to the master reach the slave's queue a moment later (the kernel
    // pushes them from a work queue), so an empty queue counts only when seen twice.
    constexpr auto Patience = std::chrono::milliseconds(500);
    int last = -1;
    int emptySeen = 0;
    auto giveUp = Clock::now() + Patience;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int queued = 0;
        if (::ioctl(slave_, FIONREAD, &queued) != 0) return;
        if (queued <= 0) {
            if (++emptySeen == 2) return;
            continue;
        }
        emptySeen = 0;
        if (queued != last) {
            last = queued;
            giveUp = Clock::now() + Patience;
        }
        if (Clock::now() >= giveUp) return;
    }
}

void PtyEndpoint::makeLink(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            throw std::runtime_error(path + " exists and is not a symlink; not replacing it");
        ::unlink(path.c_str());
    }
    if (::symlink(slavePath_.c_str(), path.c_str()) != 0)
        throw SysError("cannot make the symlink " + path);
    link_ = path;
}

void PtyEndpoint::setBaud(std::uint32_t baud) {
    rxLine_.setBaud(baud);
    txLine_.setBaud(baud);
}

bool PtyEndpoint::waitFor(short events, Clock::time_point deadline) {
    for (;;) {
        ThrowIfStopRequested();
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto slice = std::min<Clock::duration>(deadline - now, PollSlice);
        const int ms = static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(slice).count());
        pollfd p{master_, events, 0};
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno != EINTR) throw SysError("poll on the pseudo-terminal failed");
        if (r <= 0) continue;
        if (p.revents & events) return true;
        // POLLHUP without data: nobody holds the slave. Our own descriptor prevents that,
        // but should it happen, wait out the slice instead of spinning.
        std::this_thread::sleep_for(std::min<Clock::duration>(slice, std::chrono::milliseconds(10)));
    }
}

std::size_t PtyEndpoint::readSome(std::uint8_t* buf, std::size_t max, Clock::time_point deadline) {
    max = std::min(max, rxLine_.chunkBytes());
    while (max > 0 && waitFor(POLLIN, deadline)) {
        const ssize_t n = ::read(master_, buf, max);
        if (n > 0) {
            // Bytes that were already waiting when the last ones had passed came right
            // behind them.
            rxLine_.pass(static_cast<std::size_t>(n), rxWaiting_);
            int queued = 0;
            rxWaiting_ = ::ioctl(master_, FIONREAD, &queued) == 0 && queued > 0;
            return static_cast<std::size_t>(n);
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            throw SysError("read from the pseudo-terminal failed");
        if (n < 0 && errno == EIO)  // the other end is closed right now: wait, do not spin
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

std::optional<std::uint8_t> PtyEndpoint::readByte(Clock::time_point deadline) {
    std::uint8_t b = 0;
    if (readSome(&b, 1, deadline) == 1) return b;
    return std::nullopt;
}

std::size_t PtyEndpoint::readExact(std::uint8_t* buf, std::size_t count, Clock::duration gap) {
    std::size_t got = 0;
    while (got < count) {
        const std::size_t n = readSome(buf + got, count - got, Clock::now() + gap);
        if (n == 0) break;
        got += n;
    }
    return got;
}

std::size_t PtyEndpoint::drain(Clock::duration quiet) {
    std::size_t dropped = 0;
    std::uint8_t buf[256];
    while (std::size_t n = readSome(buf, sizeof buf, Clock::now() + quiet)) dropped += n;
    return dropped;
}

bool PtyEndpoint::writeRaw(const std::uint8_t* data, std::size_t count) {
    std::size_t done = 0;
    auto stall = Clock::now() + WriteStall;  // moves on with every byte taken
    while (done < count) {
        const ssize_t n = ::write(master_, data + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            stall = Clock::now() + WriteStall;
            continue;
        }
        const int err = errno;
        if (n < 0 && err != EAGAIN && err != EINTR && err != EIO)
            throw SysError("write to the pseudo-terminal failed");
        if (!waitFor(POLLOUT, stall)) return false;
        if (n < 0 && err == EIO) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool PtyEndpoint::write(const std::uint8_t* data, std::size_t count) {
    const std::size_t step = txLine_.chunkBytes();
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(step, count - done);
        // A byte leaves only once the line would have carried it; the rest of this write
        // follows on without a pause.
        txLine_.pass(n, done > 0);
        if (!writeRaw(data + done, n)) return false;
        done += n;
    }
    return true;
}

bool PtyEndpoint::write(std::string_view bytes) {
    return write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace ctflash::sim
