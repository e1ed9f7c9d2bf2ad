#pragma once
// The device end of a pseudo-terminal: the tool opens the slave by its path, the virtual
// peer reads and writes the master. The slave is set raw and a slave descriptor of our own
// stays open, so the master never sees a hang-up while the tool has not opened (or has
// closed) its end. Every wait has a deadline; with a baud rate set, bytes are neither taken
// in nor given out faster than that line would carry them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/LinePacer.h"

namespace ctflash::sim {

class PtyEndpoint {
public:
    using Clock = std::chrono::steady_clock;

    // Throws std::runtime_error when no pseudo-terminal can be made.
    PtyEndpoint();
    ~PtyEndpoint();
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    const std::string& slavePath() const { return slavePath_; }

    // Makes `path` a symlink to the slave (replacing an older symlink, never a file);
    // removed again by the destructor. Throws std::runtime_error on failure.
    void makeLink(const std::string& path);

    void setBaud(std::uint32_t baud);

    // Up to `max` bytes that arrived before `deadline`; 0 on time-out. Throws SimStopped.
    std::size_t readSome(std::uint8_t* buf, std::size_t max, Clock::time_point deadline);

    // One byte, or nothing at `deadline`.
    std::optional<std::uint8_t> readByte(Clock::time_point deadline);

    // Reads `count` bytes, giving up when no byte arrives for `gap`. Returns how many came.
    std::size_t readExact(std::uint8_t* buf, std::size_t count, Clock::duration gap);

    // Discards input until the line has been quiet for `quiet`; returns the bytes dropped.
    std::size_t drain(Clock::duration quiet);

    // Writes all bytes (paced). False when the tool stops taking them for 5 s.
    bool write(const std::uint8_t* data, std::size_t count);
    bool write(std::string_view bytes);
    bool writeByte(std::uint8_t byte) { return write(&byte, 1); }

private:
    // Waits for `events` on the master until `deadline`; false on time-out.
    bool waitFor(short events, Clock::time_point deadline);
    bool writeRaw(const std::uint8_t* data, std::size_t count);
    // Waits (briefly) until the tool has read what we wrote.
    void settle();

    int master_ = -1;
    bool rxWaiting_ = false;  // more bytes waited when the last ones read had passed
    int slave_ = -1;
    std::string slavePath_;
    std::string link_;
    LinePacer rxLine_;
    LinePacer txLine_;
};

}  // namespace ctflash::sim
