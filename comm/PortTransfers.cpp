/*
 * Moves bytes through PortHandle under time limits that grow with the byte count, and turns the
 * device layer's endings into a count or an exception. PortReceive and PortPoll share Read and
 * differ only on a short count: the first throws, the second returns it.
 */
#include "comm/PortTransfers.h"

#include <chrono>

#include "comm/Errors.h"
#include "comm/PortControl.h"
#include "comm/PortDevice.h"

namespace ctflash {

namespace {

using std::chrono::milliseconds;

milliseconds ReadTotal(std::uint32_t n) {
    // The multiplier is widened to 64 bits before the product, so a large n cannot overflow it.
    // For 256 bytes the limit is 500 + 256 = 756 ms.
    return milliseconds(ReadTotalTimeoutConstantMs) +
           milliseconds(std::int64_t{ReadTotalTimeoutMultiplierMs} * n);
}

milliseconds WriteTotal(std::uint32_t n) {
    return milliseconds(WriteTotalTimeoutConstantMs) +
           milliseconds(std::int64_t{WriteTotalTimeoutMultiplierMs} * n);
}

std::uint32_t Read(void* buf, std::uint32_t n) {
    auto r = device::ReadDevice(PortHandle, static_cast<std::uint8_t*>(buf), n,
                                milliseconds(ReadIntervalTimeoutMs), ReadTotal(n));
    switch (r.end) {
        case device::IoEnd::Finished:
            return r.count;
        case device::IoEnd::StartFailed:
            throw EAbort("ReadFailed");
        case device::IoEnd::DeviceGone:
            break;
    }
    throw EAbort("Abort Async");
}

}  // namespace

std::uint32_t PortSend(const void* buf, std::uint32_t n) {
    auto r =
        device::WriteDevice(PortHandle, static_cast<const std::uint8_t*>(buf), n, WriteTotal(n));
    switch (r.end) {
        case device::IoEnd::Finished:
            return r.count;
        case device::IoEnd::StartFailed:
            throw Exception("Error write to com port");
        case device::IoEnd::DeviceGone:
            break;
    }
    throw EAbort("Abort Async");
}

std::uint32_t PortSendText(const std::string& s) {
    return PortSend(s.data(), static_cast<std::uint32_t>(s.size()));
}

std::uint32_t PortReceive(void* buf, std::uint32_t n) {
    // The bytes that did come are already consumed when this throws, so a repeated call would not
    // see them again.
    if (Read(buf, n) != n) throw Exception("Time Out");
    return n;
}

std::uint32_t PortPoll(void* buf, std::uint32_t n) { return Read(buf, n); }

}  // namespace ctflash
