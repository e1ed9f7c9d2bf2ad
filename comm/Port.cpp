/*
 * Holds one port device and runs transfers through it, turning the way each one ended into a byte
 * count or an exception. Opening picks a backend by name and lets it fill in the device; sends and
 * reads then go to that device with a time limit that grows with the byte count. Both receiving
 * calls share one read and differ only in how they treat a short count. With no device held,
 * transfers throw, while purging and closing return false.
 */
#include "comm/Port.h"

#include <chrono>
#include <utility>

#include "comm/Errors.h"
#include "comm/PortBackends.h"

namespace ctflash {

namespace {

using std::chrono::milliseconds;

// For n = 256 this is 500 + 256 = 756 ms; the 64-bit factor keeps the product from overflowing for
// a large n.
milliseconds ReadTotal(std::uint32_t n) {
    return milliseconds(ReadTotalTimeoutConstantMs) +
           milliseconds(std::int64_t{ReadTotalTimeoutMultiplierMs} * n);
}

milliseconds WriteTotal(std::uint32_t n) {
    return milliseconds(WriteTotalTimeoutConstantMs) +
           milliseconds(std::int64_t{WriteTotalTimeoutMultiplierMs} * n);
}

}  // namespace

Port::~Port() { ClosePort(); }

bool Port::OpenPort(const std::string& name, std::uint32_t baud) {
    // The old device goes first, so a failed open leaves the earlier port closed too.
    ClosePort();
    ++openCount_;
    name_ = name;
    lastFailure_ = PortOpenFailure{};
    lowLatency_ = PortLowLatency{};
    const PortBackend* backend = BackendFor(name, lastFailure_);
    if (!backend) return false;
    // The backend works on device_ directly, so a device it set before a later step failed stays
    // held.
    const bool opened = backend->Open(name, baud, device_, lastFailure_);
    if (opened) {
        // Drops anything the backend noted on the way, so that a successful open reads as no
        // failure.
        lastFailure_ = PortOpenFailure{};
        lowLatency_ = device_->LowLatency();
    }
    return opened;
}

bool Port::ClosePort() {
    if (!device_) return false;
    const bool closed = device_->Close();
    // Released even when Close reported failure, so a second call finds nothing to retry and
    // returns false.
    device_.reset();
    return closed;
}

bool Port::PurgePort() { return device_ && device_->Purge(); }

void Port::Adopt(std::unique_ptr<PortDevice> device, std::string name) {
    ClosePort();
    device_ = std::move(device);
    name_ = std::move(name);
    lastFailure_ = PortOpenFailure{};
    lowLatency_ = device_ ? device_->LowLatency() : PortLowLatency{};
}

std::uint32_t Port::PortSend(const void* buf, std::uint32_t n) {
    if (!device_) throw Exception(PortFault::NotOpen, "Error write to com port");
    const IoResult r = device_->Write(static_cast<const std::uint8_t*>(buf), n, WriteTotal(n));
    switch (r.end) {
        case IoEnd::Finished:
            return r.count;
        case IoEnd::StartFailed:
            throw Exception(PortFault::NotOpen, "Error write to com port");
        // A lost device throws even if some bytes were moved; their count is not passed on.
        case IoEnd::DeviceGone:
            break;
    }
    throw EAbort(PortFault::Gone, "Abort Async");
}

std::uint32_t Port::PortSendText(const std::string& s) {
    return PortSend(s.data(), static_cast<std::uint32_t>(s.size()));
}

std::uint32_t Port::Read(void* buf, std::uint32_t n) {
    if (!device_) throw EAbort(PortFault::NotOpen, "ReadFailed");
    const IoResult r = device_->Read(static_cast<std::uint8_t*>(buf), n,
                                     milliseconds(ReadIntervalTimeoutMs), ReadTotal(n));
    switch (r.end) {
        case IoEnd::Finished:
            return r.count;
        case IoEnd::StartFailed:
            throw EAbort(PortFault::NotOpen, "ReadFailed");
        case IoEnd::DeviceGone:
            break;
    }
    throw EAbort(PortFault::Gone, "Abort Async");
}

std::uint32_t Port::PortReceive(void* buf, std::uint32_t n) {
    if (Read(buf, n) != n) throw Exception(PortFault::TimedOut, "Time Out");
    return n;
}

std::uint32_t Port::PortPoll(void* buf, std::uint32_t n) { return Read(buf, n); }

}  // namespace ctflash
