/*
 * Plays one upload from the receiving side: run() drives exchange(), which requests blocks, hands
 * each to handleBlock() and leaves through finish() when it answers an EOT. Accepted payloads
 * collect in data_, and save() writes them out even after a failure or a stop. Replies pass
 * through answer(), which throws when the port takes nothing, so a dead line unwinds to run().
 * Some faults set silent_ or refused_, which exchange() reads on its next turn.
 */
#include "sim/VirtualReceiver.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "protocol/BlockFrame.h"
#include "protocol/CRC.h"
#include "protocol/ImageHeader.h"
#include "sim/FlashReport.h"
#include "sim/ImageMaker.h"
#include "sim/SimDiag.h"
#include "sim/SimStop.h"

namespace ctflash::sim {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto ByteGap = std::chrono::seconds(1);  // longest pause inside a block
constexpr auto EchoWait = std::chrono::seconds(5);
constexpr std::uint8_t Refusal = 0x18;  // neither ACK nor NAK
}  // namespace

VirtualReceiver::VirtualReceiver(PtyEndpoint& port, const SimOptions& options,
                                 const UnitFaults& faults, std::string savePath, bool refusalEnds)
    : port_(port),
      opt_(options),
      faults_(faults),
      savePath_(std::move(savePath)),
      refusalEnds_(refusalEnds) {}

// SimStopped does not derive from std::exception, so it needs its own handler. Both handlers leave
// completed_ false and fall through to save(), which keeps a partial image.
int VirtualReceiver::run(std::optional<std::uint8_t> blockStart) {
    try {
        completed_ = exchange(blockStart) == 0;
    } catch (const SimStopped&) {
        Diag("stopped");
    } catch (const std::exception& e) {
        Diag(e.what());
    }
    saved_ = save();
    return completed_ && saved_ ? 0 : 1;
}

// The delay also holds back each "C" and the end byte, since they are sent from here too.
void VirtualReceiver::answer(std::uint8_t byte) {
    // A USB adapter's latency timer holds the byte before the tool can see it.
    if (faults_.ackDelay.count() > 0) std::this_thread::sleep_for(faults_.ackDelay);
    if (!port_.writeByte(byte)) throw std::runtime_error("the tool does not take our bytes");
}

// Returns 0 only through finish(). A block start already read by the caller counts as the start of
// the upload, so no "C" is sent after it.
int VirtualReceiver::exchange(std::optional<std::uint8_t> blockStart) {
    bool started = false;
    if (blockStart) {
        started = true;
        handleBlock(*blockStart);
    } else if (faults_.noC) {
        Diag("not sending \"C\" (--no-c)");
    }
    auto lastProgress = Clock::now();
    auto nextRequest = Clock::now();
    for (;;) {
        if (refused_) return 1;
        const auto giveUp = lastProgress + opt_.timeout;
        if (!started && !faults_.noC && Clock::now() >= nextRequest) {
            answer(CrcRequest);
            nextRequest = Clock::now() + RequestPeriod;
        }
        // The read wakes for whichever comes first, the next "C" or the give-up time, so an empty
        // result alone does not mean the timeout has passed.
        const auto until = (!started && !faults_.noC) ? std::min(giveUp, nextRequest) : giveUp;
        const auto byte = port_.readByte(until);
        if (!byte) {
            if (Clock::now() >= giveUp) {
                Diag("nothing for " + std::to_string(opt_.timeout.count() / 1000) +
                     " s; giving up after " + std::to_string(acknowledged_) + " blocks");
                return 1;
            }
            continue;
        }
        lastProgress = Clock::now();
        // EOT is swallowed too, so a silent receiver leaves by the timeout, which each incoming
        // byte pushes back.
        if (silent_) continue;  // swallow everything, answer nothing
        if (*byte == STX || *byte == SOH) {
            started = true;
            handleBlock(*byte);
        } else if (*byte == EOT) {
            return finish();
        } else {
            // Bytes inside a damaged block can equal STX or SOH, so the rest is drained before the
            // NAK invites a resend.
            const std::size_t dropped = port_.drain(std::chrono::milliseconds(100));
            Diag("unexpected byte " + Hex(*byte) + " (and " + std::to_string(dropped) +
                 " more) where a block should start; NAK");
            answer(NAK);
        }
    }
}

