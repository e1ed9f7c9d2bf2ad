#pragma once
// A pseudo-terminal pair for tests: the slave's path is what the port layer opens (as it
// would open /dev/ttyUSB0); the test plays the device on the other end through the master.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ctflash::test {

class PtyPair {
public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("cannot make a pseudo-terminal");
        slavePath_ = ptsname(master_);
        // Raw from the start, so nothing the peer writes before the port is opened is
        // echoed or translated.
        int s = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (s >= 0) {
            termios t{};
            tcgetattr(s, &t);
            cfmakeraw(&t);
            tcsetattr(s, TCSANOW, &t);
            ::close(s);
        }
    }
    ~PtyPair() { closeMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }

    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void write(const std::vector<std::uint8_t>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0) throw std::runtime_error("pty write failed");
            done += static_cast<std::size_t>(n);
        }
    }
    void write(const std::string& bytes) const {
        write(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }

    // Reads what the port side wrote: stops at `count` bytes or after `quietMs` without a byte.
    std::vector<std::uint8_t> read(std::size_t count, int quietMs = 300) const {
        std::vector<std::uint8_t> out;
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN)) break;
            std::uint8_t buf[4096];
            std::size_t want = std::min(sizeof buf, count - out.size());
            ssize_t n = ::read(master_, buf, want);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace ctflash::test
