/*
 * Plays an upload from the sending side, with the whole image loaded by the constructor before
 * run() starts. exchange() waits for the request, then alternates sendBlock() and awaitReply()
 * until each block is acknowledged, sends EOT and lets followFlash() decide the result. A port
 * that stops taking bytes makes send() throw, and run() turns that or a stop request into 1.
 */
#include "sim/VirtualSender.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "protocol/CRC.h"
#include "protocol/BlockFrame.h"
#include "sim/SimDiag.h"
#include "sim/SimStop.h"

namespace ctflash::sim {

namespace {
using Clock = std::chrono::steady_clock;
// Counts repeats after the first sending, so a block goes out at most 11 times; EOT has the same
// limit.
constexpr int MaxResends = 10;
// The message in sendBlock() spells out 800 ms, so the two change together.
constexpr auto MidBlockPause = std::chrono::milliseconds(800);
}  // namespace

VirtualSender::VirtualSender(PtyEndpoint& port, const SimOptions& options)
    : port_(port), opt_(options) {
    std::ifstream in(opt_.image, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + opt_.image + ": " + std::strerror(errno));
    image_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + opt_.image);
}

int VirtualSender::run() {
    try {
        return exchange();
    } catch (const SimStopped&) {
        Diag("stopped");
    } catch (const std::exception& e) {
        Diag(e.what());
    }
    return 1;
}

void VirtualSender::send(const std::uint8_t* data, std::size_t count) {
    if (!port_.write(data, count)) throw std::runtime_error("the tool does not take our bytes");
}

// The index is 1-based and must not exceed the block count, or the subtraction below would wrap.
// In a 2500-byte image, block 3 starts at offset 2048 and passes 452 bytes to FrameBlock. The cast
// keeps the low eight bits, so block 256 is numbered 0.
void VirtualSender::sendBlock(std::size_t index, bool firstSending) {
    const std::size_t offset = (index - 1) * BlockDataSize;
    auto block = FrameBlock(static_cast<std::uint8_t>(index), image_.data() + offset,
                            std::min(BlockDataSize, image_.size() - offset));
    const auto i32 = static_cast<std::uint32_t>(index);
    // Only the first sending is damaged, so the resend after a NAK can succeed. The flip touches
    // the framed copy, not image_.
    if (firstSending && opt_.badCrc.count(i32)) {
        Diag("block " + std::to_string(index) + ": corrupting its CRC (--bad-crc)");
        block[BlockSize - 1] ^= 0xFF;
    }
    if (firstSending && opt_.pauseIn && *opt_.pauseIn == i32) {
        const std::size_t half = block.size() / 2;
        Diag("block " + std::to_string(index) + ": pausing 800 ms after byte " +
             std::to_string(half) + " (--pause-in)");
        send(block.data(), half);
        std::this_thread::sleep_for(MidBlockPause);
        send(block.data() + half, block.size() - half);
        return;
    }
    send(block.data(), block.size());
}

// One deadline covers the whole wait, so ignored bytes do not extend it. The "C" rule holds for
// resends of block 1 too, but not for its --repeat sending, which leaves firstBlock false.
VirtualSender::Reply VirtualSender::awaitReply(const std::string& what, bool firstBlock) {
    const auto giveUp = Clock::now() + opt_.timeout;
    while (const auto byte = port_.readByte(giveUp)) {
        if (*byte == ACK) return Reply::Ack;
        if (*byte == NAK) return Reply::Nak;
        if (*byte == CrcRequest && firstBlock) {
            Diag(what + ": \"C\" again: the receiver did not get it");
            return Reply::Nak;
        }
        if (*byte == FlashDone) {
            Diag(what + ": the receiver sent its end byte instead of an answer; it gave up");
            return Reply::Ended;
        }
        Diag(what + ": ignoring " + Hex(*byte) + " while waiting for ACK or NAK");
    }
    Diag(what + ": no answer for " + std::to_string(opt_.timeout.count() / 1000) + " s");
    return Reply::None;
}

