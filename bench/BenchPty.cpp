/*
 * Opens a pseudo-terminal master, unlocks its slave and keeps one raw descriptor of it; openSlave
 * and the constructor share OpenRawTty, so both get the same settings.
 */
#include "bench/BenchPty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace ctflash::bench {

int OpenRawTty(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    termios t{};
    tcgetattr(fd, &t);
    // Turns off echo, line editing, signal keys and CR/NL translation, so that block bytes such as
    // 0x03 or 0x0D pass unchanged.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

BenchPty::BenchPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("cannot make a pseudo-terminal");
    // ptsname returns a static buffer that a later call overwrites, hence the copy.
    slavePath_ = ptsname(master_);
    keep_ = OpenRawTty(slavePath_);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

BenchPty::~BenchPty() {
    if (keep_ >= 0) ::close(keep_);
    if (master_ >= 0) ::close(master_);
}

int BenchPty::openSlave() const { return OpenRawTty(slavePath_); }

}  // namespace ctflash::bench
