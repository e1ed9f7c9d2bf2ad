#include "run/Station.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "comm/Port.h"
#include "comm/PortListing.h"
#include "protocol/Exchange.h"
#include "run/LocalTime.h"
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

std::vector<StationBay> BaysOf(const std::vector<std::string>& ports) {
    std::vector<StationBay> bays;
    std::set<std::string> seen;
    bool clash = false;
    for (const std::string& p : ports) clash |= !seen.insert(ShortPortName(p)).second;
    for (const std::string& p : ports) bays.push_back({clash ? p : ShortPortName(p), p});
    return bays;
}

StationRequest StationRequestOf(const StationFile* file, const StationOverrides& given) {
    StationRequest r;
    if (file) {
        r.image = file->image;
        r.sha256 = file->sha256;
        r.bays = file->bays;
        if (file->journal) r.journal = *file->journal;
        if (file->rearmGap) r.rearmGap = *file->rearmGap;
        r.units = file->units;
        r.lang = file->lang;
        r.operatorName = file->operatorName.value_or("");
        r.name = file->name.value_or("");
        if (file->unitIds) r.unitIds = UnitIdModeNamed(*file->unitIds).value_or(UnitIdMode::None);
        r.unitIdPattern = file->unitIdPattern;
    }
    if (!given.image.empty()) r.image = given.image;
    if (!given.ports.empty()) r.bays = BaysOf(given.ports);
    if (!given.journal.empty()) r.journal = given.journal;
    if (given.rearmGap) r.rearmGap = *given.rearmGap;
    if (given.units) r.units = given.units;
    if (given.lang) r.lang = given.lang;
    if (given.operatorName) r.operatorName = *given.operatorName;
    if (given.unitIds) r.unitIds = *given.unitIds;
    return r;
}

// One bay's thread: its port and where it is between units.
struct Station::Bay {
    std::size_t index = 0;
    UnitRef ref;
    UnitJob job;
    std::unique_ptr<Port> port;
    std::chrono::milliseconds pause = ReopenFirstPause;
    bool first = true;  // the first "C" after the start counts at once
    bool missingSaid = false;
    bool everOpened = false;
    Clock::time_point lastByte = Clock::now();
    unsigned passed = 0;

    void ClosePort() {
        if (port) port->ClosePort();
        port.reset();
    }
};

Station::Prepared Station::Prepare(const StationRequest& request, const Catalogue& texts) {
    const ImageApproval approval =
        ApproveImage(request.image, false, TextId::StationImageRefused);
    if (!approval.mayBeSent) return StationRefusal{approval.refusal, ExitImageRefused};
    std::unique_ptr<Station> station(new Station(request, texts));
    Message problem;
    if (!station->pinned_.Take(request.image, approval.check, problem))
        return StationRefusal{problem, ExitImageRefused};
    const std::string& actual = station->pinned_.job().imageSha256;
    if (request.sha256 && *request.sha256 != actual)
        return StationRefusal{PinnedHashMismatch(request.image, *request.sha256, actual),
                              ExitImageRefused};
    // Nothing may run unrecorded: a journal that does not open refuses the station.
    if (!request.journal.empty()) {
        try {
            station->journal_ = std::make_unique<JournalSink>(Journal::Open(request.journal));
        } catch (const JournalError& e) {
            return StationRefusal{e.message(), ExitJournalFailed};
        }
    }
    if (request.unitIds != UnitIdMode::None) {
        std::optional<UnitIdPattern> pattern;
        if (request.unitIdPattern) {
            Message why;
            pattern = UnitIdPatternOf(*request.unitIdPattern, why);
            if (!pattern) return StationRefusal{why, ExitUsage};
        }
        // Read once: a unit that comes back is found in this index, not in the file.
        PassedIndex passed;
        if (!request.journal.empty()) {
            Message unread;
            passed = PassedUnitsOf(request.journal, actual, unread);
            if (!unread.empty()) return StationRefusal{unread, ExitJournalFailed};
        }
        std::vector<std::string> labels;
        for (const StationBay& b : request.bays) labels.push_back(b.label);
        Station* s = station.get();
        station->ids_ = std::make_unique<UnitIdDesk>(
            std::move(labels), std::move(pattern), std::move(passed),
            [s](const std::vector<BayIdView>& views) { s->sinks_.UnitIds(views); });
    }
    station->imageStamp_ = StampOf(request.image);
    return station;
}

Station::Station(StationRequest request, const Catalogue& texts)
    : request_(std::move(request)),
      texts_(texts),
      tallies_(request_.bays.size()),
      lastExit_(request_.bays.size(), ExitPassed),
      current_(request_.bays.size()) {}

Station::~Station() {
    if (threads_.empty()) return;
    Stop();
    Wait();
}

