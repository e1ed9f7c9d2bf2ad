#include "run/Station.h"

#include <filesystem>
#include <memory>
#include <thread>

#include "comm/Port.h"
#include "protocol/Exchange.h"
#include "protocol/FailureText.h"
#include "run/AbortableOpen.h"
#include "run/EndMessages.h"
#include "run/RunUnit.h"

namespace ctflash::run {

namespace {

using Clock = std::chrono::steady_clock;

std::optional<std::pair<std::uintmax_t, std::int64_t>> StampOf(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto when = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return std::make_pair(size, static_cast<std::int64_t>(when.time_since_epoch().count()));
}

}  // namespace

Station::Station(StationSetup setup, RunSink& sinks, AbortForwarder& forwarder,
                 const Catalogue& texts, JournalSink* journal)
    : setup_(std::move(setup)),
      sinks_(sinks),
      forwarder_(forwarder),
      texts_(texts),
      journal_(journal),
      tallies_(setup_.bays.size()),
      lastExit_(setup_.bays.size(), ExitPassed),
      current_(setup_.bays.size()),
      imageStamp_(StampOf(setup_.image)) {}

bool Station::Stopping() const { return stop_.load(); }

void Station::StopSoon() {
    stop_ = true;
    std::lock_guard lock(mutex_);
    for (const Current& c : current_)
        if (c.host && !c.host->started()) *c.abort = true;
}

void Station::Pause(std::chrono::milliseconds pause) {
    const auto until = Clock::now() + pause;
    while (!Stopping() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The bytes sent stay those of the checked copy whatever happens to the file: a station that
// stopped would leave its receivers waiting, and a new image is taken by starting it again,
// after its check. So a change is said once and the station goes on.
void Station::WatchImage() {
    const auto now = StampOf(setup_.image);
    std::lock_guard lock(mutex_);
    if (imageChangeSaid_ || now == imageStamp_) return;
    imageChangeSaid_ = true;
    sinks_.Notice({TextId::StationImageChanged, {setup_.image, setup_.imageSha256}});
}

std::vector<BayTally> Station::Tallies() const {
    std::lock_guard lock(mutex_);
    return tallies_;
}

int Station::Run() {
    int exit = ExitPassed;
    {
        AbortRegistration stopOnCtrlC(forwarder_, stop_);
        std::vector<std::thread> bays;
        for (std::size_t i = 0; i < setup_.bays.size(); ++i)
            bays.emplace_back([this, i] { RunBay(i); });
        for (auto& b : bays) b.join();
    }
    std::lock_guard lock(mutex_);
    for (int code : lastExit_) exit = WorseExit(exit, code);
    if (journal_ && journal_->Failed()) exit = WorseExit(exit, ExitJournalFailed);
    return exit;
}

void Station::RunBay(std::size_t index) {
    const StationBay& bay = setup_.bays[index];
    ConsoleServices services;
    UnitJob job;
    job.direction = Direction::Write;
    job.uploadFile = setup_.uploadFile;
    job.image = setup_.image;
    job.imageSize = setup_.imageSize;
    job.imageSha256 = setup_.imageSha256;
    job.reportUnstarted = false;

    UnitRef ref{bay.label, bay.port, 1};
    std::unique_ptr<Port> port;
    auto pause = ReopenFirstPause;
    bool first = true;  // the first "C" after the start counts at once
    bool missingSaid = false;
    bool everOpened = false;
    Clock::time_point lastByte = Clock::now();
    unsigned passed = 0;

    auto closePort = [&port] {
        if (port) port->ClosePort();
        port.reset();
    };

    while (!Stopping() && !(setup_.units && passed >= *setup_.units)) {
        if (!port) {
            OpenAttempt opening = OpenUnlessAborted(bay.port, PortBaud, stop_);
            if (opening.aborted) break;
            if (!opening.port) {
                // Said once a spell: the retries of an unplugged adapter are not news.
                if (!missingSaid)
                    sinks_.BayChanged(ref, BayState::PortMissing,
                                      OpenFailureMessage(bay.port, opening.failure));
                missingSaid = true;
                Pause(pause);
                pause = std::min(pause * 2, ReopenLongestPause);
                continue;
            }
            port = std::move(opening.port);
            everOpened = true;
            pause = ReopenFirstPause;
            missingSaid = false;
            sinks_.PortOpened(ref);
            // The receiver on a port that came back may be the unit just flashed.
            lastByte = Clock::now();
        }

        if (!first) {
            bool told = false;
            bool gone = false;
            while (!Stopping() && Clock::now() - lastByte < setup_.rearmGap) {
                std::uint8_t bytes[64];
                std::uint32_t got = 0;
                try {
                    got = port->PortPoll(bytes, sizeof bytes);
                } catch (const std::exception&) {
                    gone = true;
                    break;
                }
                if (got == 0) continue;
                lastByte = Clock::now();
                if (!told) {
                    told = true;
                    sinks_.BayChanged(ref, BayState::WaitingForLastUnit, {});
                }
            }
            if (gone) {
                closePort();
                continue;
            }
            if (Stopping()) break;
        }

        WatchImage();
        sinks_.BayChanged(ref, BayState::WaitingForReceiver, {});
        UnitOutcome out;
        {
            RunHost host(ref, sinks_, services);
            Exchange exchange(*port, host, texts_);
            {
                std::lock_guard lock(mutex_);
                current_[index] = {&host, &exchange.AbortFlag};
                if (Stopping()) exchange.AbortFlag = true;
            }
            {
                AbortRegistration abort(forwarder_, exchange.AbortFlag);
                out = RunUnit(exchange, host, job);
            }
            std::lock_guard lock(mutex_);
            current_[index] = {};
        }
        lastByte = Clock::now();
        if (out.started) {
            first = false;
            std::lock_guard lock(mutex_);
            BayTally& t = tallies_[index];
            if (out.result == UnitResult::Passed) {
                ++t.passed;
                ++passed;
            } else {
                ++t.failed;
            }
            lastExit_[index] = WorseExit(lastExit_[index], ExitCodeOf(out.result));
            ++ref.unit;
        }
        if (out.result == UnitResult::PortGone) {
            closePort();
        } else if (!out.started && out.result != UnitResult::Aborted) {
            // The port failed before any receiver came: open it afresh after a pause rather
            // than fail again at once.
            closePort();
            Pause(ReopenFirstPause);
        }
        if (journal_ && journal_->Failed()) StopSoon();
    }
    closePort();
    if (!everOpened) {
        std::lock_guard lock(mutex_);
        lastExit_[index] = WorseExit(lastExit_[index], ExitPortNotOpened);
    }
}

}  // namespace ctflash::run
