#pragma once
// Runs ctflash-sim as a real process and talks to it through the pty slave it prints, the
// way the tool would: raw, with time-outs on every read.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/CRC.h"
#include "tests/support/Process.h"
#include "tests/support/PtyPair.h"
#include "tests/support/Files.h"
#include "tests/support/SimPeer.h"
#include "tests/support/Timing.h"

namespace ctflash::test {


// The far end of the sim's pseudo-terminal.
class SlaveLine {
public:
    explicit SlaveLine(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) throw std::runtime_error("cannot open " + path);
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~SlaveLine() { ::close(fd_); }
    SlaveLine(const SlaveLine&) = delete;
    SlaveLine& operator=(const SlaveLine&) = delete;

    void write(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else {
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, 2000) <= 0) throw std::runtime_error("slave write stalled");
            }
        }
    }
    void write(std::uint8_t byte) const { write(Bytes{byte}); }

    // Up to `count` bytes; stops after `quietMs` without a byte.
    Bytes read(std::size_t count, int quietMs = 1500) const {
        Bytes out;
        while (out.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN)) break;
            std::uint8_t buf[2048];
            ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    // Bytes up to and including `last`, or what came before the line went quiet.
    Bytes readThrough(std::uint8_t last, int quietMs = 1500) const {
        Bytes out;
        for (;;) {
            Bytes b = read(1, quietMs);
            if (b.empty()) return out;
            out.push_back(b[0]);
            if (b[0] == last) return out;
        }
    }

private:
    int fd_ = -1;
};


// One block on the line, framed here independently of the sim's own framing.
inline Bytes Block(std::uint8_t number, const Bytes& data, std::size_t offset) {
    Bytes b{STX, number, static_cast<std::uint8_t>(~number)};
    for (std::size_t i = 0; i < BlockDataSize; ++i)
        b.push_back(offset + i < data.size() ? data[offset + i] : SUB);
    const std::uint16_t crc = Crc16(b.data() + 3, BlockDataSize);
    b.push_back(static_cast<std::uint8_t>(crc >> 8));
    b.push_back(static_cast<std::uint8_t>(crc));
    return b;
}

// A scratch file name unique to this test process.
inline std::string TempPath(const std::string& name) {
    return "/tmp/ctflash-sim-test-" + std::to_string(::getpid()) + "-" + name;
}

inline bool HaveProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace ctflash::test
