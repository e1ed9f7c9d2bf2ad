/*
 * Runs one upload or capture and turns its end, normal or thrown, into a UnitOutcome.
 * `RunOnNamedPort` opens the port, then `UnitRun` pairs a host with an exchange and `RunUnit`
 * picks the write or read path. The host gathers start time, gauge position and the receiver's
 * last line on the way, and `RunUnit` copies them once the exchange is over. A port that did not
 * open skips the exchange, but both ways meet in `Report`, which has the record kept before the
 * end is told.
 */
#include "run/RunUnit.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "comm/Port.h"
#include "protocol/FailureText.h"
#include "run/AbortableOpen.h"
#include "run/EndMessages.h"
#include "run/HostName.h"
#include "run/Sha256.h"

namespace ctflash::run {

namespace {

using Clock = std::chrono::steady_clock;

UnitResult ResultOf(UploadEnd end) {
    switch (end) {
        case UploadEnd::Completed: return UnitResult::Passed;
        case UploadEnd::Aborted: return UnitResult::Aborted;
        case UploadEnd::Refused: return UnitResult::Refused;
        case UploadEnd::TimedOut: return UnitResult::FlashTimeout;
    }
    // An end that none of the cases names counts as a failure on the line.
    return UnitResult::LineFailed;
}

// PortGone is kept apart because a station's bay closes its port on that result and opens it
// again.
UnitResult ResultOf(const Failure& failure) {
    return failure.kind == FailureKind::PortGone ? UnitResult::PortGone : UnitResult::LineFailed;
}

void RunWrite(Exchange& exchange, const UnitJob& job, UnitOutcome& out) {
    exchange.UploadFileName = job.uploadFile;
    // Declared outside the try so that the count of resent blocks is still there after an
    // exception.
    UploadResult result;
    try {
        exchange.WritesExecute(result);
        out.result = ResultOf(result.end);
        out.why = UploadEndMessage(result);
    } catch (const std::exception& e) {
        const Failure failure = DescribeFailure(e);
        out.result = ResultOf(failure);
        out.why = failure.text;
    }
    // Reached after success and after a caught exception alike, so the files are closed either
    // way.
    exchange.CloseFiles();
    out.blocksResent = result.resent;
    out.image = job.image;
    out.imageSize = job.imageSize;
    out.imageSha256 = job.imageSha256;
    // The total is the whole image even when the upload stopped early; `RunUnit` fills in how much
    // was acknowledged.
    out.bytesTotal = job.imageSize;
}

void RunRead(Exchange& exchange, UnitOutcome& out) {
    CaptureResult result;
    bool finished = false;
    Message error;
    try {
        exchange.ReadsExecute(result);
        finished = true;
    } catch (const std::exception& e) {
        const Failure failure = DescribeFailure(e);
        error = failure.text;
        out.result = ResultOf(failure);
    }
    // As the window's finish step: the closing line comes whatever happened before.
    exchange.CloseFiles();
    exchange.Log(TextId::LogCaptureDone);
    out.why = CaptureEndMessage(result, finished, error);
    // After an exception the catch has already set the result, and `result.end` must not overwrite
    // it.
    if (finished) {
        switch (result.end) {
            case CaptureEnd::Completed:
                // A completed transfer passes only if `replaced` is set as well; otherwise it
                // counts as a line failure.
                out.result = result.replaced ? UnitResult::Passed : UnitResult::LineFailed;
                break;
            case CaptureEnd::Aborted: out.result = UnitResult::Aborted; break;
            default: out.result = UnitResult::LineFailed; break;
        }
    }
    out.image = result.name;
    // The bytes received, not those expected: `RunUnit` copies this into `bytesAcknowledged` for a
    // read.
    out.imageSize = result.received;
    out.bytesTotal = result.expected;
    // Read back from disk, so it has to come after CloseFiles. The hash stays empty if the file
    // cannot be read to its end.
    if (result.replaced) out.imageSha256 = Sha256OfFile(result.name).hex;
}

// Where and by whom the unit ran, its record kept, then its end told; a unit that never
// reached a receiver is left out where the job says so.
void Report(const UnitRef& unit, UnitOutcome& out, const UnitJob& job, RunSink& sinks) {
    // Looked up on the first report only; the language makes this initialization thread-safe,
    // which matters as bays report from their own threads.
    static const std::string host = HostName();
    out.host = host;
    out.bay = unit.bay;
    out.port = unit.port;
    out.unitId = job.unitId;
    out.operatorName = job.operatorName;
    out.station = job.station;
    // Neither the journal nor the other sinks hear of such a unit, but the caller still gets the
    // outcome with the fields above filled in.
    if (!out.started && !job.reportUnstarted) return;
    // Must precede UnitEnded, which carries `recordLost` to the sinks.
    out.recordLost = sinks.Record(unit, out);
    sinks.UnitEnded(unit, out);
}

}  // namespace

ConsoleServices::ConsoleServices(std::string captureChoice,
                                 std::chrono::milliseconds flashTimeout)
    : captureChoice_(std::move(captureChoice)), timer_(flashTimeout) {}

void ConsoleServices::ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) {
    timer_.Arm(FlashTimeoutFlag);
}

