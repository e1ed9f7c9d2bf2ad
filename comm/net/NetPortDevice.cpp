#include "comm/net/NetPortDevice.h"

#include "comm/Deadline.h"
#include "comm/DeviceRead.h"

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
// A server cannot say when a byte has left its serial side, and one told that the
// connection ended drops what its device has not taken yet: ser2net flushes the device's
// output on close once the driver counts nothing queued, and neither a pseudo-terminal nor
// a USB adapter counts the bytes still on their way. The last bytes written, such as the end
// byte returned to the receiver, are given this long before the connection ends.
constexpr std::chrono::milliseconds SettleTime{200};

}  // namespace

NetPortDevice::~NetPortDevice() { Close(); }

IoResult NetPortDevice::Read(std::uint8_t* buf, std::uint32_t n, std::chrono::milliseconds gap,
                             std::chrono::milliseconds total) {
    if (!link_.IsOpen()) return {0, IoEnd::StartFailed};
    // The link's inbox is this device's read-ahead: bytes that came before the connection
    // ended are still handed out first.
    const auto waiting = [this](std::uint8_t* at, std::uint32_t want) {
        return static_cast<std::uint32_t>(link_.Take(at, want));
    };
    const auto step = [this](std::uint8_t* at, std::uint32_t want, const Deadline& limit,
                             bool) -> ReadStep {
        if (link_.Gone()) return {0, IoEnd::DeviceGone};
        link_.WaitForData(limit);
        return {static_cast<std::uint32_t>(link_.Take(at, want))};
    };
    return ReadByRules(buf, n, gap, total, waiting, step);
}

IoResult NetPortDevice::Write(const std::uint8_t* buf, std::uint32_t n,
                              std::chrono::milliseconds total) {
    if (!link_.IsOpen()) return {0, IoEnd::StartFailed};
    bool gone = false;
    const auto count = static_cast<std::uint32_t>(link_.Write(buf, n, Deadline(total), gone));
    if (count > 0) lastWrite_ = std::chrono::steady_clock::now();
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

bool NetPortDevice::Close() {
    if (link_.IsOpen() && lastWrite_) {
        // Only time is waited for; a server that ends the connection meanwhile ends it early.
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - *lastWrite_);
        if (since < SettleTime) link_.WaitUntil(Deadline(SettleTime - since), [] { return false; });
    }
    lastWrite_.reset();
    return link_.Close(Deadline(GensioLink::CloseTime));
}

PortLowLatency NetPortDevice::LowLatency() const {
    return {false, TextId::LowLatencyNotNetwork};
}

}  // namespace ctflash::net
