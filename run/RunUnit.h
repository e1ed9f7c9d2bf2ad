#pragma once
// The one way an exchange is run, for every front end: the console's single port, several
// ports, `--port any`, the station's bays and the window's jobs. It runs the exchange to its
// end, decides how it ended (UnitOutcome) and reports everything on the way to the sinks.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "comm/Port.h"
#include "protocol/Exchange.h"
#include "run/AbortForwarder.h"
#include "run/FlashTimer.h"
#include "run/RunHost.h"
#include "run/RunSink.h"
#include "text/Catalogue.h"

namespace ctflash::run {

struct UnitJob {
    Direction direction = Direction::Write;
    std::string uploadFile;   // write: the file sent (the checked copy)
    std::string image;        // write: the image as the user named it
    std::uint64_t imageSize = 0;
    std::string imageSha256;  // write: of the bytes sent; empty when not known
    // What the record names besides the unit (run/UnitIdentity.h); each may be empty.
    std::string unitId;
    std::string operatorName;
    std::string station;
    // A unit that never reached a receiver (Abort while waiting for its "C", a port that did
    // not open) is still reported as ended; a station's bay leaves that out.
    bool reportUnstarted = true;
};

// The flash timer and the capture's file of a run without a window: a timer thread of its
// own and a name given in advance.
class ConsoleServices : public RunServices {
public:
    explicit ConsoleServices(std::string captureChoice = {},
                             std::chrono::milliseconds flashTimeout =
                                 std::chrono::milliseconds(FlashTimeoutMs));
    void ArmFlashTimer(std::atomic<bool>& FlashTimeoutFlag) override;
    void DisarmFlashTimer() override;
    bool ChooseCaptureFile(std::string& CaptureFileName) override;

private:
    std::string captureChoice_;
    FlashTimer timer_;
};

// Runs `job` on `exchange`, whose host is `host`, to its end; the read's finish line is the
// last line. Has the unit's record kept (RunSink::Record), then reports UnitEnded (see
// UnitJob::reportUnstarted). Never throws.
UnitOutcome RunUnit(Exchange& exchange, RunHost& host, const UnitJob& job);

// One unit on a port that is open: its host and its exchange, made together, and the run of
// the job on them with Abort forwarded for as long as it runs. Every front end runs a unit
// through this: one port, several, `any`, a station's bay and the window's jobs.
class UnitRun {
public:
    UnitRun(Port& port, UnitRef unit, RunSink& sinks, RunServices& services,
            const Catalogue& texts);
    Exchange& exchange() { return exchange_; }
    RunHost& host() { return host_; }
    // `forwarder` may be null: the window's Abort sets the exchange's flag itself.
    UnitOutcome Run(const UnitJob& job, AbortForwarder* forwarder = nullptr);

private:
    RunHost host_;
    Exchange exchange_;
};

// A port opened for a run, or why it was not: busy, missing, ... (`result`, `why`), or the
// open abandoned because `abort` came first.
struct PortForRun {
    std::unique_ptr<Port> port;
    UnitResult result = UnitResult::PortNotOpened;
    Message why;
    bool aborted = false;
};
PortForRun OpenForRun(const std::string& name, const std::atomic<bool>& abort);

// Opens `port` (Ctrl-C through `forwarder` ends a slow open at once), runs `job` on it and
// closes it again. A port that does not open ends as PortNotOpened / PortBusy with the reason.
UnitOutcome RunOnNamedPort(const std::string& port, const UnitRef& unit, const UnitJob& job,
                           RunServices& services, RunSink& sinks, AbortForwarder& forwarder,
                           const Catalogue& texts);

}  // namespace ctflash::run