int VirtualSender::exchange() {
    const auto giveUp = Clock::now() + opt_.timeout;
    for (;;) {
        const auto byte = port_.readByte(giveUp);
        if (!byte) {
            Diag("no \"C\" came; giving up");
            return 1;
        }
        if (*byte == CrcRequest) break;
        Diag("ignoring " + Hex(*byte) + " while waiting for \"C\"");
    }

    const std::size_t blocks = BlockCount(image_.size());
    Diag("sending " + std::to_string(image_.size()) + " bytes in " + std::to_string(blocks) +
         " blocks");
    for (std::size_t index = 1; index <= blocks; ++index) {
        const std::string what = "block " + std::to_string(index);
        bool first = true;
        // The limit is tested before the count rises, so the eleventh NAK in a row gives up.
        // Silence or an early end byte stops the upload at once, without a resend.
        for (int resends = 0;; ++resends) {
            sendBlock(index, first);
            first = false;
            const Reply r = awaitReply(what, index == 1);
            if (r == Reply::Ack) break;
            if (r != Reply::Nak) return 1;
            if (resends == MaxResends) {
                Diag(what + ": refused " + std::to_string(MaxResends + 1) + " times; giving up");
                return 1;
            }
            Diag(what + ": NAK; sending it again");
        }
        // The block is already stored on the other side, so either an ACK or a NAK lets the upload
        // go on.
        if (opt_.repeat && *opt_.repeat == index) {
            Diag(what + ": sending it once more after its ACK (--repeat)");
            sendBlock(index, false);
            const Reply r = awaitReply(what + " (repeat)");
            if (r == Reply::None || r == Reply::Ended) return 1;
        }
    }

    if (opt_.noEot) {
        Diag("not sending EOT (--no-eot)");
        return followFlash(std::nullopt);
    }
    for (int resends = 0;; ++resends) {
        const std::uint8_t eot = EOT;
        send(&eot, 1);
        const auto byte = port_.readByte(Clock::now() + opt_.timeout);
        if (!byte) {
            Diag("no answer to EOT");
            return 1;
        }
        if (*byte == ACK) return followFlash(std::nullopt);
        // A NAK repeats EOT until the limit is reached. Another byte may already belong to the
        // flash progress or be the end byte, so it is handed on instead of being lost.
        if (*byte != NAK || resends == MaxResends) {
            Diag("EOT answered with " + Hex(*byte) + " instead of ACK");
            return followFlash(*byte);
        }
    }
}

// Only the end byte decides success; missing or odd progress codes are just reported. After 0x80,
// a 0x82 is called unexpected and 0x81 stays the next expected code. Each byte read restarts the
// timeout, so a slow flash passes as long as it keeps reporting.
int VirtualSender::followFlash(std::optional<std::uint8_t> first) {
    // Codes 0x80..0x86 each with a 0x00, then the end byte.
    std::uint8_t expected = 0x80;
    const auto giveUp = [this] { return Clock::now() + opt_.timeout; };
    for (auto byte = first ? first : port_.readByte(giveUp()); byte;
         byte = port_.readByte(giveUp())) {
        if (*byte == FlashDone) {
            Diag("end byte arrived; sending it back");
            const std::uint8_t done = FlashDone;
            send(&done, 1);
            // The capture still polls the line for about a second after its end byte; hanging
            // up now would turn those polls into read errors on its side.
            port_.drain(std::chrono::milliseconds(1200));
            return 0;
        }
        if (*byte == 0x00) continue;
        if (*byte == expected && expected <= 0x86) {
            Diag("flash progress " + Hex(*byte));
            ++expected;
        } else {
            Diag("unexpected " + Hex(*byte) + " during the flash progress");
        }
    }
    Diag("the end byte did not come");
    return 1;
}

}  // namespace ctflash::sim