void ConsoleServices::DisarmFlashTimer() { timer_.Disarm(); }

bool ConsoleServices::ChooseCaptureFile(std::string& CaptureFileName) {
    // Without a name given in advance there is no file to choose, and the caller's string is left
    // as it was.
    if (captureChoice_.empty()) return false;
    CaptureFileName = captureChoice_;
    return true;
}

UnitOutcome RunUnit(Exchange& exchange, RunHost& host, const UnitJob& job) {
    UnitOutcome out;
    out.direction = job.direction;
    if (job.direction == Direction::Write)
        RunWrite(exchange, job, out);
    else
        RunRead(exchange, out);
    out.started = host.started();
    out.start = host.start();
    out.end = std::chrono::system_clock::now();
    // Measured on the steady clock, so setting the system clock during a run does not distort it;
    // `start` and `end` are wall-clock times for the record.
    out.duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - host.steadyStart());
    // The gauge is signed: without the clamp, -1 would become 18446744073709551615 in the unsigned
    // field.
    if (job.direction == Direction::Write)
        out.bytesAcknowledged = static_cast<std::uint64_t>(std::max(0, host.gaugePosition()));
    else
        out.bytesAcknowledged = out.imageSize;
    out.receiverLastLine = host.receiverLastLine();
    // Both paths set a closing message even on success, while an outcome that passed must have an
    // empty `why`.
    if (out.result == UnitResult::Passed) out.why = {};
    Report(host.unit(), out, job, host.sinks());
    return out;
}

// `host_` is declared before `exchange_` and so is built first; the exchange is given it in its
// constructor.
UnitRun::UnitRun(Port& port, UnitRef unit, RunSink& sinks, RunServices& services,
                 const Catalogue& texts)
    : host_(std::move(unit), sinks, services), exchange_(port, host_, texts) {}

UnitOutcome UnitRun::Run(const UnitJob& job, AbortForwarder* forwarder) {
    // Lives until Run returns, so an abort reaches this exchange's flag for the whole run and the
    // registration ends before the exchange can be destroyed.
    std::optional<AbortRegistration> abort;
    if (forwarder) abort.emplace(*forwarder, exchange_.AbortFlag);
    return RunUnit(exchange_, host_, job);
}

PortForRun OpenForRun(const std::string& name, const std::atomic<bool>& abort) {
    OpenAttempt opening = OpenUnlessAborted(name, PortBaud, abort);
    PortForRun p;
    p.aborted = opening.aborted;
    // When a port is returned, `result` keeps its default PortNotOpened, so callers must test
    // `port`, not `result`.
    if (opening.port) {
        p.port = std::move(opening.port);
    } else if (opening.aborted) {
        p.result = UnitResult::Aborted;
        p.why = TextId::UploadAbortedBeforeTransfer;
    } else {
        p.result = IsBusy(opening.failure.err) ? UnitResult::PortBusy : UnitResult::PortNotOpened;
        p.why = OpenFailureMessage(name, opening.failure);
    }
    return p;
}

UnitOutcome RunOnNamedPort(const std::string& name, const UnitRef& unit, const UnitJob& job,
                           RunServices& services, RunSink& sinks, AbortForwarder& forwarder,
                           const Catalogue& texts) {
    // Both clocks are read before the open, so a failed open reports the time spent trying.
    const auto steadyStart = Clock::now();
    const auto start = std::chrono::system_clock::now();
    std::atomic<bool> openAbort{false};
    PortForRun opened;
    {
        // The inner scope ends this registration once the open is over; `UnitRun::Run` then
        // registers the exchange's own flag.
        AbortRegistration abort(forwarder, openAbort);
        opened = OpenForRun(name, openAbort);
    }
    // No exchange exists here, so the outcome is filled by hand and `started` stays false.
    if (!opened.port) {
        UnitOutcome out;
        out.direction = job.direction;
        out.result = opened.result;
        out.why = opened.why;
        out.start = start;
        out.end = std::chrono::system_clock::now();
        out.duration =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - steadyStart);
        // A write that never began still names its image in the record; a read has no file to name
        // yet.
        if (job.direction == Direction::Write) {
            out.image = job.image;
            out.imageSize = out.bytesTotal = job.imageSize;
            out.imageSha256 = job.imageSha256;
        }
        Report(unit, out, job, sinks);
        return out;
    }
    sinks.PortOpened(unit);
    Port& port = *opened.port;
    // The UnitRun is a temporary, gone at the end of this statement, so its exchange no longer
    // exists when the port is closed.
    UnitOutcome out = UnitRun(port, unit, sinks, services, texts).Run(job, &forwarder);
    // Closed, not left to the process's end, so that its exclusive mode and low-latency mode
    // do not outlive the run. Nothing is flushed or purged: the close lets the driver send
    // what is still queued (the echoed end byte), as it does at any close.
    port.ClosePort();
    return out;
}

}  // namespace ctflash::run
