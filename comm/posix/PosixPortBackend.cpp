// Opening and setting up a serial port on a POSIX system.
#include "comm/posix/PosixPortBackend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "comm/PortBackends.h"
#include "comm/posix/DevicePath.h"
#include "comm/posix/LowLatency.h"
#include "comm/posix/OpenFailureReason.h"
#include "comm/posix/PosixPortDevice.h"

namespace ctflash {

namespace device {

namespace {

bool BaudConstant(std::uint32_t baud, speed_t& out) {
    static constexpr std::pair<std::uint32_t, speed_t> rates[] = {
        {300, B300},       {600, B600},     {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},   {9600, B9600},     {19200, B19200},
        {38400, B38400},   {57600, B57600}, {115200, B115200}, {230400, B230400},
#ifdef B460800
        {460800, B460800},
#endif
#ifdef B921600
        {921600, B921600},
#endif
    };
    for (auto [rate, constant] : rates) {
        if (rate == baud) {
            out = constant;
            return true;
        }
    }
    return false;
}

bool Fail(PortOpenFailure& why, const char* step, int err, const std::string& path) {
    why.err = err;
    why.step = step;
    why.reason = OpenFailureReason(err, path);
    return false;
}

PortLowLatency NotTried(Message why) {
    return {false, Message(TextId::LowLatencyNotTried, {std::move(why)})};
}

// A pseudo-terminal or a plain device has no modem lines or exclusivity; that is no failure.
bool NotSupported(int err) { return err == ENOTTY || err == EINVAL; }

}  // namespace

bool PosixPortBackend::Open(const std::string& name, std::uint32_t baud,
                            std::unique_ptr<PortDevice>& device, PortOpenFailure& why) const {
    device.reset();
    const std::string path = DevicePath(name);
    // Non-blocking: every wait is a poll() with its own time limit.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(why, "open", errno, path);
        if (path != name && why.reason.id == TextId::OpenNoSuchDevice)
            why.reason = Message(TextId::OpenNoSuchDeviceAt, {path});
        return false;
    }
    auto opened = std::make_unique<PosixPortDevice>(fd);
    PosixPortDevice& port = *opened;
    device = std::move(opened);
    // A file or /dev/null opens too; say so before it is locked or set up.
    if (!::isatty(fd)) return Fail(why, "open", ENOTTY, path);
    // The port is ours alone, as the original exclusive open had it: another program that
    // honours locks (or opens after TIOCEXCL) is refused.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return Fail(why, "lock", errno, path);
    if (::ioctl(fd, TIOCEXCL) != 0 && !NotSupported(errno))
        return Fail(why, "exclusive", errno, path);

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return Fail(why, "configure", errno, path);
    speed_t speed{};
    if (!BaudConstant(baud, speed)) {
        why.err = EINVAL;
        why.step = "configure";
        why.reason = Message(TextId::OpenUnsupportedBaud, {std::to_string(baud)});
        return false;
    }
    // Raw binary: every byte passes untouched. Software flow control goes too, though the
    // original kept it as found: the Linux default has it on, and it would swallow every
    // 0x11/0x13 byte of a block. Hardware flow control (CRTSCTS) stays as the port had it.
    tio.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // Reads never block in the driver; the transfers time every wait themselves.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0)
        return Fail(why, "configure", errno, path);

    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && !NotSupported(errno))
        return Fail(why, "modem lines", errno, path);

    // Each block waits for its ACK: a USB adapter's latency timer would hold that byte back.
    port.RequestLowLatency();
    why = PortOpenFailure{};
    return true;
}

PortLowLatency PosixPortBackend::ProbeLowLatency(const std::string& name) const {
    const std::string path = DevicePath(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return NotTried(OpenFailureReason(errno, path));
    PortLowLatency result;
    if (!::isatty(fd)) {
        result = NotTried(OpenFailureReason(ENOTTY, path));
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Held by a program that may rely on the flag as it is: leave it alone.
        result = NotTried(OpenFailureReason(errno, path));
    } else {
        result = TryLowLatency(fd);
    }
    ::close(fd);
    return result;
}

}  // namespace device

const PortBackend& SystemPortBackend() {
    static const device::PosixPortBackend backend;
    return backend;
}

}  // namespace ctflash
