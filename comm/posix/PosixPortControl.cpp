// Opening, setting up, purging and closing a serial port on a POSIX system.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "comm/PortDevice.h"
#include "comm/posix/DevicePath.h"
#include "comm/posix/LowLatency.h"
#include "comm/posix/OpenFailureReason.h"
#include "comm/posix/ReadAhead.h"

namespace ctflash::device {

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

// A pseudo-terminal or a plain device has no modem lines or exclusivity; that is no failure.
bool NotSupported(int err) { return err == ENOTTY || err == EINVAL; }

}  // namespace

bool OpenDevice(const std::string& name, std::uint32_t baud, PortHandleType& handle,
                PortOpenFailure& why) {
    PortReadAhead().drop();  // the new descriptor may reuse an old number
    const std::string path = DevicePath(name);
    // Non-blocking: every wait is a poll() with its own time limit.
    handle = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        handle = NoPort;
        Fail(why, "open", errno, path);
        if (path != name && why.reason == "no such device") why.reason += " (" + path + ")";
        return false;
    }
    // A file or /dev/null opens too; say so before it is locked or set up.
    if (!::isatty(handle)) return Fail(why, "open", ENOTTY, path);
    // The port is ours alone, as the original exclusive open had it: another program that
    // honours locks (or opens after TIOCEXCL) is refused.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) return Fail(why, "lock", errno, path);
    if (::ioctl(handle, TIOCEXCL) != 0 && !NotSupported(errno))
        return Fail(why, "exclusive", errno, path);

    termios tio{};
    if (::tcgetattr(handle, &tio) != 0) return Fail(why, "configure", errno, path);
    speed_t speed{};
    if (!BaudConstant(baud, speed)) {
        why.err = EINVAL;
        why.step = "configure";
        why.reason = "unsupported baud rate " + std::to_string(baud);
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
        ::tcsetattr(handle, TCSANOW, &tio) != 0)
        return Fail(why, "configure", errno, path);

    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(handle, TIOCMBIS, &lines) != 0 && !NotSupported(errno))
        return Fail(why, "modem lines", errno, path);

    // Each block waits for its ACK: a USB adapter's latency timer would hold that byte back.
    NoteLowLatency(RequestLowLatency(handle));
    why = PortOpenFailure{};
    return true;
}

bool CloseDevice(PortHandleType handle) {
    if (handle < 0) return false;
    PortReadAhead().drop();
    RestoreLowLatency(handle);
    // Give up exclusivity explicitly: a pty slave keeps the flag while its master lives.
    ::ioctl(handle, TIOCNXCL);
    return ::close(handle) == 0;
}

bool PurgeDevice(PortHandleType handle) {
    PortReadAhead().drop();
    return handle >= 0 && ::tcflush(handle, TCIOFLUSH) == 0;
}

PortLowLatency ProbeDeviceLowLatency(const std::string& name) {
    const std::string path = DevicePath(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {false, "not tried: " + OpenFailureReason(errno, path)};
    PortLowLatency result;
    if (!::isatty(fd)) {
        result = {false, "not tried: " + OpenFailureReason(ENOTTY, path)};
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Held by a program that may rely on the flag as it is: leave it alone.
        result = {false, "not tried: " + OpenFailureReason(errno, path)};
    } else {
        result = TryLowLatency(fd);
    }
    ::close(fd);
    return result;
}

std::vector<std::string> DefaultPortNames() {
    // The devices behind COM1..COM4.
    return {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
}

}  // namespace ctflash::device
