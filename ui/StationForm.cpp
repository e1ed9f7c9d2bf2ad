/*
 * Runs the window of a station that flashes units on several bays at once. The set-up handlers
 * edit setup_ and rebuild the tiles; StartClick checks the set-up through RequestOfSetup, starts a
 * station and freezes editing. Bay events come from other threads, wait in queue_ and are drained
 * on the UI thread, where the sink methods change a tile, its log or the totals and pass them to
 * the view. StationEnded releases the station and makes the set-up editable again unless it is
 * locked. tiles_, logs_ and tileOfLabel_ share one index per ticked row.
 */
#include "ui/StationForm.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "run/JournalSink.h"
#include "run/PinnedImage.h"
#include "run/Sha256.h"
#include "run/UnitIdentity.h"

namespace ctflash {

namespace fs = std::filesystem;

// The switch has no default label, so a compiler can warn when a state is added without a colour.
// The final return serves values outside the enumeration.
TileColour ColourOf(TileState state) {
    switch (state) {
        case TileState::Idle: return {0xE0, 0xE0, 0xE0};         // light grey
        case TileState::Waiting: return {0xBF, 0xD9, 0xF2};      // light blue
        case TileState::WaitingForId: return {0xF7, 0xA8, 0xD8}; // pink: scan the unit
        case TileState::Sending: return {0xFF, 0xE6, 0x80};      // yellow
        case TileState::Flashing: return {0xFF, 0xB8, 0x5C};     // orange
        case TileState::Passed: return {0x7F, 0xD1, 0x7F};       // green
        case TileState::Failed: return {0xF0, 0x80, 0x80};       // red
        case TileState::PortMissing: return {0xC8, 0xA2, 0xE8};  // violet
        case TileState::Stopped: return {0xB0, 0xB0, 0xB0};      // grey
    }
    return {};
}

std::string TileView::AccessibleName() const { return label + ": " + words; }

// Builds one line from the tile's parts, starting like "COM3, 42%; " while sending or flashing and
// without the percent otherwise. The optional parts bring their own separator, so leaving one out
// leaves no stray semicolon.
std::string TileView::AccessibleDescription() const {
    std::string text = port;
    if (state == TileState::Sending || state == TileState::Flashing)
        text += ", " + gauge.PercentText();
    text += "; " + counts;
    if (!lastUnit.empty()) text += "; " + lastUnit;
    if (takesIds) text += "; " + boundId;
    if (!idNote.empty()) text += "; " + idNote;
    return text;
}

namespace {

// The format must take exactly one double. A result longer than 63 characters is cut, not written
// past the buffer.
std::string Decimal(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "1:02:03" or "2:03".
std::string ClockText(long seconds) {
    char text[32];
    // 3723 seconds gives "1:02:03". Below an hour the minutes stand without padding: 125 gives
    // "2:05".
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

// One decimal: 12345 ms gives "12.3".
std::string Seconds(std::chrono::milliseconds d) {
    return Decimal(static_cast<double>(d.count()) / 1000.0, "%.1f");
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

// Strips spaces and tabs only. Text made of nothing else gives an empty string, which AddPort
// takes as nothing typed and RequestOfSetup as no number of units.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Compares by short name, so two spellings of a port that shorten alike meet in one row instead of
// making two.
bool SamePort(const std::string& a, const std::string& b) {
    return ShortPortName(a) == ShortPortName(b);
}

}  // namespace

// Without a `now` function the form reads Clock itself; a given one decides all elapsed times and
// rates.
StationForm::StationForm(StationView& view, Dispatcher& ui, const Catalogue& texts,
                         PortLister lister, std::function<Clock::time_point()> now)
    : view_(view),
      ui_(ui),
      texts_(texts),
      lister_(std::move(lister)),
      now_(now ? std::move(now) : [] { return Clock::now(); }) {
    queue_ = std::make_shared<run::QueuedSink>(static_cast<run::RunSink&>(*this), [this] {
        // On a bay's thread: only a word to the pacer, which never holds the bay.
        std::lock_guard lock(paceMutex_);
        paceWoken_ = true;
        paceWake_.notify_one();
    });
    // Started last, once queue_ and the members that Pace reads exist.
    pacer_ = std::thread([this] { Pace(); });
}

// The order matters. Dropping alive_ first turns tasks already posted into no-ops. The waiter is
// joined before station_ is destroyed because it holds a bare pointer to it. The pacer goes last
// because bays can signal it for as long as the station lives.
StationForm::~StationForm() {
    *alive_ = false;
    alive_.reset();
    if (station_) station_->Stop();
    if (waiter_.joinable()) waiter_.join();
    station_.reset();
    {
        std::lock_guard lock(paceMutex_);
        paceStop_ = true;
        paceWake_.notify_one();
    }
    pacer_.join();
}

void StationForm::Pace() {
    // Each bay's events would wake the UI thread on their own, a few hundred times a second
    // with 32 bays; gathered for a moment, one drain draws every tile that changed.
    std::weak_ptr<bool> alive = alive_;
    std::unique_lock lock(paceMutex_);
    for (;;) {
        paceWake_.wait(lock, [this] { return paceWoken_ || paceStop_; });
        if (paceStop_) return;
        // New events do not cut this wait short, only paceStop_ does, so a burst within
        // DrainPeriod ends in a single drain.
        paceWake_.wait_for(lock, DrainPeriod, [this] { return paceStop_; });
        if (paceStop_) return;
        // Cleared before the drain is posted: an event queued later sets it again and gets a drain
        // of its own, so none is left lying in the queue.
        paceWoken_ = false;
        // Post runs without the mutex, so a bay that signals meanwhile does not have to wait for
        // it.
        lock.unlock();
        try {
            ui_.Post([this, alive] {
                // Runs later on the UI thread, when the form may already be gone; the weak pointer
                // tells before queue_ is touched.
                if (alive.lock()) queue_->Drain();
            });
        } catch (...) {
            // The window is gone: nobody is left to show the events.
        }
        lock.lock();
    }
}

// Fills the set-up from a station file, or with defaults when `file` is null, then shows
// everything. OpenClick calls it again for another file. Bays are appended and the image's hash is
// set only when an image is named, so the caller must have cleared the old values.
void StationForm::FormCreate(const run::StationFile* file) {
    // "%g" drops trailing zeros: 1500 ms reads "1.5" and 2000 ms reads "2".
    setup_.rearmGap = Decimal(static_cast<double>(run::DefaultRearmGap.count()) / 1000.0, "%g");
    if (file) {
        stationPath_ = file->path;
        locked_ = file->locked;
        pinnedSha_ = file->sha256;
        lang_ = file->lang;
        stationName_ = file->name;
        operatorName_ = file->operatorName;
        unitIds_ = file->unitIds;
        unitIdPattern_ = file->unitIdPattern;
        setup_.operatorName = file->operatorName.value_or("");
        setup_.journal = file->journal.value_or("");
        if (file->rearmGap)
            setup_.rearmGap = Decimal(static_cast<double>(file->rearmGap->count()) / 1000.0, "%g");
        setup_.units = file->units ? std::to_string(*file->units) : "";
        for (const run::StationBay& bay : file->bays)
            setup_.bays.push_back({true, bay.label, bay.port, {}});
        setup_.image = file->image;
        if (!file->image.empty()) {
            const run::FileDigest digest = run::Sha256OfFile(file->image);
            imageSha_ = digest.hex;
            imageSize_ = digest.size;
        }
    }
    // Comes after the file's bays, so a listed port that is already among them only gains its
    // description, and the others are added unticked.
    ListPorts(setup_.bays);
    view_.SetTitle(texts_(TextId::StationWindowTitle) +
                   (stationPath_.empty() ? "" : " - " + FileName(stationPath_)));
    TilesOfSetup();
    ShowAll();
}

// --- the set-up ----------------------------------------------------------------------------

void StationForm::ListPorts(std::vector<SetupBayView>& rows) const {
    std::vector<PortInfo> listed;
    try {
        listed = ListComPorts(lister_);
    } catch (...) {
        // No listing: the ports the set-up names and those typed are still there.
    }
    for (const PortInfo& port : listed) {
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const SetupBayView& r) { return SamePort(r.port, port.name); });
        // A known row keeps its tick, its label and the port name as first entered.
        if (row != rows.end()) {
            row->description = port.description;
            continue;
        }
        rows.push_back({false, ShortPortName(port.name), port.name, port.description});
    }
}

// Works in two passes: unticked rows missing from the listing are dropped, then ListPorts merges
// in what is listed now. A ticked row survives while its port is away, and keeps its label.
void StationForm::RefreshPorts() {
    if (!setup_.editable) return;
    // Rows nobody ticked and that are no longer listed go; the rest stay.
    std::vector<SetupBayView> kept;
    std::vector<PortInfo> listed;
    try {
        listed = ListComPorts(lister_);
    } catch (...) {
    }
    for (const SetupBayView& row : setup_.bays) {
        const bool stillListed = std::any_of(listed.begin(), listed.end(), [&](const PortInfo& p) {
            return SamePort(p.name, row.port);
        });
        if (row.ticked || stillListed) kept.push_back(row);
    }
    setup_.bays = std::move(kept);
    ListPorts(setup_.bays);
    TilesOfSetup();
    ShowAll();
}

// A typed port that already has a row is ticked rather than added twice. Blank input changes
// nothing.
void StationForm::AddPort(const std::string& typed) {
    if (!setup_.editable) return;
    const std::string name = Trimmed(typed);
    if (name.empty()) return;
    auto row = std::find_if(setup_.bays.begin(), setup_.bays.end(),
                            [&](const SetupBayView& r) { return SamePort(r.port, name); });
    if (row != setup_.bays.end()) {
        row->ticked = true;
    } else {
        std::string label = ShortPortName(name);
        // A label of its own, as the console's bays have when two short names meet.
        for (const SetupBayView& r : setup_.bays)
            if (r.label == label) label = name;
        setup_.bays.push_back({true, label, name, {}});
    }
    TilesOfSetup();
    ShowAll();
}

void StationForm::BayTicked(std::size_t row, bool ticked) {
    if (!setup_.editable || row >= setup_.bays.size()) return;
    // An unchanged tick must not reach TilesOfSetup, which would throw away the tiles' results and
    // logs for nothing.
    if (setup_.bays[row].ticked == ticked) return;
    setup_.bays[row].ticked = ticked;
    TilesOfSetup();
    view_.ShowTiles(tiles_);
    EnableButtons();
}

// The number of tiles stays the same, so the buttons need no update. An empty or repeated label is
// accepted here and refused by RequestOfSetup.
void StationForm::BayLabelEdited(std::size_t row, const std::string& label) {
    if (!setup_.editable || row >= setup_.bays.size()) return;
    setup_.bays[row].label = Trimmed(label);
    TilesOfSetup();
    view_.ShowTiles(tiles_);
}

// Kept as typed, like the units below; RequestOfSetup reads and judges both on save or start.
void StationForm::GapEdited(const std::string& text) {
    if (setup_.editable) setup_.rearmGap = text;
}

void StationForm::UnitsEdited(const std::string& text) {
    if (setup_.editable) setup_.units = text;
}

// Approval comes first, then the hash, then the comparison with the pinned hash. The image path,
// hash and size change together after the last check, so a refused file leaves the former image in
// place.
void StationForm::SetImage(const std::string& path, const std::optional<std::string>& pinned) {
    const run::ImageApproval approval =
        run::ApproveImage(path, false, TextId::StationImageRefused);
    if (!approval.mayBeSent) {
        view_.ShowError(texts_(approval.refusal));
        return;
    }
    const run::FileDigest digest = run::Sha256OfFile(path);
    if (digest.hex.empty()) {
        view_.ShowError(texts_(digest.problem));
        return;
    }
    // A station without a pinned hash takes each approved file that can be hashed.
    if (pinned && *pinned != digest.hex) {
        view_.ShowError(texts_(run::PinnedHashMismatch(path, *pinned, digest.hex)));
        return;
    }
    setup_.image = path;
    imageSha_ = digest.hex;
    imageSize_ = digest.size;
}

void StationForm::ImageClick() {
    if (!setup_.editable) return;
    const std::optional<std::string> chosen = view_.ChooseImage(setup_.image);
    if (!chosen) return;
    SetImage(*chosen, pinnedSha_);
    ShowAll();
}

void StationForm::JournalClick() {
    if (!setup_.editable) return;
    const std::optional<std::string> chosen = view_.ChooseJournal(setup_.journal);
    if (!chosen) return;
    setup_.journal = *chosen;
    ShowAll();
}

void StationForm::OpenClick() {
    if (!setup_.editable) return;
    const std::optional<std::string> chosen = view_.ChooseStationToOpen(stationPath_);
    if (!chosen) return;
    // Read before anything is reset, so a file that fails to load leaves the present set-up as it
    // was.
    run::StationFile file;
    try {
        file = run::ReadStationFile(*chosen);
    } catch (const run::StationFileError& e) {
        view_.ShowError(texts_(e.message()));
        return;
    }
    // Without this the old bays would stay beside those of the new file, since FormCreate appends.
    setup_ = SetupView{};
    locked_ = false;
    stationPath_.clear();
    pinnedSha_.reset();
    imageSha_.clear();
    imageSize_ = 0;
    totals_ = {};
    startedAt_.reset();
    endedAt_.reset();
    FormCreate(&file);
}

// Leaves out the gap and the units, which setup_ holds only as text; SaveClick adds them from the
// checked request. Unticked rows are not saved. The language is the one the opened file named, not
// the one now shown, so saving does not add a language to a file that had none.
run::StationFile StationForm::FileOfSetup() const {
    run::StationFile file;
    file.image = setup_.image;
    file.sha256 = pinnedSha_;
    if (!setup_.journal.empty()) file.journal = setup_.journal;
    file.lang = lang_;
    file.name = stationName_;
    file.operatorName = operatorName_;
    file.unitIds = unitIds_;
    file.unitIdPattern = unitIdPattern_;
    for (const SetupBayView& row : setup_.bays)
        if (row.ticked) file.bays.push_back({row.label, row.port});
    return file;
}

void StationForm::SaveClick() {
    if (!setup_.editable) return;
    Message problem;
    // Checked before the dialog opens, so the operator is not asked for a file name when the
    // set-up has a mistake.
    const std::optional<run::StationRequest> request = RequestOfSetup(problem);
    if (!request) {
        view_.ShowError(texts_(problem));
        return;
    }
    const std::optional<std::string> chosen = view_.ChooseStationToSave(stationPath_);
    if (!chosen) return;
    run::StationFile file = FileOfSetup();
    // The default gap is left out of the file; FormCreate fills it in again when it finds none.
    if (request->rearmGap != run::DefaultRearmGap) file.rearmGap = request->rearmGap;
    file.units = request->units;
    try {
        run::WriteStationFile(*chosen, file);
    } catch (const run::StationFileError& e) {
        view_.ShowError(texts_(e.message()));
        return;
    }
    stationPath_ = *chosen;
    view_.SetTitle(texts_(TextId::StationWindowTitle) + " - " + FileName(stationPath_));
}

// Turns setup_ into a checked request, for SaveClick and StartClick alike. The first mistake found
// is put in `problem` and ends the check with nullopt; on success `problem` is not touched.
std::optional<run::StationRequest> StationForm::RequestOfSetup(Message& problem) const {
    run::StationRequest request;
    if (setup_.image.empty()) {
        problem = Message(TextId::UsageNeedsImage, {"station"});
        return std::nullopt;
    }
    request.image = setup_.image;
    request.sha256 = pinnedSha_;
    request.journal = setup_.journal;
    request.lang = texts_.code();
    request.name = stationName_.value_or("");
    request.operatorName = operatorName_.value_or("");
    if (const Message why = run::OperatorProblem(request.operatorName); !why.empty()) {
        problem = why;
        return std::nullopt;
    }
    if (unitIds_) request.unitIds = run::UnitIdModeNamed(*unitIds_).value_or(run::UnitIdMode::None);
    request.unitIdPattern = unitIdPattern_;

    // Read the same in every locale: a point, as the station file writes it; a comma too.
    std::string gap = Trimmed(setup_.rearmGap);
    std::replace(gap.begin(), gap.end(), ',', '.');
    double seconds = 0;
    const auto [end, error] = std::from_chars(gap.data(), gap.data() + gap.size(), seconds);
    const bool whole = error == std::errc() && end == gap.data() + gap.size();
    // Accepts more than 0 and up to 600 seconds. "1,5" becomes 1500 ms; "5s" is refused because
    // parsing stops before the s, and "0.0004" because it rounds to 0 ms.
    const long long ms = whole && seconds > 0 && seconds <= 600 ? std::llround(seconds * 1000.0) : 0;
    if (ms < 1) {
        problem = Message(TextId::StationBadGap, {setup_.rearmGap});
        return std::nullopt;
    }
    request.rearmGap = std::chrono::milliseconds(ms);

    const std::string units = Trimmed(setup_.units);
    // An empty field is no mistake: request.units just stays unset.
    if (!units.empty()) {
        const bool digits = std::all_of(units.begin(), units.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        // At most nine digits reach stoull, so it cannot throw and the value fits in an unsigned.
        // "0" and "12a" both come out as 0 and are refused.
        const unsigned long long n = digits && units.size() < 10 ? std::stoull(units) : 0;
        if (n < 1) {
            problem = Message(TextId::StationBadUnitsTyped, {setup_.units});
            return std::nullopt;
        }
        request.units = static_cast<unsigned>(n);
    }

    for (const SetupBayView& row : setup_.bays) {
        if (!row.ticked) continue;
        if (row.label.empty()) {
            problem = Message(TextId::StationBayNoLabel, {row.port});
            return std::nullopt;
        }
        // Labels must be unique because tileOfLabel_ finds an event's tile by label alone; with a
        // repeat, the events of both bays would land on one tile. Only ticked rows are compared.
        for (const run::StationBay& earlier : request.bays)
            if (earlier.label == row.label) {
                problem = Message(TextId::StationLabelTwice, {row.label});
                return std::nullopt;
            }
        request.bays.push_back({row.label, row.port});
    }
    if (request.bays.empty()) {
        problem = Message(TextId::StationNoBays);
        return std::nullopt;
    }
    return request;
}

// --- running -------------------------------------------------------------------------------

void StationForm::TilesOfSetup() {
    // The three containers are rebuilt together so that one index fits them all. Earlier results
    // and logs are lost.
    tiles_.clear();
    logs_.clear();
    tileOfLabel_.clear();
    for (const SetupBayView& row : setup_.bays) {
        if (!row.ticked) continue;
        TileView tile;
        tile.label = row.label;
        tile.port = row.port;
        tile.words = texts_(TextId::TileIdle);
        tile.counts = texts_(TextId::TileCounts, {"0", "0"});
        tile.gauge.SetMaxValue(100);
        tile.takesIds = unitIds_.has_value();
        if (tile.takesIds) tile.boundId = texts_(TextId::BoardNoId);
        tileOfLabel_[row.label] = tiles_.size();
        tiles_.push_back(std::move(tile));
        logs_.emplace_back();
    }
    // A selection past the new end would make ShowAll read outside logs_.
    if (selected_ && *selected_ >= tiles_.size()) selected_.reset();
}

// Tests station_ and not setup_.editable, since a locked set-up cannot be edited but may still be
// started.
void StationForm::StartClick() {
    if (station_) return;
    Message problem;
    const std::optional<run::StationRequest> request = RequestOfSetup(problem);
    if (!request) {
        view_.ShowError(texts_(problem));
        return;
    }
    run::Station::Prepared prepared = run::Station::Prepare(*request, texts_);
    if (const auto* refusal = std::get_if<run::StationRefusal>(&prepared)) {
        // Nothing started: an image that fails its check, a journal that does not open.
        view_.ShowError(texts_(refusal->why));
        return;
    }
    station_ = std::move(std::get<std::unique_ptr<run::Station>>(prepared));
    const run::UnitJob& job = station_->image();
    // Taken from the prepared station's own job, replacing what was worked out when the image was
    // chosen.
    imageSha_ = job.imageSha256;
    imageSize_ = job.imageSize;

    // Tiles, totals and start time are set before Start, so the first events find them ready.
    TilesOfSetup();
    for (TileView& tile : tiles_) {
        tile.state = TileState::Waiting;
        tile.words = texts_(TextId::BoardWaiting);
    }
    totals_ = {};
    startedAt_ = now_();
    endedAt_.reset();
    stopping_ = false;
    setup_.editable = false;
    ShowAll();
    view_.SetTicking(true);

    station_->Start(*queue_, forwarder_);
    // Wait gets a thread of its own to keep the UI thread free. The thread holds a bare pointer,
    // so it must be joined before station_ is released.
    waiter_ = std::thread([station = station_.get()] { station->Wait(); });
}

// Asks first only when units are in flight. Stop merely begins the end: stopping_ keeps a second
// stop out until StationEnded has released the station.
void StationForm::StopClick() {
    if (!station_ || stopping_) return;
    const unsigned inFlight = station_->UnitsInFlight();
    if (inFlight > 0 &&
        !view_.AskYesNo(texts_(TextId::StationStopAsk, {std::to_string(inFlight)})))
        return;
    // It may have ended while the question was open.
    if (!station_) return;
    stopping_ = true;
    station_->Stop();
    EnableButtons();
}

// True only when no station is held. Otherwise a stop is begun, unless one is under way, and
// closeWhenEnded_ leaves the closing to StationEnded.
bool StationForm::CloseQuery() {
    if (!station_) return true;
    if (!stopping_) {
        StopClick();
        if (!stopping_) return false;  // the operator said no
    }
    closeWhenEnded_ = true;
    return false;
}

void StationForm::StationEnded(const run::StationEnd& end) {
    if (waiter_.joinable()) waiter_.join();
    station_.reset();
    stopping_ = false;
    // Fixes the end time that TotalsText measures to, so the elapsed time and hourly rate stop
    // moving.
    endedAt_ = now_();
    view_.SetTicking(false);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        TileView& tile = tiles_[i];
        // A verdict stays for the operator to read; a bay that was doing anything else ends.
        if (tile.state == TileState::Passed || tile.state == TileState::Failed) continue;
        tile.state = TileState::Stopped;
        tile.words = texts_(TextId::TileStopped);
    }
    totals_ = end.totals;
    setup_.editable = !locked_;
    ShowAll();
    std::string failure;
    if (!end.journalFailure.empty())
        failure = texts_(run::NotRecordedMessage(end.journalFailure, end.notRecorded));
    // One task for both steps, so the error is shown before the window is asked to close.
    Later([this, failure] {
        if (!failure.empty()) view_.ShowError(failure);
        if (closeWhenEnded_) view_.CloseWindow();
    });
}

// Elapsed time and units an hour change even when no bay reports anything.
void StationForm::Tick() { ShowTotalsNow(); }

void StationForm::TileSelected(std::size_t index) {
    if (index >= tiles_.size()) return;
    // From here on LogOf and Say pass this tile's log changes to the view; those of the other
    // tiles are only stored.
    selected_ = index;
    view_.ShowUnitLog(logs_[index].lines);
}

// --- the bays' events ----------------------------------------------------------------------

std::optional<std::size_t> StationForm::TileOf(const run::UnitRef& u) const {
    // An event whose bay has no tile gives nullopt, and the tile handlers then ignore it.
    const auto it = tileOfLabel_.find(u.bay);
    if (it == tileOfLabel_.end()) return std::nullopt;
    return it->second;
}

// Handlers call it even when they ignore the result, because it clears the former unit's lines. It
// must therefore run before Say adds a line for the new unit.
StationForm::BayLog& StationForm::LogOf(std::size_t index, const run::UnitRef& u) {
    BayLog& log = logs_[index];
    if (log.unit != u.unit) {
        // A new unit: the log shows its lines from now on.
        log.unit = u.unit;
        log.lines.clear();
        if (selected_ == index) view_.ShowUnitLog(log.lines);
    }
    return log;
}

void StationForm::Say(std::size_t index, const std::string& line) {
    logs_[index].lines.push_back(line);
    if (selected_ == index) view_.AppendUnitLog(line);
}

void StationForm::UnitStarted(const run::UnitRef& u) {
    // The receiver asked: the blocks go out from now on.
    const auto index = TileOf(u);
    if (!index) return;
    BayLog& log = LogOf(*index, u);
    TileView& tile = tiles_[*index];
    tile.state = TileState::Sending;
    // The rate is measured from here: neither the wait for the receiver nor a position the gauge
    // already had counts towards it.
    log.sendingSince = now_();
    log.sendingFrom = tile.gauge.Progress();
    SendingWords(*index);
    ShowTileNow(*index);
}

void StationForm::Line(const run::UnitRef& u, const Message&, const std::string& text) {
    const auto index = TileOf(u);
    if (!index) return;
    LogOf(*index, u);
    // The line as the console's station prints it.
    Say(*index, run::UnitName(u) + ": " + text);
}

void StationForm::GaugeMax(const run::UnitRef& u, std::int32_t max) {
    // Set before the receiver asks: the tile shows the gauge, not yet the sending.
    const auto index = TileOf(u);
    if (!index) return;
    LogOf(*index, u);
    TileView& tile = tiles_[*index];
    tile.gauge.SetMaxValue(max);
    tile.gauge.SetProgress(0);
    ShowTileNow(*index);
}

void StationForm::GaugeProgress(const run::UnitRef& u, std::int32_t position) {
    const auto index = TileOf(u);
    if (!index) return;
    LogOf(*index, u);
    TileView& tile = tiles_[*index];
    tile.gauge.SetProgress(position);
    // Outside sending only the gauge is redrawn; the words still describe the tile's present
    // state.
    if (tile.state != TileState::Sending) return ShowTileNow(*index);
    SendingWords(*index);
    ShowTileNow(*index);
}

// Example: 20480 of 61440 bytes sent in 4 seconds, counted from 0, gives 33 percent and a rate of
// 5.0. The remaining 40960 bytes at 5120 a second leave "0:08".
void StationForm::SendingWords(std::size_t index) {
    TileView& tile = tiles_[index];
    const BayLog& log = logs_[index];
    std::string words = texts_(TextId::TileSending, {std::to_string(tile.gauge.PercentDone())});
    const double seconds =
        std::chrono::duration<double>(now_() - log.sendingSince).count();
    const std::int32_t sent = tile.gauge.Progress() - log.sendingFrom;
    // Too short a time gives a jumpy rate, and without progress the rate would be 0 and the time
    // left a division by zero.
    if (seconds > 0.5 && sent > 0) {
        const double rate = sent / seconds;  // bytes a second
        words += ", " + texts_(TextId::ProgressRate, {Decimal(rate / 1024.0, "%.1f")});
        const double left = (tile.gauge.MaxValue() - tile.gauge.Progress()) / rate;
        words += ", " + texts_(TextId::ProgressTimeLeft, {ClockText(std::lround(left))});
    }
    tile.words = words;
}

void StationForm::Stage(const run::UnitRef& u, ExchangeStage stage) {
    const auto index = TileOf(u);
    if (!index) return;
    // The other stages leave the tile alone; its earlier states come from UnitStarted and
    // BayChanged.
    if (stage != ExchangeStage::FlashWatch) return;
    LogOf(*index, u);
    TileView& tile = tiles_[*index];
    tile.state = TileState::Flashing;
    tile.words = texts_(TextId::PhaseFlashing);
    ShowTileNow(*index);
}

void StationForm::UnitEnded(const run::UnitRef& u, const run::UnitOutcome& outcome) {
    const auto index = TileOf(u);
    if (!index) return;
    LogOf(*index, u);
    TileView& tile = tiles_[*index];
    // Each result other than Passed shows as failed.
    tile.state = outcome.result == run::UnitResult::Passed ? TileState::Passed : TileState::Failed;
    // The verdict is also kept in the log entry, because BayChanged later puts it in front of its
    // own words. Taking it from the tile's words instead would make them grow with each repeat.
    tile.words = logs_[*index].verdict = texts_(run::UnitVerdict(outcome));
    tile.lastUnit = texts_(TextId::TileLastUnit, {Seconds(outcome.duration)});
    Say(*index, run::UnitName(u) + ": " + texts_(run::UnitEndMessage(outcome)));
    ShowTileNow(*index);
}

void StationForm::BayChanged(const run::UnitRef& u, run::BayState state, const Message& why) {
    const auto index = TileOf(u);
    if (!index) return;
    TileView& tile = tiles_[*index];
    switch (state) {
        case run::BayState::WaitingForReceiver:
            tile.state = TileState::Waiting;
            tile.words = texts_(TextId::BoardWaiting);
            break;
        case run::BayState::WaitingForLastUnit:
            // The verdict's colour stays until the unit is powered off; the words say both.
            if (tile.state != TileState::Passed && tile.state != TileState::Failed)
                tile.state = TileState::Waiting;
            tile.words = (tile.state == TileState::Waiting ? "" : logs_[*index].verdict + "; ") +
                         texts_(TextId::BoardLastUnit);
            break;
        case run::BayState::PortMissing:
            tile.state = TileState::PortMissing;
            tile.words = texts_(TextId::BoardMissing, {why});
            break;
        case run::BayState::WaitingForUnitId:
            tile.state = TileState::WaitingForId;
            tile.words = texts_(why);
            break;
    }
    ShowTileNow(*index);
}

// Bays are matched to tiles by position, not by label. That works because TilesOfSetup and
// RequestOfSetup both walk the ticked rows in the same order, so neither may skip or reorder rows
// alone.
void StationForm::UnitIds(const std::vector<run::BayIdView>& bays) {
    for (std::size_t i = 0; i < bays.size() && i < tiles_.size(); ++i) {
        const run::BayIdView& b = bays[i];
        TileView& tile = tiles_[i];
        // The old flags are read before they are overwritten, so the focus moves only when a
        // request is new and not at each update.
        const bool wasWaiting = tile.nextScan;
        const bool wasConfirm = tile.confirmAsked;
        tile.takesIds = true;
        tile.boundId = texts_(run::BayIdWords(b));
        tile.idNote = b.note.empty() ? std::string() : texts_(b.note);
        tile.confirmAsked = !b.toConfirm.empty();
        tile.nextScan = b.next;
        ShowTileNow(i);
        // The keyboard goes where the next scan belongs; the face keeps it where text is
        // being typed.
        if ((b.next && !wasWaiting) || (tile.confirmAsked && !wasConfirm)) view_.FocusUnitId(i);
    }
}

// True when the id was bound or awaits confirmation; false when it was not taken, the index is out
// of range or no station is held. The station's answer goes to the bay's log, unless nothing was
// bound and it had nothing to say.
bool StationForm::UnitIdEntered(std::size_t index, const std::string& id) {
    if (!station_ || index >= tiles_.size()) return false;
    const run::IdScan scan = station_->GiveUnitId(index, Trimmed(id));
    if (!scan.bound && scan.said.empty()) return false;
    Say(index, texts_(scan.said));
    return scan.bound || scan.toConfirm;
}

void StationForm::ConfirmUnitIdClick(std::size_t index) {
    if (!station_ || index >= tiles_.size()) return;
    const run::IdScan scan = station_->ConfirmUnitId(index);
    Say(index, texts_(scan.said));
}

// The field keeps the text as typed, while operatorName_, which goes into the request and the
// saved file, is trimmed. A name of blanks alone counts as none.
void StationForm::OperatorEdited(const std::string& name) {
    if (!setup_.editable) return;
    setup_.operatorName = name;
    const std::string trimmed = Trimmed(name);
    operatorName_ = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

void StationForm::Notice(const Message& m) {
    const std::string text = texts_(m);
    // The text is worked out now and copied into the task, since `m` may not live until the task
    // runs.
    Later([this, text] { view_.ShowError(text); });
}

// Runs the task in a later turn of the UI thread, or not at all if the form is gone by then.
void StationForm::Later(std::function<void()> task) {
    // A modal box runs a loop of its own, which must not drain the queue from inside a drain.
    std::weak_ptr<bool> alive = alive_;
    ui_.Post([alive, task = std::move(task)] {
        if (alive.lock()) task();
    });
}

void StationForm::Tally(const run::UnitRef& u, const run::BayTally& bay,
                        const run::BayTally& all) {
    // The station's own sums replace the old ones, so the totals stay right even when the bay has
    // no tile.
    totals_ = all;
    if (const auto index = TileOf(u)) {
        tiles_[*index].counts =
            texts_(TextId::TileCounts, {std::to_string(bay.passed), std::to_string(bay.failed)});
        ShowTileNow(*index);
    }
    ShowTotalsNow();
}

// --- showing -------------------------------------------------------------------------------

std::string StationForm::TotalsText() const {
    // Example: 45 passed and 5 failed in 1800 seconds give a yield of 90.0 and 100 units an hour.
    // Without units the yield is a dash, which also avoids dividing by zero.
    const unsigned units = totals_.passed + totals_.failed;
    const std::string yield =
        units == 0 ? std::string("-")
                   : texts_(TextId::StationYield,
                            {Decimal(100.0 * totals_.passed / units, "%.1f")});
    double seconds = 0;
    // Counts to the end time once a run is over and to the present until then. Before the first
    // start the time stays 0.
    if (startedAt_)
        seconds = std::chrono::duration<double>(endedAt_.value_or(now_()) - *startedAt_).count();
    // In the first second a single unit would show as thousands an hour, so the rate stays at 0.
    const std::string perHour =
        seconds >= 1 ? Decimal(units * 3600.0 / seconds, "%.0f") : std::string("0");
    return texts_(TextId::StationTotalsLine,
                  {std::to_string(totals_.passed), std::to_string(totals_.failed), yield, perHour,
                   ClockText(static_cast<long>(seconds))});
}

void StationForm::ShowTotalsNow() { view_.ShowTotals(TotalsText()); }

void StationForm::ShowTileNow(std::size_t index) { view_.ShowTile(index, tiles_[index]); }

void StationForm::ShowHeaderNow() {
    StationHeaderView header;
    if (setup_.image.empty()) {
        header.image = texts_(TextId::HeaderNoImage);
    } else {
        header.image =
            texts_(TextId::HeaderImage, {FileName(setup_.image), std::to_string(imageSize_)});
        header.sha256 = imageSha_;
        if (!imageSha_.empty())
            header.sha256Short = texts_(TextId::HeaderSha, {imageSha_.substr(0, 12)});
    }
    header.journal = setup_.journal.empty()
                         ? texts_(TextId::HeaderNoJournal)
                         : texts_(TextId::HeaderJournal, {FileName(setup_.journal)});
    view_.ShowHeader(header);
}

// The lock is applied at each showing, so it also holds after OpenClick has put in a fresh
// SetupView. The edit handlers rely on the flag set here.
void StationForm::ShowSetupNow() {
    setup_.locked = locked_;
    if (locked_) setup_.editable = false;
    view_.ShowSetup(setup_);
}

// Start needs a ticked bay and an image; other mistakes are reported when StartClick checks the
// set-up. Stop is off while a stop is already under way.
void StationForm::EnableButtons() {
    const bool canStart = !station_ && !tiles_.empty() && !setup_.image.empty();
    view_.EnableStartStop(canStart, station_ != nullptr && !stopping_);
}

// Used when many parts change at once. Bay events call ShowTileNow and ShowTotalsNow instead,
// which redraw only what they touched.
void StationForm::ShowAll() {
    ShowHeaderNow();
    ShowSetupNow();
    view_.ShowTiles(tiles_);
    ShowTotalsNow();
    view_.ShowUnitLog(selected_ ? logs_[*selected_].lines : std::vector<std::string>{});
    EnableButtons();
}

}  // namespace ctflash
