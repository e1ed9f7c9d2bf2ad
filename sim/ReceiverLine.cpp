/*
 * Plays the units of a line one after another on one port and turns their ends into an exit
 * status. run() starts a fresh VirtualReceiver for a unit through playUnit(), lets a completed
 * unit of --ask-again ask once more, and keeps the port quiet before the next unit. A block start
 * read by askAgain() is handed to a second playUnit() for the same unit, since that byte has
 * already left the port. The port and the options are held by reference and must outlive the
 * object.
 */
#include "sim/ReceiverLine.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "protocol/CRC.h"
#include "sim/SimDiag.h"
#include "sim/SimStop.h"
#include "sim/VirtualReceiver.h"

namespace ctflash::sim {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

ReceiverLine::ReceiverLine(PtyEndpoint& port, const SimOptions& options)
    : port_(port), opt_(options) {}

int ReceiverLine::run() {
    bool allCompleted = true;
    bool flashedTwice = false;
    try {
        for (std::uint32_t unit = 1; unit <= opt_.units; ++unit) {
            if (opt_.units > 1)
                Diag("unit " + std::to_string(unit) + " of " + std::to_string(opt_.units));
            const UnitEnd end = playUnit(unit, std::nullopt);
            if (StopRequested().load()) return 1;
            allCompleted = allCompleted && end.completed && end.saved;
            if (end.completed && opt_.askAgain.count(unit)) {
                if (const auto blockStart = askAgain()) {
                    Diag("unit " + std::to_string(unit) + " flashed twice");
                    flashedTwice = true;
                    // The result is not needed: flashedTwice already makes the status 1.
                    playUnit(unit, blockStart);
                    if (StopRequested().load()) return 1;
                }
            }
            if (unit < opt_.units) stayQuiet();
        }
    } catch (const SimStopped&) {
        Diag("stopped");
        return 1;
    } catch (const std::exception& e) {
        Diag(e.what());
        return 1;
    }
    return allCompleted && !flashedTwice ? 0 : 1;
}

ReceiverLine::UnitEnd ReceiverLine::playUnit(std::uint32_t unit,
                                             std::optional<std::uint8_t> blockStart) {
    const std::string path = opt_.savePathOf(unit);
    VirtualReceiver receiver(port_, opt_, opt_.faultsOf(unit), path, unit < opt_.units);
    receiver.run(blockStart);
    std::string line = "unit " + std::to_string(unit) + (blockStart ? ", flashed again: " : ": ") +
                       (receiver.completed() ? "completed" : "failed");
    if (!path.empty()) line += (receiver.saved() ? ", saved " : ", cannot write ") + path;
    Diag(line);
    return {receiver.completed(), receiver.saved()};
}

std::optional<std::uint8_t> ReceiverLine::askAgain() {
    const auto end = Clock::now() + opt_.swapGap;
    auto nextRequest = Clock::now();
    while (Clock::now() < end) {
        if (Clock::now() >= nextRequest) {
            if (!port_.writeByte(CrcRequest)) Diag("the tool does not take our \"C\"");
            nextRequest = Clock::now() + RequestPeriod;
        }
        // Waits no longer than until the next "C" is due; a byte that starts no block is dropped
        // and the loop goes on.
        const auto byte = port_.readByte(std::min(end, nextRequest));
        if (byte && (*byte == STX || *byte == SOH)) return byte;
    }
    return std::nullopt;
}

void ReceiverLine::stayQuiet() {
    // Reading all through the gap keeps leftovers of this unit from reaching the next receiver as
    // its first bytes.
    const auto end = Clock::now() + opt_.swapGap;
    std::uint8_t buf[256];
    std::size_t dropped = 0;
    while (Clock::now() < end) dropped += port_.readSome(buf, sizeof buf, end);
    if (dropped > 0) Diag("swap gap: dropped " + std::to_string(dropped) + " bytes");
}

}  // namespace ctflash::sim
