// Fuzz target: bytes from the far end of the line, through the code the exchanges use on
// them. The first byte picks the path:
//  - even: the capture's receive loop — block start, data length, data into BlockBuf,
//    CalcCrc16, the block check, the header's stated length and its log text, the chunk
//    that goes to the file. Bit 1 set: every CRC is taken as right, so the fuzzer gets past
//    the check and explores what follows it.
//  - odd: the upload's monitoring — line assembly and the filter, up to the end byte.
// Faults are reported by abort(), beside what ASan/UBSan find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/BlockCheck.h"
#include "protocol/CRC.h"
#include "protocol/Capture.h"
#include "protocol/LineAssembler.h"
#include "protocol/Upload.h"

namespace {

using namespace ctflash;

void Require(bool ok) {
    if (!ok) std::abort();
}

void CaptureStream(const std::uint8_t* data, std::size_t size, bool crcAlwaysRight) {
    std::uint32_t expected = DefaultCaptureLength;
    std::uint32_t received = 0;
    bool anyAcknowledged = false;
    std::uint8_t lastAcknowledged = 0;
    std::size_t pos = 0;
    while (received < expected) {
        if (size - pos < 3) return;
        const std::uint8_t* head = data + pos;
        pos += 3;
        const std::uint32_t length = BlockDataLength(head[0]);
        Require(length >= 12 && length <= BlockDataSize);  // BlockBuf holds it, header fits
        if (size - pos < length) return;
        std::memcpy(BlockBuf, data + pos, length);
        pos += length;
        const std::uint16_t computed = CalcCrc16(static_cast<std::int32_t>(length));
        std::uint8_t crc[2] = {static_cast<std::uint8_t>(computed >> 8),
                               static_cast<std::uint8_t>(computed & 0xFF)};
        if (!crcAlwaysRight) {
            if (size - pos < 2) return;
            std::memcpy(crc, data + pos, 2);
            pos += 2;
        }
        if (!BlockIntact(head, crc, computed)) continue;
        if (anyAcknowledged && head[1] == lastAcknowledged) continue;
        if (received == 0) {
            const std::uint32_t stated = StatedLength(BlockBuf);
            Require(stated <= 0xFFFFFF);
            const std::string text = ReceivingText(stated);
            const std::string prefix = "Принимаем ", suffix = " байт";
            Require(text.compare(0, prefix.size(), prefix) == 0);
            Require(text.size() >= prefix.size() + 4 + suffix.size() &&
                    text.size() <= prefix.size() + 6 + suffix.size());
            expected = stated + 12;
        }
        anyAcknowledged = true;
        lastAcknowledged = head[1];
        const std::uint32_t chunk = ImageChunk(expected, received, length);
        Require(chunk >= 1 && chunk <= length && chunk <= expected - received);
        received += chunk;
    }
    Require(received == expected);
}

void MonitorStream(const std::uint8_t* data, std::size_t size) {
    LineAssembler lines;
    std::string line;
    std::size_t shown = 0;
    std::uint8_t lastReceived = 0;
    for (std::size_t i = 0; i < size && lastReceived != FlashDone; ++i) {
        lastReceived = data[i];
        if (!lines.push(data[i], line)) continue;
        for (char c : line) {
            const auto b = static_cast<std::uint8_t>(c);
            Require(b >= 0x20 && b <= 0x7F);
        }
        shown += line.size() + 2;  // each shown line used its CR LF too
    }
    Require(shown <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        MonitorStream(data + 1, size - 1);
    else
        CaptureStream(data + 1, size - 1, (data[0] & 2) != 0);
    return 0;
}