void Station::Start(RunSink& sinks, AbortForwarder& forwarder) {
    sinks_.Add(sinks);
    if (journal_) sinks_.Add(*journal_);
    if (ids_) sinks_.UnitIds(ids_->View());
    forwarder_ = &forwarder;
    stopOnCtrlC_.emplace(forwarder, stop_);
    for (std::size_t i = 0; i < request_.bays.size(); ++i)
        threads_.emplace_back([this, i] { RunBay(i); });
}

bool Station::Stopping() const { return stop_.load(); }

void Station::StopSoon() {
    stop_ = true;
    std::lock_guard lock(mutex_);
    for (const Current& c : current_)
        if (c.host && !c.host->started()) *c.abort = true;
}

void Station::Stop() {
    stop_ = true;
    std::lock_guard lock(mutex_);
    for (const Current& c : current_)
        if (c.abort) *c.abort = true;
}

unsigned Station::UnitsInFlight() const {
    std::lock_guard lock(mutex_);
    unsigned n = 0;
    for (const Current& c : current_) n += c.host && c.host->started() ? 1 : 0;
    return n;
}

IdScan Station::GiveUnitId(std::optional<std::size_t> bay, const std::string& id) {
    if (!ids_) return {};
    return ids_->Give(bay, id);
}

IdScan Station::ConfirmUnitId(std::size_t bay) {
    if (!ids_) return {};
    return ids_->Confirm(bay);
}

std::optional<std::size_t> Station::BayLabelled(const std::string& label) const {
    for (std::size_t i = 0; i < request_.bays.size(); ++i)
        if (request_.bays[i].label == label) return i;
    return std::nullopt;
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
    const auto now = StampOf(request_.image);
    std::lock_guard lock(mutex_);
    if (imageChangeSaid_ || now == imageStamp_) return;
    imageChangeSaid_ = true;
    sinks_.Notice({TextId::StationImageChanged, {request_.image, pinned_.job().imageSha256}});
}

StationEnd Station::Wait() {
    if (end_) return *end_;
    for (auto& t : threads_) t.join();
    stopOnCtrlC_.reset();
    StationEnd end;
    {
        std::lock_guard lock(mutex_);
        for (int code : lastExit_) end.exitCode = WorseExit(end.exitCode, code);
        for (const BayTally& t : tallies_) {
            end.totals.passed += t.passed;
            end.totals.failed += t.failed;
        }
        end.journalFailure = journalFailure_;
        end.notRecorded = notRecorded_;
    }
    if (!end.journalFailure.empty()) end.exitCode = WorseExit(end.exitCode, ExitJournalFailed);
    sinks_.StationEnded(end);
    end_ = end;
    return end;
}

// Opens the bay's port when it has none. False when it did not open (said once a spell, then
// tried again after a pause that grows) or the station stops.
bool Station::OpenBayPort(Bay& bay) {
    if (bay.port) return true;
    const StationBay& named = request_.bays[bay.index];
    PortForRun opened = OpenForRun(named.port, stop_);
    if (opened.aborted) return false;
    if (!opened.port) {
        // The retries of an unplugged adapter are not news.
        if (!bay.missingSaid) sinks_.BayChanged(bay.ref, BayState::PortMissing, opened.why);
        bay.missingSaid = true;
        Pause(bay.pause);
        bay.pause = std::min(bay.pause * 2, ReopenLongestPause);
        return false;
    }
    bay.port = std::move(opened.port);
    bay.everOpened = true;
    bay.pause = ReopenFirstPause;
    bay.missingSaid = false;
    sinks_.PortOpened(bay.ref);
    // The receiver on a port that came back may be the unit just flashed.
    bay.lastByte = Clock::now();
    return true;
}

// The re-arm: after a unit, the line must be quiet for the gap before a "C" is a new unit.
// False when the port went away (closed) or the station stops.
bool Station::WaitForQuietLine(Bay& bay) {
    if (bay.first) return true;
    bool told = false;
    while (!Stopping() && Clock::now() - bay.lastByte < request_.rearmGap) {
        std::uint8_t bytes[64];
        std::uint32_t got = 0;
        try {
            got = bay.port->PortPoll(bytes, sizeof bytes);
        } catch (const std::exception&) {
            bay.ClosePort();
            return false;
        }
        if (got == 0) continue;
        bay.lastByte = Clock::now();
        if (!told) {
            told = true;
            sinks_.BayChanged(bay.ref, BayState::WaitingForLastUnit, {});
        }
    }
    return !Stopping();
}

