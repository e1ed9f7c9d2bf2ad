#include "comm/net/NetPortDevice.h"

#include <optional>

#include "comm/Deadline.h"

namespace ctflash::net {

namespace {

// A server's answer to a flush takes one round trip.
constexpr std::chrono::milliseconds FlushAnswerTime{300};
// A server holds what its device sent for a moment before it passes it on (ser2net up to
// 20 ms, to send more at once; on a new connection it passes nothing for its first ~50 ms),
// and neither a flush nor a local drop reaches those bytes: a purge goes on dropping until
// the line has been quiet this long, at most PurgeTime.
constexpr std::chrono::milliseconds PurgeQuiet{100};
constexpr std::chrono::milliseconds PurgeTime{400};

}  // namespace

NetPortDevice::~NetPortDevice() { Close(); }

IoResult NetPortDevice::Read(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                             std::chrono::milliseconds total) {
    IoResult result;
    if (!link_.IsOpen()) return {0, IoEnd::StartFailed};
    // Bytes that came before the connection ended are still handed out first.
    result.count = static_cast<std::uint32_t>(link_.Take(buf, n));
    if (result.count == n) return result;
    const Deadline whole(total);
    std::optional<Deadline> quiet;  // runs only once a first byte has come
    if (result.count > 0) quiet.emplace(gap);
    while (result.count < n) {
        if (link_.Gone()) {
            result.end = IoEnd::DeviceGone;
            return result;
        }
        const Deadline& limit = quiet ? Deadline::earlier(whole, *quiet) : whole;
        if (limit.expired()) return result;
        link_.WaitForData(limit);
        const auto got = static_cast<std::uint32_t>(link_.Take(buf + result.count, n - result.count));
        if (got > 0) {
            result.count += got;
            quiet.emplace(gap);
        }
    }
    return result;
}

IoResult NetPortDevice::Write(const std::uint8_t* buf, std::uint32_t n,
                              std::chrono::milliseconds total) {
    if (!link_.IsOpen()) return {0, IoEnd::StartFailed};
    bool gone = false;
    const auto count = static_cast<std::uint32_t>(link_.Write(buf, n, Deadline(total), gone));
    return {count, gone ? IoEnd::DeviceGone : IoEnd::Finished};
}

bool NetPortDevice::Purge() {
    if (!link_.IsOpen()) return false;
    // A server that did not answer once is not waited for again.
    // A raw TCP port has no serial side to flush: it answers no at once.
    if (serverFlushes_)
        serverFlushes_ = link_.FlushServer(Deadline(FlushAnswerTime));
    link_.Drop();
    const Deadline whole(PurgeTime);
    while (!whole.expired() && link_.WaitForData(Deadline::earlier(whole, Deadline(PurgeQuiet))))
        link_.Drop();
    return true;
}

bool NetPortDevice::Close() { return link_.Close(Deadline(GensioLink::CloseTime)); }

PortLowLatency NetPortDevice::LowLatency() const {
    return {false, TextId::LowLatencyNotNetwork};
}

}  // namespace ctflash::net
