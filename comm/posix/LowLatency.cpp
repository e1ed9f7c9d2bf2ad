/*
 * On Linux, reads and changes the ASYNC_LOW_LATENCY flag through the serial ioctls; elsewhere it
 * reports that the system has no such setting. A request leaves the flag on and tells through
 * `changed` whether a restore is due, while a try switches it off again itself. Both return early
 * when the flag is already on, so a setting that was there before stays in place.
 */
#include "comm/posix/LowLatency.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace ctflash::device {

#ifdef __linux__

namespace {

PortLowLatency NotOffered() { return {false, TextId::LowLatencyNotOffered}; }

// Reads the driver's settings; false (and `result` filled) when it has none.
bool ReadSerial(int fd, serial_struct& ss, PortLowLatency& result) {
    if (::ioctl(fd, TIOCGSERIAL, &ss) == 0) return true;
    // Saved at once, because building the messages below may change errno.
    const int err = errno;
    result = err == ENOTTY || err == EINVAL
                 ? NotOffered()
                 : PortLowLatency{false, {TextId::LowLatencyCannotAsk, {std::strerror(err)}}};
    return false;
}

// Sets the flag to `on`; true when the driver says it now holds that value.
bool SetFlag(int fd, bool on, int& err) {
    // TIOCSSERIAL writes the whole structure, so the current settings are read first and only the
    // one flag is altered.
    serial_struct ss{};
    if (::ioctl(fd, TIOCGSERIAL, &ss) != 0) {
        err = errno;
        return false;
    }
    if (on)
        ss.flags |= ASYNC_LOW_LATENCY;
    else
        ss.flags &= ~ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &ss) != 0) {
        err = errno;
        return false;
    }
    // Some drivers accept the call and keep their own value: believe only a re-read.
    serial_struct now{};
    // A false return with `err` at 0 means that the driver took the call but the re-read failed or
    // showed another value.
    err = 0;
    return ::ioctl(fd, TIOCGSERIAL, &now) == 0 && ((now.flags & ASYNC_LOW_LATENCY) != 0) == on;
}

PortLowLatency Refused(int err) {
    // 0 is the case where the call went through but the flag was not seen to hold; to the user
    // that is the same as a driver without the setting.
    if (err == 0 || err == ENOTTY || err == EINVAL) return NotOffered();
    return {false, {TextId::LowLatencyRefused, {std::strerror(err)}}};
}

}  // namespace

// `changed` becomes true only when this call switched the flag on; with the flag on beforehand it
// stays false, and the close has nothing to undo.
PortLowLatency RequestLowLatency(int fd, bool& changed) {
    changed = false;
    serial_struct ss{};
    PortLowLatency result;
    if (!ReadSerial(fd, ss, result)) return result;
    if (ss.flags & ASYNC_LOW_LATENCY) return {true, TextId::LowLatencyWasOn};
    int err = 0;
    if (!SetFlag(fd, true, err)) return Refused(err);
    changed = true;
    return {true, TextId::LowLatencyOn};
}

void RestoreLowLatency(int fd) {
    int err = 0;
    // The outcome is dropped, as there is no result to report it through.
    SetFlag(fd, false, err);
}

PortLowLatency TryLowLatency(int fd) {
    serial_struct ss{};
    PortLowLatency result;
    if (!ReadSerial(fd, ss, result)) return result;
    if (ss.flags & ASYNC_LOW_LATENCY) return {true, TextId::LowLatencyOnAlready};
    int err = 0;
    // Whether a driver takes the flag shows only by setting it and reading it back.
    const bool took = SetFlag(fd, true, err);
    int ignored = 0;
    if (took) SetFlag(fd, false, ignored);
    return took ? PortLowLatency{true, TextId::LowLatencyAvailable} : Refused(err);
}

#else

// `changed` is set here too, so a caller can read it on any system.
PortLowLatency RequestLowLatency(int, bool& changed) {
    changed = false;
    return {false, TextId::LowLatencyNotOnSystem};
}
void RestoreLowLatency(int) {}
PortLowLatency TryLowLatency(int) { return {false, TextId::LowLatencyNotOnSystem}; }

#endif

}  // namespace ctflash::device
