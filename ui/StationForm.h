#pragma once
// The station window's logic, toolkit-free: its set-up (image, bays, journal, re-arm gap,
// units; opened from and saved to a station file, or locked by one), Start and Stop, a tile a
// bay with its state, words, gauge and counts, the totals, and the selected tile's unit log.
// It runs the station through run::Station, as the console does; the bays' events reach it
// through a queue drained on the UI thread, so a bay never waits for a redraw. It says what
// changes through StationView; a face says how. Everything here runs on the UI thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/PortListing.h"
#include "run/QueuedSink.h"
#include "run/Station.h"
#include "run/StationFile.h"
#include "text/Catalogue.h"
#include "ui/StationView.h"
#include "ui/jobs/Dispatcher.h"

namespace ctflash {

class StationForm : private run::RunSink {
public:
    using Clock = std::chrono::steady_clock;
    // The longest the bays' events wait before the UI thread draws them, gathered.
    static constexpr std::chrono::milliseconds DrainPeriod{40};

    // `view` and `ui` must outlive the form. `lister` replaces the system's port listing
    // (tests); empty: the system's. `now` replaces the clock (tests); empty: the steady clock.
    StationForm(StationView& view, Dispatcher& ui, const Catalogue& texts,
                PortLister lister = {}, std::function<Clock::time_point()> now = {});
    // A station that still runs is stopped and waited for.
    ~StationForm() override;
    StationForm(const StationForm&) = delete;
    StationForm& operator=(const StationForm&) = delete;

    // Shows an empty set-up, or `file`'s (locked when it says so).
    void FormCreate(const run::StationFile* file = nullptr);

    // The set-up, reported by the face.
    void ImageClick();
    void JournalClick();
    void OpenClick();
    void SaveClick();
    void GapEdited(const std::string& text);
    void UnitsEdited(const std::string& text);
    void BayTicked(std::size_t row, bool ticked);
    void BayLabelEdited(std::size_t row, const std::string& label);
    void OperatorEdited(const std::string& name);
    // A port's name typed into the set-up: a row of its own, ticked (or the row that has it).
    void AddPort(const std::string& name);
    // Lists the ports again; ticked rows and typed names stay.
    void RefreshPorts();

    void StartClick();
    // Asks first when units are in flight ("stop and abort them?").
    void StopClick();
    void TileSelected(std::size_t index);
    // Enter in a tile's id field: the id for that bay's next unit. True when the id was taken
    // (bound, or waiting for confirmation): the face clears the field; false leaves the text
    // for the operator to see, selected so that the next scan replaces it.
    bool UnitIdEntered(std::size_t index, const std::string& id);
    // The tile's "Flash again": the id that passed before is bound after all.
    void ConfirmUnitIdClick(std::size_t index);
    void Tick();
    // True when the window may close now. While the station runs, closing is Stop: it asks
    // as Stop does, and closes the window once the station has ended.
    bool CloseQuery();

    // What the face shows, for tests and for faces that draw on demand.
    bool Running() const { return station_ != nullptr; }
    bool Locked() const { return locked_; }
    const std::vector<TileView>& Tiles() const { return tiles_; }
    const SetupView& Setup() const { return setup_; }
    std::string TotalsText() const;

private:
    struct BayLog {
        std::uint32_t unit = 0;  // whose lines these are
        std::vector<std::string> lines;
        // When the current unit's blocks began, and the gauge then: its rate.
        Clock::time_point sendingSince{};
        std::int32_t sendingFrom = 0;
        std::string verdict;  // the last unit's, in words
    };

    // run::RunSink, on the UI thread (drained from the queue).
    void UnitStarted(const run::UnitRef& u) override;
    void Line(const run::UnitRef& u, const Message& m, const std::string& text) override;
    void GaugeMax(const run::UnitRef& u, std::int32_t max) override;
    void GaugeProgress(const run::UnitRef& u, std::int32_t position) override;
    void Stage(const run::UnitRef& u, ExchangeStage stage) override;
    void UnitEnded(const run::UnitRef& u, const run::UnitOutcome& outcome) override;
    void BayChanged(const run::UnitRef& u, run::BayState state, const Message& why) override;
    void Notice(const Message& m) override;
    void UnitIds(const std::vector<run::BayIdView>& bays) override;
    void Tally(const run::UnitRef& u, const run::BayTally& bay, const run::BayTally& all) override;
    void StationEnded(const run::StationEnd& end) override;

    void ShowAll();
    void ShowSetupNow();
    void ShowHeaderNow();
    void ShowTotalsNow();
    void ShowTileNow(std::size_t index);
    void SetImage(const std::string& path, const std::optional<std::string>& pinned);
    void ListPorts(std::vector<SetupBayView>& rows) const;
    void TilesOfSetup();
    // The request the set-up makes, or why it makes none.
    std::optional<run::StationRequest> RequestOfSetup(Message& problem) const;
    run::StationFile FileOfSetup() const;
    std::optional<std::size_t> TileOf(const run::UnitRef& u) const;
    BayLog& LogOf(std::size_t index, const run::UnitRef& u);
    void Say(std::size_t index, const std::string& line);
    void SendingWords(std::size_t index);
    void EnableButtons();
    // Runs `task` on the UI thread after the current drain, if the form is still there.
    void Later(std::function<void()> task);
    // The pacer's thread: after a bay's first event, waits DrainPeriod, then posts one drain.
    void Pace();

    StationView& view_;
    Dispatcher& ui_;
    const Catalogue& texts_;
    PortLister lister_;
    std::function<Clock::time_point()> now_;

    SetupView setup_;
    bool locked_ = false;
    std::string stationPath_;               // the station file opened or saved last
    std::optional<std::string> pinnedSha_;  // the digest the station file pins
    std::optional<std::string> lang_;       // the station file's language, kept on save
    // The station file's name and operator: kept in each record, and on save.
    std::optional<std::string> stationName_;
    std::optional<std::string> operatorName_;
    std::optional<std::string> unitIds_;        // the station file's, kept on save
    std::optional<std::string> unitIdPattern_;  // likewise
    std::string imageSha_;                  // of the image as chosen
    std::uint64_t imageSize_ = 0;

    std::vector<TileView> tiles_;
    std::vector<BayLog> logs_;
    std::map<std::string, std::size_t> tileOfLabel_;
    std::optional<std::size_t> selected_;
    run::BayTally totals_;
    std::optional<Clock::time_point> startedAt_;
    std::optional<Clock::time_point> endedAt_;

    std::unique_ptr<run::Station> station_;
    AbortForwarder forwarder_;  // nobody forwards Ctrl-C to a window; Stop is the way
    std::shared_ptr<run::QueuedSink> queue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::thread waiter_;  // Station::Wait, which tells the queue StationEnded
    std::mutex paceMutex_;
    std::condition_variable paceWake_;
    bool paceWoken_ = false;
    bool paceStop_ = false;
    std::thread pacer_;
    bool stopping_ = false;
    bool closeWhenEnded_ = false;
};

}  // namespace ctflash