void VirtualReceiver::handleBlock(std::uint8_t first) {
    const std::size_t size = BlockDataLength(first);
    std::vector<std::uint8_t> rest(2 + size + 2);
    const std::size_t got = port_.readExact(rest.data(), rest.size(), ByteGap);
    // Resends get an index of their own: with --nak 2, the second arrival is refused and its
    // resend, arrival 3, is checked normally.
    const std::uint32_t index = ++arrivals_;
    const std::string what = "block #" + std::to_string(index);
    if (faults_.silentAfter && acknowledged_ >= *faults_.silentAfter) {
        Diag(what + ": silent from now on (--silent-after " + std::to_string(*faults_.silentAfter) +
             ")");
        silent_ = true;
        return;
    }
    if (got < rest.size()) {
        Diag(what + ": only " + std::to_string(got + 1) + " of " + std::to_string(rest.size() + 1) +
             " bytes arrived; NAK");
        port_.drain(std::chrono::milliseconds(100));
        answer(NAK);
        return;
    }
    const std::uint8_t number = rest[0];
    const std::uint8_t complement = rest[1];
    const std::uint8_t* payload = rest.data() + 2;
    const std::uint16_t crc = CrcOf(&rest[2 + size]);
    const std::string named = what + " (number " + std::to_string(number) + ")";

    // The planned faults come before the checks, so they hit a sound block as well, and a refusal
    // wins over a NAK for the same index.
    if (faults_.refuse && *faults_.refuse == index) {
        Diag(named + ": answering " + Hex(Refusal) + " (--refuse)");
        answer(Refusal);
        refused_ = refusalEnds_;
        return;
    }
    if (faults_.nak.count(index)) {
        Diag(named + ": NAK (--nak)");
        answer(NAK);
        return;
    }
    if (complement != BlockHead(number)[2]) {
        Diag(named + ": complement " + Hex(complement) + " is wrong; NAK");
        answer(NAK);
        return;
    }
    if (Crc16(payload, size) != crc) {
        Diag(named + ": CRC mismatch; NAK");
        answer(NAK);
        return;
    }
    // The eight-bit number wraps, so block 256 is expected as 0. The payload is stored before the
    // ACK, so a failed reply does not lose it.
    if (number == expected_) {
        data_.insert(data_.end(), payload, payload + size);
        ++acknowledged_;
        ++expected_;
        answer(ACK);
        return;
    }
    // A sender that missed the ACK repeats its block, and storing it twice would shift the image.
    // The count test keeps number 0 from passing as a repeat before block 1; the cast turns -1
    // into 255 after a wrap.
    if (acknowledged_ > 0 && number == static_cast<std::uint8_t>(expected_ - 1)) {
        Diag(named + ": repeat of the last block; ACK, not stored again");
        answer(ACK);
        return;
    }
    Diag(named + ": expected number " + std::to_string(expected_) + "; NAK");
    answer(NAK);
}

int VirtualReceiver::finish() {
    Diag("EOT after " + std::to_string(acknowledged_) + " blocks (" +
         std::to_string(data_.size()) + " bytes); writing flash");
    answer(ACK);
    if (faults_.longLine > 0) {
        Diag("printing a line of " + std::to_string(faults_.longLine) + " bytes (--long-line)");
        if (!writeLongLine()) throw std::runtime_error("the tool does not take our bytes");
    }
    if (!port_.write(FlashReport(faults_.lines)))
        throw std::runtime_error("the tool does not take our bytes");
    const auto deadline = Clock::now() + (faults_.noEnd ? opt_.timeout : EchoWait);
    if (faults_.noEnd) {
        Diag("not sending the end byte (--no-end)");
    } else {
        answer(FlashDone);
    }
    while (const auto byte = port_.readByte(deadline)) {
        if (!faults_.noEnd && *byte == FlashDone) {
            Diag("end byte came back; done");
            return 0;
        }
        Diag("after the report: got " + Hex(*byte));
        if (faults_.noEnd) return 1;  // the tool gave up and sent its last byte back
    }
    Diag(faults_.noEnd ? "nothing came back" : "the end byte did not come back within 5 s");
    return 1;
}

bool VirtualReceiver::writeLongLine() {
    // The letters A..Z over and over, written a piece at a time: the line is never whole in
    // memory here.
    std::string piece(26 * 2520, ' ');
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>('A' + i % 26);
    // The piece holds 65520 bytes, a multiple of 26, so the alphabet runs on across pieces. A line
    // of 100000 goes out as 65520 and then 34480.
    for (std::uint32_t left = faults_.longLine; left > 0;) {
        const std::uint32_t n =
            std::min<std::uint32_t>(left, static_cast<std::uint32_t>(piece.size()));
        if (!port_.write(std::string_view(piece).substr(0, n))) return false;
        left -= n;
    }
    return port_.write("\r\n");
}

bool VirtualReceiver::save() const {
    if (savePath_.empty()) return true;
    std::size_t length = data_.size();
    // Bytes past the image are cut when the length stated in its header fits what arrived: with
    // 2048 stored and 1500 for header plus stated length, 548 are dropped. Otherwise everything
    // received is saved.
    if (data_.size() >= 12) {
        const std::size_t stated = StatedLength(data_.data());
        if (stated + ImageHeaderSize <= data_.size()) length = stated + ImageHeaderSize;
    }
    std::ofstream out(savePath_, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(data_.data()), length);
    // Closing flushes the buffer, so a late write error shows in the test below.
    if (out) out.close();
    if (!out) {
        Diag("cannot write " + savePath_);
        return false;
    }
    Diag("saved " + std::to_string(length) + " bytes to " + savePath_);
    return true;
}

}  // namespace ctflash::sim