// With ids, the bay watches for the receiver's "C" itself, so that the unit's id is the one
// bound when it is answered. `required`: a "C" before the id is not answered; the bay says
// "scan the unit" until the id comes, then answers the next "C" (those before are dropped,
// and are not the re-arm's asking again). A receiver that stops asking for the re-arm gap
// puts the bay back to waiting. False when the port went away or the station stops.
bool Station::AwaitReceiver(Bay& bay) {
    bool held = false;
    auto lastAsk = Clock::now();
    const auto release = [&](bool said) {
        held = false;
        ids_->SetHeld(bay.index, false);
        if (said) sinks_.BayChanged(bay.ref, BayState::WaitingForReceiver, {});
    };
    while (!Stopping()) {
        std::uint8_t bytes[64];
        std::uint32_t got = 0;
        try {
            got = bay.port->PortPoll(bytes, sizeof bytes);
        } catch (const std::exception&) {
            if (held) release(false);
            bay.ClosePort();
            return false;
        }
        const bool asks = std::find(bytes, bytes + got, CrcRequest) != bytes + got;
        if (held && ids_->HasId(bay.index)) {
            // The "C"s of the wait are stale: the next one is answered.
            release(true);
            continue;
        }
        if (!asks) {
            if (held && Clock::now() - lastAsk >= request_.rearmGap) release(true);
            continue;
        }
        lastAsk = Clock::now();
        if (request_.unitIds == UnitIdMode::Ask || ids_->HasId(bay.index)) return true;
        if (!held) {
            held = true;
            ids_->SetHeld(bay.index, true);
            sinks_.BayChanged(bay.ref, BayState::WaitingForUnitId, {TextId::BoardScanUnit});
        }
    }
    if (held) release(false);
    return false;
}

UnitOutcome Station::RunNextUnit(Bay& bay, bool asked) {
    ConsoleServices services;
    UnitRun run(*bay.port, bay.ref, sinks_, services, texts_);
    run.exchange().RequestSeen = asked;
    {
        std::lock_guard lock(mutex_);
        current_[bay.index] = {&run.host(), &run.exchange().AbortFlag};
        if (Stopping()) run.exchange().AbortFlag = true;
    }
    UnitOutcome out = run.Run(bay.job, forwarder_);
    std::lock_guard lock(mutex_);
    current_[bay.index] = {};
    return out;
}

// A unit that reached a receiver counts; every sink hears the new tallies.
void Station::CountUnit(Bay& bay, const UnitOutcome& out) {
    if (!out.started) return;
    bay.first = false;
    if (out.result == UnitResult::Passed) ++bay.passed;
    std::lock_guard lock(mutex_);
    BayTally& t = tallies_[bay.index];
    ++(out.result == UnitResult::Passed ? t.passed : t.failed);
    lastExit_[bay.index] = WorseExit(lastExit_[bay.index], ExitCodeOf(out.result));
    BayTally all;
    for (const BayTally& each : tallies_) {
        all.passed += each.passed;
        all.failed += each.failed;
    }
    sinks_.Tally(bay.ref, t, all);
    if (!out.recordLost.empty()) {
        if (journalFailure_.empty()) journalFailure_ = out.recordLost;
        notRecorded_.push_back(UnitName(bay.ref));
    }
}

void Station::AfterUnit(Bay& bay, const UnitOutcome& out) {
    bay.lastByte = Clock::now();
    if (out.started) ++bay.ref.unit;
    if (out.result == UnitResult::PortGone) {
        bay.ClosePort();
    } else if (!out.started && out.result != UnitResult::Aborted) {
        // The port failed before any receiver came: open it afresh after a pause rather than
        // fail again at once.
        bay.ClosePort();
        Pause(ReopenFirstPause);
    }
    if (!out.recordLost.empty()) StopSoon();
}

void Station::RunBay(std::size_t index) {
    Bay bay;
    bay.index = index;
    bay.ref = {request_.bays[index].label, request_.bays[index].port, 1};
    bay.job = pinned_.job();
    bay.job.reportUnstarted = false;
    bay.job.operatorName = request_.operatorName;
    bay.job.station = request_.name;

    while (!Stopping() && !(request_.units && bay.passed >= *request_.units)) {
        if (!OpenBayPort(bay)) continue;
        if (!WaitForQuietLine(bay)) continue;
        WatchImage();
        sinks_.BayChanged(bay.ref, BayState::WaitingForReceiver, {});
        if (ids_ && !AwaitReceiver(bay)) continue;
        if (ids_) {
            bay.job.unitId = ids_->TakeForUnit(index);
            if (bay.job.unitId.empty()) ids_->UnitWithoutId(index, bay.ref.unit);
        }
        const UnitOutcome out = RunNextUnit(bay, ids_ != nullptr);
        if (ids_)
            ids_->UnitEnded(index, bay.job.unitId, out.result == UnitResult::Passed,
                            Iso8601Local(out.start));
        CountUnit(bay, out);
        AfterUnit(bay, out);
    }
    if (ids_) ids_->Close(index);
    bay.ClosePort();
    if (!bay.everOpened) {
        std::lock_guard lock(mutex_);
        lastExit_[index] = WorseExit(lastExit_[index], ExitPortNotOpened);
    }
}

}  // namespace ctflash::run
